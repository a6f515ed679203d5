// Who may use the cab: the rules every request to `atshost cab` passes before it is served. The cab listens on the
// loopback address only, and the address it prints carries a random token; a request is served only when
//   - its Host header is exactly the printed 127.0.0.1:PORT (a page of another site that has its name resolve to
//     127.0.0.1 sends its own name: no DNS rebinding);
//   - it has no Origin header, or exactly http://127.0.0.1:PORT (no cross-site requests);
//   - it carries the token: the page in its query (?token=), the API in the X-Cab-Token header, which a page of
//     another origin cannot send without a preflight that is never answered;
//   - for the API, it comes from the page that claimed the cab: the page sends an id of its own in X-Cab-Claim
//     (kept in the tab's sessionStorage, so that a reload of that tab keeps the cab), and a second page is refused
//     while the first one polls. A page that has sent nothing for claimSilence (closed, or its tab asleep) loses its
//     claim to the next page that asks, which is told that it took the cab over.
// The token is compared in constant time. Nothing here knows HTTP: the server hands over the header values.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace atshost {

// 256 random bits from std::random_device, as 64 hexadecimal digits.
std::string randomToken();

// a == b, in a time that depends on their lengths only.
bool sameSecret(std::string_view a, std::string_view b) noexcept;

// A request's headers as the guard reads them; a header that is not there is nullopt.
struct CabRequest {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> token;  // the query's for the page, the header's for the API
    std::optional<std::string_view> claim;  // the API's X-Cab-Claim
    bool api = false;
};

class CabGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration claimSilence = std::chrono::seconds(5);

    // `now` is the clock the claim's silence is measured by (a test drives its own).
    CabGuard(std::string token, std::uint16_t port, std::function<Clock::time_point()> now = Clock::now);

    // Why the request is refused (the text of the 403 answer), or nothing when it may be served.
    std::optional<std::string> refusal(const CabRequest& request);

    const std::string& token() const noexcept { return token_; }
    std::uint16_t port() const noexcept { return port_; }
    // The address to print: http://127.0.0.1:PORT/?token=TOKEN.
    std::string address() const;
    // True once a page has claimed the cab.
    bool claimed() const;
    // True when `claim` took the cab over from a page that had gone silent.
    bool tookOver(std::string_view claim) const;

private:
    std::string token_;
    std::uint16_t port_;
    std::string host_;    // 127.0.0.1:PORT
    std::string origin_;  // http://127.0.0.1:PORT
    mutable std::mutex mutex_;
    std::string claim_;   // the page that drives the cab, once one has claimed it
    std::string tookOver_;  // the page that took the cab over from a silent one, if one did
    std::function<Clock::time_point()> now_;
    Clock::time_point lastSeen_{};  // the claiming page's latest request
};

}  // namespace atshost
