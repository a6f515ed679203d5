#include "host/cab/cab_guard.hpp"

#include <random>

#include <fmt/format.h>

namespace atshost {

std::string randomToken() {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 8; ++i) token += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
    return token;
}

bool sameSecret(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

CabGuard::CabGuard(std::string token, std::uint16_t port, std::function<Clock::time_point()> now)
    : token_(std::move(token)),
      port_(port),
      host_(fmt::format("127.0.0.1:{}", port)),
      origin_(fmt::format("http://127.0.0.1:{}", port)),
      now_(std::move(now)) {}

std::string CabGuard::address() const { return fmt::format("http://{}/?token={}", host_, token_); }

bool CabGuard::claimed() const {
    const std::lock_guard lock(mutex_);
    return !claim_.empty();
}

std::optional<std::string> CabGuard::refusal(const CabRequest& request) {
    if (!request.host || *request.host != host_) return fmt::format("refused: the Host header must be {}", host_);
    if (request.origin && *request.origin != origin_) return fmt::format("refused: a request from another origin");
    if (!request.token || !sameSecret(*request.token, token_)) return "refused: the token is missing or wrong";
    if (!request.api) return std::nullopt;
    // Claim ids are the page's own random text: at least 16 characters of a-z, A-Z, 0-9 and -.
    const std::string_view claim = request.claim.value_or("");
    const bool wellFormed = claim.size() >= 16 && claim.size() <= 64 &&
                            claim.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") ==
                                std::string_view::npos;
    if (!wellFormed) return "refused: the request carries no page id (X-Cab-Claim)";
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    if (claim_.empty()) {
        claim_ = std::string(claim);
    } else if (!sameSecret(claim, claim_)) {
        if (now - lastSeen_ < claimSilence) {
            return fmt::format("refused: another page drives this cab (it is this page's once that one has been "
                               "silent for {} s)",
                               std::chrono::duration_cast<std::chrono::seconds>(claimSilence).count());
        }
        claim_ = std::string(claim);
        tookOver_ = claim_;
    }
    lastSeen_ = now;
    return std::nullopt;
}

bool CabGuard::tookOver(std::string_view claim) const {
    const std::lock_guard lock(mutex_);
    return !tookOver_.empty() && sameSecret(claim, tookOver_);
}

}  // namespace atshost
