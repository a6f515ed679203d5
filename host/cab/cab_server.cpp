#include "host/cab/cab_server.hpp"

#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>

#include "host/cab/cab_guard.hpp"
#include "host/cab/cab_json.hpp"
#include "host/cab/cab_runner.hpp"
#include "host/cab/cab_assets.hpp"
#include "host/output/report_assets.hpp"
#include "host/input/text_input.hpp"

namespace atshost {
namespace {

// Headers every answer carries: nothing is cached (the token is in the page's address), no address is sent on to
// another site, and no other page may frame this one. No Access-Control-* header, ever.
void secureHeaders(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
}

// The value of a header that the request carries exactly once; nullopt when it is missing. A header sent twice is
// reported as "" so that it never matches.
std::optional<std::string> single(const httplib::Request& req, const char* name) {
    const std::size_t n = req.get_header_value_count(name);
    if (n == 0) return std::nullopt;
    if (n > 1) return std::string();
    return req.get_header_value(name);
}

// A query number (the poll's frame and event counts): 0 when it is missing or no number.
template <class T>
T queryNumber(const httplib::Request& req, const char* name) {
    const std::string text = req.get_param_value(name);
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

void json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

}  // namespace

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

CabServer::CabServer(std::uint16_t port) : server_(std::make_unique<httplib::Server>()) {
    // Only SO_REUSEADDR (a cab may start again on the port of one just ended), never httplib's SO_REUSEPORT, with
    // which a second program could listen on the cab's port too.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
    server_->set_payload_max_length(4096);
    // The page polls ten times a second, so a second keeps its connection; a longer wait only delays the end, when
    // the server's threads wait out the connections they hold.
    server_->set_keep_alive_timeout(1);
    if (port == 0) {
        const int bound = server_->bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw InputError("atshost: cannot listen on a free port of 127.0.0.1");
        port_ = static_cast<std::uint16_t>(bound);
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) {
            throw InputError(fmt::format("atshost: --port {}: cannot listen on 127.0.0.1:{} (is the port in use?)",
                                         port, port));
        }
        port_ = port;
    }
}

CabServer::~CabServer() { stop(); }

void CabServer::start(CabGuard& guard, CabRunner& runner, const Drive& drive, const Profile* profile,
                      std::string info) {
    httplib::Server& s = *server_;
    s.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
        secureHeaders(res);
        const bool api = req.path.rfind("/api/", 0) == 0;
        const std::optional<std::string> host = single(req, "Host");
        const std::optional<std::string> origin = single(req, "Origin");
        std::optional<std::string> token;
        if (api) {
            token = single(req, "X-Cab-Token");
        } else if (req.has_param("token")) {
            token = req.get_param_value("token");
        }
        const std::optional<std::string> claim = single(req, "X-Cab-Claim");
        const CabRequest request{host, origin, token, claim, api};
        if (const auto refused = guard.refusal(request)) {
            res.status = 403;
            res.set_content(*refused + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (claim && guard.tookOver(*claim)) res.set_header("X-Cab-Took-Over", "1");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/", [page = cabPage()](const httplib::Request&, httplib::Response& res) {
        // Everything the page needs is inlined; it talks only to this server.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                       "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                       "frame-ancestors 'none'");
        res.set_content(page, "text/html; charset=utf-8");
    });
    s.Get("/api/cab", [info = std::move(info)](const httplib::Request&, httplib::Response& res) {
        json(res, 200, info);
    });
    s.Get("/api/state", [&runner](const httplib::Request& req, httplib::Response& res) {
        const CabView view =
            runner.view(queryNumber<std::int64_t>(req, "frame"), queryNumber<std::size_t>(req, "events"));
        json(res, 200, cabViewJson(view));
    });
    s.Post("/api/control", [&runner, &drive, profile](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> refused;
        try {
            refused = runner.queue(parseCabCommand(req.body), drive, profile);
        } catch (const std::invalid_argument& e) {
            refused = e.what();
        }
        if (refused) {
            json(res, 400, cabErrorJson(*refused));
        } else {
            json(res, 200, "{\"ok\":true}");
        }
    });
    thread_ = std::thread([&s] { s.listen_after_bind(); });
    // stop() has effect only on a running server: wait until it runs, so that a stop right after the start is kept.
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CabServer::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

}  // namespace atshost
