// A drive as plain data: the line (beacons, stations), the train, the driver, and what the summary must show.
// Read whole from a drive file before the plug-in is loaded; the grammar is in docs/atshost.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin/calls.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/script/expectation.hpp"
#include "host/input/text_input.hpp"

namespace atshost {

struct TrainSpec {
    std::int32_t brakeNotches = 8;
    std::int32_t powerNotches = 5;
    std::int32_t cars = 10;
    std::vector<double> acceleration{1.0, 1.6, 2.2, 2.8, 3.2};            // km/h/s per power notch, from notch 1
    std::vector<double> deceleration{0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};  // km/h/s per brake notch, from 1
    double emergency = 4.5;                                              // km/h/s
    double resistanceA = 0.02;   // running resistance a + b v + c v^2, km/h/s with v in km/h
    double resistanceB = 0.0002;
    double resistanceC = 0.00002;
};

struct LineBeacon {
    int line = 0;     // in the drive file
    double at = 0.0;  // m
    ATS_BEACONDATA data{};
};

struct LineStation {
    int line = 0;
    double at = 0.0;      // stop position, m
    double dwell = 20.0;  // s with the doors open
    double window = 5.0;  // the doors open when the train stands within this many metres of the stop position
    std::string name;
};

struct SpeedTarget {
    int line = 0;
    double at = 0.0;     // from this location on
    double speed = 0.0;  // km/h
};

// A call the driver makes when the clock or the train reaches a point.
struct TimedCall {
    bool byLocation = false;
    double at = 0.0;  // s or m
    Call call;
    int line = 0;
};

enum class AtsBrakeReaction : std::uint8_t {
    Stop,  // power off, full service, stop, then the reset calls
    Wait,  // power off, wait for the ATS to release; the reset calls if the train comes to a stand under it
};

struct DriverSpec {
    double reaction = 0.5;   // s between two looks at the handles
    double braking = 0.75;   // share of the full service deceleration the driver plans station and speed stops with
    double ready = 2.0;      // s after the start at which the driver sets the reverser and departs
    std::int32_t reverser = 1;
    std::int32_t maxPower = 0;  // the highest power notch the driver uses; 0: the train's highest
    AtsBrakeReaction onAtsBrake = AtsBrakeReaction::Stop;
};

// A panel slot the plot shows as a row of stretches where it is not 0 (a lamp, for example).
struct PlotLamp {
    std::size_t slot = 0;
    std::string name;
};

struct Drive {
    std::string path;
    std::string plugin;             // the `plugin NAME` header, or empty
    int pluginLine = 0;
    double step = 1.0 / 60.0;       // s per frame
    double timeLimit = 3600.0;      // s
    double startTime = 0.0;         // s on the clock at the first frame
    double startLocation = 0.0;     // m
    std::int32_t startMode = 0;     // Initialize's argument
    bool doorsClosedAtStart = true;
    double length = 1000.0;         // m; the drive ends when the train gets there
    TrainSpec train;
    std::vector<LineBeacon> beacons;    // sorted by location, after the start and up to the end of the line; beacons
                                        // at one place are passed in file order
    std::vector<LineStation> stations;  // sorted by location, after the start and up to the end, one at a place
    std::vector<SpeedTarget> targets;   // sorted by location, one at a place; the first holds from the start
    std::vector<TimedCall> timedCalls;  // in file order
    std::vector<Call> resetCalls;
    std::vector<int> resetLines;  // the line of each reset call
    DriverSpec driver;
    std::vector<SummaryExpect> expects;
    std::vector<PlotLamp> lamps;  // at most maxPlotLamps
};

inline constexpr std::size_t maxPlotLamps = 4;

// Throws InputError "file:line: what".
Drive parseDrive(const InputFile& file);

struct Profile;
// Throws InputError "profile:line: ..." when a beacon the drive passes or a SetBeaconData call it makes meets a
// check of the profile whose limit is no finite number for it (Profile::checkBeaconLimit).
void checkBeaconLimits(const Drive& drive, const Profile& profile);

// The frame step of a drive, in seconds: from the drive's `step` line or `--step` on the command line.
inline constexpr double minStep = 0.0001;
inline constexpr double maxStep = 1.0;
// `seconds` when it is a frame step; throws ParseFailure "WHAT must be from 0.0001 to 1 second" when not.
double checkedStep(double seconds, std::string_view what);

}  // namespace atshost
