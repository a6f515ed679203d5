// The history of a drive that the plot, the report and the cab draw: the frames thinned into a bounded list of
// points (every change of a handle, of the ATS brake or of the supervised limit kept), every change of the slots
// that the profile names, and the events (beacons, keys, doors, handle moves, resets, stations, trips with their
// causes). Memory stays flat on any drive length: the points are thinned as they come, and the slot changes and
// events stop being kept at their bounds (the history says how many it left out). It takes each frame as the
// session's data (SessionFrame): the calls and the host's marks become typed events, nothing is read back from text.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive/drive.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"

namespace atshost {

// The part of a drive the history keeps: seconds or metres, from and to (both included).
struct HistoryWindow {
    bool byTime = true;
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
};

class DriveHistory {
public:
    struct Point {
        double t;     // s since the first frame
        double x;     // m
        float v;      // km/h
        float limit;  // km/h supervised, as the panel shows it; NaN where the profile derives none
        std::int32_t time;  // the frame's clock, ms (as the trace has it)
        std::int32_t brake, power, reverser;                    // returned
        std::int32_t driverBrake, driverPower, driverReverser;  // the driver's handles
        bool ats;     // the ATS brakes harder than the driver's handle
    };

    enum class EventKind : std::uint8_t { Beacon, Key, Door, Handle, Reset, Station, Missed, Trip, Other };
    struct Event {
        double t;
        double x;
        float v;
        EventKind kind;
        std::string text;             // as shown: "speed check 65 km/h", "KeyDown reset", "trip: ..."
        std::optional<double> limit;  // a beacon's check limit
        std::optional<Call> call;     // the call the event is, with every field the host sent (a beacon's host value)
    };

    // A slot column: its changes, every one, from the first frame's value on.
    struct Column {
        std::int32_t slot = 0;
        bool sound = false;
        std::string name;   // the trace column's name
        std::string label;  // for people: the profile's text, else the name
        SlotKind kind = SlotKind::Number;
        bool row = false;   // drawn as a row of the plot
        struct Change {
            double t;
            double x;
            std::int32_t value;
        };
        std::vector<Change> changes;
    };

    // The kind as the report and the cab name it: "beacon", "key", "trip", ...
    static const char* kindName(EventKind kind) noexcept;

    // Which events a history keeps once it holds maxEvents: the first ones (a drive's plot and report, which show
    // the run from its start; every trip, reset and station is kept, and maxEvents bounds the others), or the
    // latest (the cab, which lists the newest and may run for hours).
    enum class EventBound : std::uint8_t { KeepFirst, KeepLatest };

    // `capacity` bounds the points; the slot changes and the events have bounds of their own.
    DriveHistory(const Drive& drive, const Profile* profile, HistoryWindow window, std::size_t capacity = 16384,
                 EventBound eventBound = EventBound::KeepFirst);

    // The frame the session has just run (a trip began in it where the host marked one), at `t` s and `x` m at `v`
    // km/h, and whether the ATS brakes harder than the driver's handle.
    void frame(const SessionFrame& frame, double t, double x, double v, bool atsBrake);
    // The end of the drive: the last frame is kept as a point. Throws InputError naming --from and --to when no
    // frame of the drive fell into the window.
    void finish();

    const Drive& drive() const noexcept { return drive_; }
    const Profile* profile() const noexcept { return profile_; }
    const HistoryWindow& window() const noexcept { return window_; }
    const std::vector<Point>& points() const noexcept { return points_; }
    const std::vector<Event>& events() const noexcept { return events_; }
    const std::vector<Column>& columns() const noexcept { return columns_; }
    bool hasLimit() const noexcept { return profile_ != nullptr && profile_->hasPanelLimit(); }
    std::size_t droppedEvents() const noexcept { return droppedEvents_; }
    // Where the first event left out was (KeepFirst leaves out repeated events only: keys, doors, handles, beacons).
    struct Cut {
        double t, x;
    };
    const std::optional<Cut>& eventsCut() const noexcept { return eventsCut_; }
    // With KeepLatest, the events let go from the front: events()[0] is the run's event number eventsBefore().
    std::size_t eventsBefore() const noexcept { return eventsBefore_; }
    std::size_t droppedChanges() const noexcept { return droppedChanges_; }
    std::size_t capacity() const noexcept { return capacity_; }

    static constexpr std::size_t maxEvents = 20000;
    static constexpr std::size_t maxChanges = 400000;

private:
    void start(const SessionFrame& first, double t, double x);
    void addEvents(const SessionFrame& frame, double t, double x, float v);
    void addEvent(Event event);
    std::string tripCause(const SessionFrame& frame, double t, float v, float limit) const;
    void addPoint(const Point& p, bool change);
    void thin();

    const Drive& drive_;
    const Profile* profile_;
    HistoryWindow window_;
    std::size_t capacity_;
    std::vector<Point> points_;
    std::vector<std::uint8_t> changes_;  // 1 where a point carries a change, which thinning keeps
    std::vector<Event> events_;
    EventBound eventBound_;
    std::size_t eventsBefore_ = 0;
    std::vector<Column> columns_;
    std::vector<std::int32_t> previous_;  // the columns' values in the previous frame
    // The same as whole arrays over the span of the column slots, so that a frame that changes none costs two
    // block comparisons.
    std::vector<std::int32_t> previousPanel_;
    std::vector<std::int32_t> previousSound_;
    std::size_t panelFrom_ = 0, panelTo_ = 0, soundFrom_ = 0, soundTo_ = 0;
    std::vector<std::pair<std::int32_t, float>> limitLamps_;  // slot, km/h
    std::size_t droppedEvents_ = 0;
    std::size_t repeatedEvents_ = 0;  // the repeated events kept (KeepFirst)
    std::optional<Cut> eventsCut_;
    std::size_t droppedChanges_ = 0;
    std::size_t totalChanges_ = 0;
    bool started_ = false;
    std::size_t frames_ = 0;             // of the whole drive, in the window or not
    double lowest_ = 0.0, highest_ = 0.0;  // the least and the greatest time or location of those frames
    Point last_{};
    bool hasLast_ = false;  // last_ holds the previous frame in the window
    bool lastKept_ = true;
    double dt_;
    double dx_;
    double dv_ = 0.5;
};

}  // namespace atshost
