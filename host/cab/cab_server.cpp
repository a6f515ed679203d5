#include "host/cab/cab_server.hpp"

#include <charconv>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "host/cab/cab_guard.hpp"
#include "host/cab/cab_json.hpp"
#include "host/cab/cab_runner.hpp"
#include "host/cab/cab_assets.hpp"
#include "host/output/report_assets.hpp"
#include "host/input/text_input.hpp"

namespace atshost {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A control's body is a few dozen bytes; a request's head is small. Anything larger is refused unread.
constexpr std::uint64_t bodyLimit = 4096;
constexpr std::uint32_t headLimit = 16384;
// How long a connection may wait for its next request. The answers say so (Keep-Alive: timeout=5), so that a client
// drops an idle connection before the server does and never sends a request on one being closed. The end of the
// cab does not wait for these connections: stop() abandons them.
constexpr std::chrono::seconds keepAlive{5};
constexpr const char* keepAliveHeader = "timeout=5";

// %XX decoded, and in a query '+' as a space; a '%' without two hexadecimal digits is kept as it is.
std::string decodeUrl(std::string_view text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && query) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size()) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (error == std::errc() && end == text.data() + i + 3) {
                out += static_cast<char>(value);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The request's target as path and query parameters (the first of a name given twice).
struct Target {
    std::string path;
    std::map<std::string, std::string, std::less<>> query;

    const std::string* param(std::string_view name) const {
        const auto it = query.find(name);
        return it == query.end() ? nullptr : &it->second;
    }
};

Target parseTarget(std::string_view target) {
    Target parsed;
    const std::size_t mark = target.find('?');
    parsed.path = decodeUrl(target.substr(0, mark), false);
    if (mark == std::string_view::npos) return parsed;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string key = decodeUrl(pair.substr(0, eq), true);
        const std::string value = eq == std::string_view::npos ? std::string() : decodeUrl(pair.substr(eq + 1), true);
        parsed.query.emplace(key, value);
    }
    return parsed;
}

// Headers every answer carries: nothing is cached (the token is in the page's address), no address is sent on to
// another site, and no other page may frame this one. No Access-Control-* header, ever.
void secureHeaders(Response& res) {
    res.set(http::field::cache_control, "no-store");
    res.set("Referrer-Policy", "no-referrer");
    res.set("X-Frame-Options", "DENY");
    res.set("X-Content-Type-Options", "nosniff");
}

// The value of a header that the request carries exactly once; nullopt when it is missing. A header sent twice is
// reported as "" so that it never matches.
std::optional<std::string> single(const Request& req, std::string_view name) {
    const std::size_t n = req.count(beast::string_view(name.data(), name.size()));
    if (n == 0) return std::nullopt;
    if (n > 1) return std::string();
    const auto value = req[beast::string_view(name.data(), name.size())];
    return std::string(value.data(), value.size());
}

// A query number (the poll's frame and event counts): 0 when it is missing or no number.
template <class T>
T queryNumber(const Target& target, const char* name) {
    const std::string* text = target.param(name);
    if (text == nullptr) return 0;
    T value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

void content(Response& res, http::status status, std::string body, const char* type) {
    res.result(status);
    res.set(http::field::content_type, type);
    res.body() = std::move(body);
}

void json(Response& res, http::status status, std::string body) {
    content(res, status, std::move(body), "application/json");
}

}  // namespace

// The acceptor and every connection run on one thread (io.run()); an answer is computed there from the runner's
// view, which takes its lock only briefly.
struct CabServer::Impl {
    std::function<void(const Request&, Response&)> answer;  // declared first: the connections use it to the end
    asio::io_context io{1};
    tcp::acceptor acceptor{io};

    void accept();
};

namespace {

// One connection: requests read and answered in turn while the client keeps it.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, CabServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

    void read() {
        parser_.emplace();
        parser_->body_limit(bodyLimit);
        parser_->header_limit(headLimit);
        stream_.expires_after(keepAlive);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(beast::error_code error) {
        if (error == http::error::body_limit || error == http::error::header_limit) {
            response_ = {};
            response_.version(11);
            secureHeaders(response_);
            content(response_, error == http::error::body_limit ? http::status::payload_too_large
                                                                : http::status::request_header_fields_too_large,
                    "", "text/plain");
            response_.keep_alive(false);
            write();
            return;
        }
        if (error) {
            close();
            return;
        }
        const Request& req = parser_->get();
        response_ = {};
        response_.version(req.version());
        try {
            server_.answer(req, response_);
        } catch (const std::exception&) {
            response_ = {};
            response_.version(req.version());
            secureHeaders(response_);
            content(response_, http::status::internal_server_error, "", "text/plain");
        }
        response_.keep_alive(req.keep_alive());
        if (req.keep_alive()) response_.set(http::field::keep_alive, keepAliveHeader);
        write();
    }

    void write() {
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || !self->response_.keep_alive()) {
                self->close();
            } else {
                self->read();
            }
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    CabServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
};

}  // namespace

void CabServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!error) std::make_shared<Connection>(std::move(socket), *this)->read();
        accept();
    });
}

std::string cabPage() {
    const ReportAssets& chart = reportAssets();
    const ReportAssets& page = cabAssets();
    return fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>atshost cab</title>\n"
        "<style>\n{}\n{}\n</style>\n</head>\n<body>\n{}\n<script>\n{}\n</script>\n<script>\n{}\n</script>\n"
        "</body>\n</html>\n",
        chart.chartStyle, page.pageStyle, page.pageBody, chart.chartScript, page.pageScript);
}

CabServer::CabServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    tcp::acceptor& acceptor = impl_->acceptor;
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    acceptor.open(loopback.protocol(), error);
#ifdef _WIN32
    // On Windows SO_REUSEADDR would let a second program bind the cab's port too; SO_EXCLUSIVEADDRUSE forbids it.
    if (!error) acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), error);
#else
    // SO_REUSEADDR only (a cab may start again on the port of one just ended), never SO_REUSEPORT, with which a
    // second program could listen on the cab's port too.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error) acceptor.bind(loopback, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        if (port == 0) throw InputError("atshost: cannot listen on a free port of 127.0.0.1");
        throw InputError(
            fmt::format("atshost: --port {}: cannot listen on 127.0.0.1:{} (is the port in use?)", port, port));
    }
    port_ = acceptor.local_endpoint().port();
}

CabServer::~CabServer() { stop(); }

void CabServer::start(CabGuard& guard, CabRunner& runner, const Drive& drive, const Profile* profile,
                      std::string info) {
    impl_->answer = [&guard, &runner, &drive, profile, info = std::move(info), page = cabPage()](
                        const Request& req, Response& res) {
        secureHeaders(res);
        const Target target = parseTarget(std::string_view(req.target().data(), req.target().size()));
        const bool api = target.path.rfind("/api/", 0) == 0;
        const std::optional<std::string> host = single(req, "Host");
        const std::optional<std::string> origin = single(req, "Origin");
        std::optional<std::string> token;
        if (api) {
            token = single(req, "X-Cab-Token");
        } else if (const std::string* param = target.param("token")) {
            token = *param;
        }
        const std::optional<std::string> claim = single(req, "X-Cab-Claim");
        const CabRequest request{host, origin, token, claim, api};
        if (const auto refused = guard.refusal(request)) {
            content(res, http::status::forbidden, *refused + "\n", "text/plain");
            return;
        }
        if (claim && guard.tookOver(*claim)) res.set("X-Cab-Took-Over", "1");
        const bool get = req.method() == http::verb::get;
        if (get && target.path == "/") {
            // Everything the page needs is inlined; it talks only to this server.
            res.set("Content-Security-Policy",
                    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                    "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                    "frame-ancestors 'none'");
            content(res, http::status::ok, page, "text/html; charset=utf-8");
        } else if (get && target.path == "/api/cab") {
            json(res, http::status::ok, info);
        } else if (get && target.path == "/api/state") {
            const CabView view =
                runner.view(queryNumber<std::int64_t>(target, "frame"), queryNumber<std::size_t>(target, "events"));
            json(res, http::status::ok, cabViewJson(view));
        } else if (req.method() == http::verb::post && target.path == "/api/control") {
            std::optional<std::string> refused;
            try {
                refused = runner.queue(parseCabCommand(req.body()), drive, profile);
            } catch (const std::invalid_argument& e) {
                refused = e.what();
            }
            if (refused) {
                json(res, http::status::bad_request, cabErrorJson(*refused));
            } else {
                json(res, http::status::ok, "{\"ok\":true}");
            }
        } else {
            content(res, http::status::not_found, "", "text/plain");
        }
    };
    impl_->accept();
    // A stop() before the thread runs is kept: a stopped io_context's run() returns at once.
    thread_ = std::thread([this] { impl_->io.run(); });
}

void CabServer::stop() {
    if (!thread_.joinable()) return;
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->io.stop();
    });
    thread_.join();
}

}  // namespace atshost
