#include "host/cab/cab_runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace atshost {
namespace {

// Frames one wake of the simulation thread runs at most: a thread that fell behind (a slow plug-in at 16x) runs
// late rather than for ever.
constexpr double maxBatch = 2000.0;

// How far ahead the page lists beacons and stations, and how many.
constexpr double aheadMetres = 3000.0;
constexpr std::size_t aheadCount = 12;

class RealTimeClock final : public CabClock {
public:
    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double seconds,
              const std::function<bool()>& ready) override {
        wake.wait_for(lock, std::chrono::duration<double>(seconds), ready);
    }
};

}  // namespace

CabClock& realTimeClock() {
    static RealTimeClock clock;
    return clock;
}

std::optional<std::string> CabRunner::queue(const CabCommand& command, const Drive& drive, const Profile* profile) {
    using K = CabCommand::Kind;
    std::optional<std::string> refused;
    if (command.kind == K::Refused) refused = command.refused;
    if (command.kind == K::Control) refused = controlRefusal(drive, profile, command.control);
    {
        const std::lock_guard lock(mutex_);
        if (command.seq == 0) {
            if (refused) return refused;
            take(command);
        } else {
            if (command.seq < nextSeq_ || held_.contains(command.seq)) {
                return fmt::format("command {} came before (the next one due is {})", command.seq, nextSeq_);
            }
            if (command.seq - nextSeq_ >= heldCommands) {
                return fmt::format("command {} is too far ahead of {}, the next one due", command.seq, nextSeq_);
            }
            // A refused command keeps its place, as nothing, so that the ones after it are not held for ever.
            CabCommand kept = command;
            if (refused) kept.kind = K::Refused;
            held_.emplace(command.seq, std::move(kept));
            for (auto it = held_.find(nextSeq_); it != held_.end(); it = held_.find(nextSeq_)) {
                take(it->second);
                held_.erase(it);
                nextSeq_ += 1;
            }
        }
    }
    wake_.notify_one();
    return refused;
}

void CabRunner::take(const CabCommand& command) {
    using K = CabCommand::Kind;
    switch (command.kind) {
        case K::Control: controls_.push_back(command.control); break;
        case K::Pause: paused_ = true; break;
        case K::Resume: paused_ = false; break;
        case K::Frame:
            paused_ = true;
            singleFrames_ += 1;
            break;
        case K::Speed: speed_ = command.speed; break;
        case K::Stop:
            stopping_ = true;
            pageStopped_ = true;
            break;
        case K::Refused: break;
    }
}

void CabRunner::stop(std::string why) {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (!stopWhy_) stopWhy_ = std::move(why);
    }
    wake_.notify_one();
}

bool CabRunner::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

bool CabRunner::endTold() const {
    const std::lock_guard lock(mutex_);
    return endTold_ || pageStopped_;
}

CabView CabRunner::view(std::int64_t afterFrame, std::size_t fromEvent) const {
    const std::lock_guard lock(mutex_);
    CabView v;
    v.now = now_;
    v.paused = paused_;
    v.speed = speed_;
    v.ended = ended_;
    if (ended_) endTold_ = true;
    v.ahead = ahead_;
    for (const CabPoint& p : points_) {
        if (p.frame > afterFrame) v.points.push_back(p);
    }
    v.eventCount = firstEvent_ + events_.size();
    v.nextSeq = nextSeq_;
    const std::size_t from = std::max(std::min(fromEvent, v.eventCount), firstEvent_);
    v.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(from - firstEvent_), events_.end());
    return v;
}

void CabRunner::publish(const CabSim& sim) {
    const CabFrame now = sim.latest();
    std::vector<CabAhead> ahead = sim.ahead(aheadMetres, aheadCount);
    const std::lock_guard lock(mutex_);
    now_ = now;
    ahead_ = std::move(ahead);
    ended_ = sim.ended();
    // The history's events that came since, by their number in the run (the history lets its oldest go on a long
    // session, and so does the runner, keeping the latest viewEvents).
    const DriveHistory& history = sim.history();
    const std::size_t historyFirst = history.eventsBefore();
    if (firstEvent_ + events_.size() < historyFirst) {
        events_.clear();
        firstEvent_ = historyFirst;
    }
    for (std::size_t n = firstEvent_ + events_.size(); n < historyFirst + history.events().size(); ++n) {
        events_.push_back(history.events()[n - historyFirst]);
    }
    while (events_.size() > viewEvents) {
        events_.pop_front();
        firstEvent_ += 1;
    }
    if (now.frame > 0 && (points_.empty() || now.t >= points_.back().t + chartStep || sim.ended())) {
        points_.push_back({now.frame, now.t, now.v, now.limit, now.returned.brake, now.returned.power});
    }
    while (!points_.empty() && points_.front().t < now.t - chartSeconds) points_.pop_front();
}

void CabRunner::run(CabSim& sim, bool paused, CabClock& clock) {
    // Finished however the run ends, a plug-in that fails a call included, so that the main thread stops waiting.
    struct Finish {
        CabRunner& runner;
        ~Finish() {
            const std::lock_guard lock(runner.mutex_);
            runner.finished_ = true;
        }
    } finish{*this};
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    const double step = sim.drive().step;
    double last = clock.now();
    double owed = 0.0;  // frames due by the clock and not run yet
    publish(sim);
    for (;;) {
        std::deque<CabControl> controls;
        bool stopping = false;
        bool pausedNow = false;
        int speed = 1;
        int single = 0;
        {
            const std::lock_guard lock(mutex_);
            controls.swap(controls_);
            stopping = stopping_;
            pausedNow = paused_;
            speed = speed_;
            single = singleFrames_;
            singleFrames_ = 0;
        }
        for (const CabControl& c : controls) sim.apply(c);
        if (stopping) break;

        const double now = clock.now();
        double frames = 0.0;
        if (pausedNow) {
            owed = 0.0;
            frames = single;
        } else {
            owed += (now - last) * speed / step;
            frames = std::min(std::floor(owed), maxBatch);
            owed = std::min(owed - frames, maxBatch);
        }
        last = now;
        for (double n = 0.0; n < frames && !sim.ended(); n += 1.0) sim.frame();
        if (frames > 0.0 || !controls.empty()) publish(sim);
        if (sim.ended()) break;

        // Sleeps until the next frame is due, or a request wakes the thread.
        const double wait = pausedNow ? 0.05 : std::max(0.0, (1.0 - owed) * step / speed);
        std::unique_lock lock(mutex_);
        clock.wait(lock, wake_, std::min(wait, 0.05), [&] {
            return stopping_ || !controls_.empty() || singleFrames_ > 0 || paused_ != pausedNow || speed_ != speed;
        });
    }
    publish(sim);
    // A run that stop() ended says why in the views, as one that reached the end of the line does.
    const std::lock_guard lock(mutex_);
    if (!ended_ && stopWhy_ && !pageStopped_) ended_ = stopWhy_;
}

}  // namespace atshost
