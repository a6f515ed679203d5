// The cab in real time: the simulation thread runs the cab's frames at the drive's frame step (times 1, 4 or 16),
// paused or a single frame at a time, and applies the controls that the page's requests queued, in order, at the
// next frame boundary. The HTTP threads only queue commands and read a view of the latest frame, both under the
// runner's mutex; they never touch the plug-in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/cab/cab_sim.hpp"

namespace atshost {

// What a request asks of the cab. The page numbers its commands 1, 2, 3, ... from the view's nextSeq on (seq 0: not
// numbered, applied as it arrives); the runner applies numbered ones in their order, holding one that arrives
// before its predecessor, so that requests the network reorders still reach the plug-in as the driver made them.
struct CabCommand {
    enum class Kind : std::uint8_t { Control, Pause, Resume, Frame, Speed, Stop, Refused };
    Kind kind = Kind::Control;
    CabControl control;  // Control
    int speed = 1;       // Speed: 1, 4 or 16
    std::uint64_t seq = 0;
    std::string refused;  // Refused: why (a numbered command the cab cannot take still takes its number)
};

// One point of the strip chart.
struct CabPoint {
    std::int64_t frame = 0;
    double t = 0.0;
    double v = 0.0;
    std::optional<double> limit;
    std::int32_t brake = 0;  // returned
    std::int32_t power = 0;
};

// What a poll of the page receives: the latest frame, the clock's state, and what came since the poll before.
struct CabView {
    CabFrame now;
    bool paused = false;
    int speed = 1;
    std::optional<std::string> ended;  // why the cab ended, once it has
    std::vector<CabAhead> ahead;
    std::vector<CabPoint> points;               // the chart's points after the frame asked for
    std::vector<DriveHistory::Event> events;   // the events from the number asked for on
    std::size_t eventCount = 0;                 // events so far
    std::uint64_t nextSeq = 1;                  // the number the page's next command carries
};

// The runner's time, and its waits between frames. The real one is the steady clock and a timed wait on the
// runner's condition variable; a test gives one whose time it drives.
class CabClock {
public:
    virtual ~CabClock() = default;
    // Seconds from any fixed point on.
    virtual double now() = 0;
    // Waits, `lock` held on entry and on return, until `ready()` holds or `seconds` have passed on this clock; a
    // request notifies `wake`.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double seconds,
                      const std::function<bool()>& ready) = 0;
};

// The steady clock in real time.
CabClock& realTimeClock();

class CabRunner {
public:
    // Seconds of chart the runner keeps, and the time between two of its points.
    static constexpr double chartSeconds = 60.0;
    static constexpr double chartStep = 0.1;
    // At most this many events go out in one view (a page that reloads gets the latest).
    static constexpr std::size_t viewEvents = 400;

    // Numbered commands held for one that has not arrived yet, at most.
    static constexpr std::size_t heldCommands = 256;

    // The HTTP side. `queue` refuses with a reason a control the drive's train cannot take (controlRefusal), a
    // numbered command that came before (a repeat) or too far ahead of the next one due.
    std::optional<std::string> queue(const CabCommand& command, const Drive& drive, const Profile* profile);
    CabView view(std::int64_t afterFrame, std::size_t fromEvent) const;
    // The main thread's: ends the run at the next frame boundary (Ctrl-C), and the views say it ended for `why`.
    void stop(std::string why);
    bool finished() const;
    // True once a view has said why the cab ended (the page has been told), or the page's stop ended it (the page
    // says so itself).
    bool endTold() const;

    // The simulation thread's: runs `sim` (started) until the page stops it, stop() is called or the line ends.
    // Starts paused when `paused`. The frames are due by `clock`.
    void run(CabSim& sim, bool paused = false, CabClock& clock = realTimeClock());

private:
    void publish(const CabSim& sim);
    void take(const CabCommand& command);  // under mutex_

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<CabControl> controls_;
    std::uint64_t nextSeq_ = 1;
    std::map<std::uint64_t, CabCommand> held_;  // numbered commands that came before their predecessors
    bool paused_ = false;
    int speed_ = 1;
    int singleFrames_ = 0;
    bool stopping_ = false;
    bool pageStopped_ = false;
    std::optional<std::string> stopWhy_;  // why stop() ended the run
    mutable bool endTold_ = false;
    bool finished_ = false;
    CabFrame now_;
    std::optional<std::string> ended_;
    std::vector<CabAhead> ahead_;
    std::deque<CabPoint> points_;
    // The latest viewEvents events (all that a view sends); events_[0] is the run's event number firstEvent_.
    std::deque<DriveHistory::Event> events_;
    std::size_t firstEvent_ = 0;
};

}  // namespace atshost
