// The console's stop requests of `atshost cab` on Linux: SIGINT and SIGTERM set a flag; SIGPIPE is ignored.
#include <atomic>
#include <csignal>

#include "host/commands/cab_stop.hpp"

namespace atshost {
namespace {

// Set by SIGINT and SIGTERM, on whichever thread takes the signal; the main thread polls it. A lock-free atomic is
// safe in a signal handler, and nothing else happens there.
std::atomic<bool> stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onStopSignal(int) { stopSignal.store(true); }

}  // namespace

struct CabStopRequests::Saved {
    struct sigaction int_ {};
    struct sigaction term_ {};
    struct sigaction pipe_ {};
};

CabStopRequests::CabStopRequests() : saved_(new Saved) {
    stopSignal.store(false);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &saved_->int_);
    sigaction(SIGTERM, &stop, &saved_->term_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_->pipe_);
}

CabStopRequests::~CabStopRequests() {
    sigaction(SIGINT, &saved_->int_, nullptr);
    sigaction(SIGTERM, &saved_->term_, nullptr);
    sigaction(SIGPIPE, &saved_->pipe_, nullptr);
    delete saved_;
}

bool CabStopRequests::stopRequested() noexcept { return stopSignal.load(); }

}  // namespace atshost
