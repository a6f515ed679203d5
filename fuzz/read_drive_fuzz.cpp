// Fuzz target of the drive reader: the input is a drive file's bytes. The reader returns a drive or refuses it with
// one line (fuzz/read_checks.hpp); a drive it returns stays within the bounds the simulator relies on: a frame step
// and a time limit that bound its frames, a clock that fits the plug-in's int32 milliseconds, notch tables as long
// as the train's notches, beacons and stations on the line, calls by location or time that the drive can reach,
// and names that the trace, the plot and the report can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz/read_checks.hpp"
#include "host/drive/drive.hpp"

namespace {

using namespace atsfuzz::readers;

constexpr std::string_view path = "fuzz.drive";

// docs/atshost.md: `limit time` up to 20 days, `step` from 0.0001 to 1 second.
constexpr double maxTimeLimit = 20 * 86400.0;
constexpr double minStep = 0.0001;
constexpr double maxStep = 1.0;
// The frames of the longest drive: every frame step from 0 to the time limit, both included.
constexpr double maxFrames = maxTimeLimit / minStep + 1;

bool callOfTheDriver(atshost::Entry entry) {
    using atshost::Entry;
    return entry != Entry::Elapse && entry != Entry::SetVehicleSpec && entry != Entry::Initialize &&
           entry != Entry::Load && entry != Entry::Dispose;
}

template <class Item>
void checkOnTheLine(const atshost::Drive& drive, const std::vector<Item>& items, const char* what) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].at > drive.startLocation && items[i].at <= drive.length)) {
            fail(fmt::format("a {} off the line", what), fmt::format("line {}: at={}", items[i].line, items[i].at));
        }
        if (i > 0 && items[i].at < items[i - 1].at) fail(fmt::format("{}s out of order", what), "");
    }
}

void checkDrive(const atshost::Drive& drive) {
    if (!(drive.step >= minStep && drive.step <= maxStep)) fail("a step out of bounds", fmt::format("{}", drive.step));
    if (!(drive.timeLimit > 0.0 && drive.timeLimit <= maxTimeLimit)) {
        fail("a time limit out of bounds", fmt::format("{}", drive.timeLimit));
    }
    const double frames = std::floor(drive.timeLimit / drive.step) + 1;
    if (!(frames <= maxFrames)) fail("more frames than the longest drive", fmt::format("{}", frames));
    if (!(drive.startTime >= 0.0 && (drive.startTime + drive.timeLimit + 1.0) * 1000.0 <= 2147483647.0)) {
        fail("a clock past int32 milliseconds", fmt::format("start {} limit {}", drive.startTime, drive.timeLimit));
    }
    if (!(std::isfinite(drive.startLocation) && std::isfinite(drive.length) && drive.length > drive.startLocation)) {
        fail("a line that does not run from the start", fmt::format("{} to {}", drive.startLocation, drive.length));
    }
    const atshost::TrainSpec& t = drive.train;
    if (t.brakeNotches < 1 || t.brakeNotches > 100 || t.powerNotches < 1 || t.powerNotches > 100 ||
        t.deceleration.size() != static_cast<std::size_t>(t.brakeNotches) ||
        t.acceleration.size() != static_cast<std::size_t>(t.powerNotches) || !(t.deceleration.back() > 0.0)) {
        fail("a train whose notch tables do not fit its notches", "");
    }
    if (drive.driver.maxPower > t.powerNotches) fail("a driver's maxPower above the train's", "");
    if (drive.targets.empty()) fail("a drive without a target speed", "");
    if (drive.lamps.size() > atshost::maxPlotLamps) fail("more plot rows than the plot has", "");
    for (const auto& lamp : drive.lamps) {
        if (lamp.slot >= 256) fail("a plot row of no panel slot", fmt::format("{}", lamp.slot));
        if (auto fault = atshost::nameFault(lamp.name)) fail("a plot row's name the outputs cannot hold", *fault);
    }
    for (const auto& station : drive.stations) {
        if (auto fault = atshost::nameFault(station.name)) fail("a station name the outputs cannot hold", *fault);
    }
    checkOnTheLine(drive, drive.beacons, "beacon");
    checkOnTheLine(drive, drive.stations, "station");
    for (const auto& timed : drive.timedCalls) {
        if (!callOfTheDriver(timed.call.entry)) fail("an `at` call the host makes itself", "");
        if (timed.byLocation ? !(timed.at <= drive.length) : !(timed.at >= 0.0 && timed.at <= drive.timeLimit)) {
            fail("an `at` call the drive never reaches", fmt::format("line {}: at {}", timed.line, timed.at));
        }
    }
    for (const auto& call : drive.resetCalls) {
        if (!callOfTheDriver(call.entry)) fail("a reset call the host makes itself", "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readOrRefuse(path, text, [&] {
        const atshost::InputFile file = atshost::splitInput(std::string(path), text);
        checkDrive(atshost::parseDrive(file));
    });
    return 0;
}
