#include "host/drive/drive.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "host/drive/drive_summary.hpp"
#include "host/profile/profile.hpp"

namespace atshost {
namespace {

// The named words of a keyword line, each taken once; anything left over is an error.
NamedWords settings(const InputLine& line, const char* keyword) {
    return NamedWords(line.words, 1, keyword, NamedWords::Kind::Settings);
}

double positive(std::string_view text, std::string_view what) {
    const double v = parseFinite(text, what, 0.0);
    if (!(v > 0.0)) throw ParseFailure(fmt::format("{} must be greater than 0", what));
    return v;
}

double anyFinite(std::string_view text, std::string_view what) {
    return parseFinite(text, what, -1e300);
}

std::int32_t intInRange(std::string_view text, std::string_view what, std::int32_t min, std::int32_t max) {
    const std::int32_t v = parseInt32(text, what);
    if (v < min || v > max) throw ParseFailure(fmt::format("{} must be from {} to {}", what, min, max));
    return v;
}

// A beacon, station or target: its line in the file and its required place on the line.
template <class Item>
Item placed(const InputLine& line, NamedWords& settings) {
    Item item;
    item.line = line.number;
    item.at = anyFinite(settings.require("at"), "at");
    return item;
}

// A name the trace, the plot and the report show (nameFault says which names they can hold).
std::string shownName(std::string_view text, std::string_view owner) {
    if (auto fault = nameFault(text)) throw ParseFailure(fmt::format("{}: name {}", owner, *fault));
    return std::string(text);
}

// Beacons and stations lie on the line the train runs: after the start (one at the start would never be passed)
// and up to the end.
template <class Item>
void checkOnTheLine(const InputFile& file, const Drive& drive, const std::vector<Item>& items, const char* what) {
    for (const Item& item : items) {
        if (item.at <= drive.startLocation || item.at > drive.length) {
            throw file.error(item.line, fmt::format("{}: at={} is not on the line, which runs after the start at {} "
                                                    "m up to {} m",
                                                    what, item.at, drive.startLocation, drive.length));
        }
    }
}

// Two stations or two targets at one place: one of them would never count. (Items are sorted by location.)
template <class Item>
void checkOnePerPlace(const InputFile& file, const std::vector<Item>& items, const char* what) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (items[i].at == items[i - 1].at) {
            const int first = std::min(items[i].line, items[i - 1].line);
            const int second = std::max(items[i].line, items[i - 1].line);
            throw file.error(second, fmt::format("{}: a second {} at {} m (the first is on line {})", what, what,
                                                 items[i].at, first));
        }
    }
}

}  // namespace

double checkedStep(double seconds, std::string_view what) {
    if (!(seconds >= minStep && seconds <= maxStep)) {
        throw ParseFailure(fmt::format("{} must be from {} to {} second", what, minStep, maxStep));
    }
    return seconds;
}

namespace {

// What the line readers share while a drive file is read: the drive so far, where the train's lists were given
// (for the messages of the checks on the whole train), and the call lines, read once the train is known.
struct DriveReading {
    Drive drive;
    bool trainGiven = false;
    int trainLine = 0;
    int accelerationLine = 0;
    int decelerationLine = 0;
    std::vector<const InputLine*> callLines;  // `at` and `reset`
};

// One keyword's line, read into the drive. Throws ParseFailure.
using LineReader = void (*)(const InputLine& line, DriveReading& reading);

std::string_view onlyValue(const InputLine& line, const char* what) {
    if (line.words.size() != 2 || line.words[1].named) throw ParseFailure(what);
    return line.words[1].value;
}

void readPlugin(const InputLine& line, DriveReading& r) {
    r.drive.plugin = std::string(onlyValue(line, "plugin: expected one name"));
    r.drive.pluginLine = line.number;
}

void readStep(const InputLine& line, DriveReading& r) {
    r.drive.step = checkedStep(parseDecimalOrRatio(onlyValue(line, "step: expected one value"), "step"), "step");
}

void readLimit(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "limit");
    r.drive.timeLimit = positive(f.require("time"), "time");
    if (r.drive.timeLimit > 86400.0 * 20) throw ParseFailure("limit: time must be at most 20 days");
    f.finish();
}

void readStart(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "start");
    Drive& drive = r.drive;
    if (auto v = f.take("mode")) drive.startMode = parseInt32(*v, "mode");
    if (auto v = f.take("doors")) {
        if (*v != "open" && *v != "closed") throw ParseFailure("start: doors must be open or closed");
        drive.doorsClosedAtStart = *v == "closed";
    }
    if (auto v = f.take("time")) drive.startTime = parseFinite(*v, "time", 0.0);
    if (auto v = f.take("location")) drive.startLocation = anyFinite(*v, "location");
    f.finish();
}

void readTrain(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "train");
    if (!r.trainGiven) r.trainLine = line.number;
    r.trainGiven = true;
    TrainSpec& t = r.drive.train;
    if (auto v = f.take("brakeNotches")) t.brakeNotches = intInRange(*v, "brakeNotches", 1, 100);
    if (auto v = f.take("powerNotches")) t.powerNotches = intInRange(*v, "powerNotches", 1, 100);
    if (auto v = f.take("cars")) t.cars = intInRange(*v, "cars", 1, 1000);
    if (auto v = f.take("acceleration")) {
        t.acceleration = parseList(*v, "acceleration");
        r.accelerationLine = line.number;
    }
    if (auto v = f.take("deceleration")) {
        t.deceleration = parseList(*v, "deceleration");
        r.decelerationLine = line.number;
    }
    if (auto v = f.take("emergency")) t.emergency = positive(*v, "emergency");
    if (auto v = f.take("resistance")) {
        const auto abc = parseList(*v, "resistance");
        if (abc.size() != 3) throw ParseFailure("train: resistance takes three numbers a,b,c");
        t.resistanceA = abc[0];
        t.resistanceB = abc[1];
        t.resistanceC = abc[2];
    }
    f.finish();
}

void readLine(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "line");
    r.drive.length = anyFinite(f.require("length"), "length");
    f.finish();
}

void readBeacon(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "beacon");
    auto b = placed<LineBeacon>(line, f);
    b.data.type = parseInt32(f.require("type"), "type");
    b.data.signal = parseInt32(f.require("signal"), "signal");
    b.data.value = parseInt32(f.require("value"), "value");
    if (auto v = f.take("host")) b.data.hostValue = parseInt32(*v, "host");
    f.finish();
    r.drive.beacons.push_back(b);
}

void readStation(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "station");
    auto s = placed<LineStation>(line, f);
    if (auto v = f.take("dwell")) s.dwell = parseFinite(*v, "dwell", 0.0);
    if (auto v = f.take("window")) s.window = positive(*v, "window");
    if (auto v = f.take("name")) s.name = shownName(*v, "station");
    f.finish();
    r.drive.stations.push_back(s);
}

void readTarget(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "target");
    auto t = placed<SpeedTarget>(line, f);
    t.speed = parseFinite(f.require("speed"), "speed", 0.0);
    if (t.speed > 1000.0) throw ParseFailure("target: speed must be at most 1000 km/h");
    f.finish();
    r.drive.targets.push_back(t);
}

void readDriver(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "driver");
    DriverSpec& d = r.drive.driver;
    if (auto v = f.take("reaction")) d.reaction = parseFinite(*v, "reaction", 0.0);
    if (auto v = f.take("braking")) {
        d.braking = positive(*v, "braking");
        if (d.braking > 1.0) throw ParseFailure("driver: braking must be at most 1");
    }
    if (auto v = f.take("ready")) d.ready = parseFinite(*v, "ready", 0.0);
    if (auto v = f.take("reverser")) d.reverser = intInRange(*v, "reverser", -1, 1);
    if (auto v = f.take("maxPower")) d.maxPower = intInRange(*v, "maxPower", 1, 100);
    if (auto v = f.take("onAtsBrake")) {
        if (*v == "stop") {
            d.onAtsBrake = AtsBrakeReaction::Stop;
        } else if (*v == "wait") {
            d.onAtsBrake = AtsBrakeReaction::Wait;
        } else {
            throw ParseFailure("driver: onAtsBrake must be stop or wait");
        }
    }
    f.finish();
}

void readPlot(const InputLine& line, DriveReading& r) {
    NamedWords f = settings(line, "plot");
    PlotLamp lamp;
    lamp.slot = static_cast<std::size_t>(intInRange(f.require("panel"), "panel", 0, 255));
    lamp.name = shownName(f.require("name"), "plot");
    f.finish();
    if (r.drive.lamps.size() == maxPlotLamps) {
        throw ParseFailure(fmt::format("plot: at most {} panel slots", maxPlotLamps));
    }
    r.drive.lamps.push_back(std::move(lamp));
}

// `at` and `reset` lines may name the train's brake notches: they are read after the first pass (readCalls).
void keepCallLine(const InputLine& line, DriveReading& r) { r.callLines.push_back(&line); }

void readExpect(const InputLine& line, DriveReading& r) {
    if (line.words.size() < 2) throw ParseFailure("expect: nothing to check");
    const std::vector<std::string> names = summaryNames();
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const Comparison c = splitComparison(line.words[i].text);
        if (std::find(names.begin(), names.end(), c.name) == names.end()) {
            throw ParseFailure(fmt::format("expect: unknown summary value {} (one of {})", quoted(c.name),
                                           fmt::join(names, ", ")));
        }
        SummaryExpect e;
        e.line = line.number;
        e.name = std::string(c.name);
        e.op = c.op;
        e.text = std::string(c.value);
        if (e.name == "end") {
            const auto ends = endNames();
            const bool known =
                std::any_of(ends.begin(), ends.end(), [&](const EndName& n) { return n.name == c.value; });
            if (c.op != Compare::Equal || !known) {
                std::vector<std::string> allowed;
                for (const EndName& n : ends) allowed.push_back(fmt::format("end={}", n.name));
                throw ParseFailure(fmt::format("expect: {}", fmt::join(allowed, ", ")));
            }
        } else {
            e.value = anyFinite(c.value, e.name);
        }
        r.drive.expects.push_back(std::move(e));
    }
}

// The keywords of a drive file, each with its reader; the grammar is in docs/atshost.md.
struct Keyword {
    std::string_view name;
    LineReader read;
};
constexpr Keyword keywords[] = {
    {"plugin", readPlugin}, {"step", readStep},       {"limit", readLimit},     {"start", readStart},
    {"train", readTrain},   {"line", readLine},       {"beacon", readBeacon},   {"station", readStation},
    {"target", readTarget}, {"driver", readDriver},   {"plot", readPlot},       {"at", keepCallLine},
    {"reset", keepCallLine}, {"expect", readExpect},
};

// The first pass: every line but the calls, each by its keyword's reader.
void readLines(const InputFile& file, DriveReading& reading) {
    for (const InputLine& line : file.lines) {
        try {
            const Word& head = line.words.front();
            if (head.named) throw ParseFailure(fmt::format("unknown line {}", quoted(head.text)));
            const auto keyword = std::find_if(std::begin(keywords), std::end(keywords),
                                              [&](const Keyword& k) { return k.name == head.value; });
            if (keyword == std::end(keywords)) throw ParseFailure(fmt::format("unknown line {}", quoted(head.value)));
            keyword->read(line, reading);
        } catch (const ParseFailure& failure) {
            throw file.error(line.number, failure.what());
        }
    }
}

// The train as a whole, the clock, the driver's power and the line, once every line is read.
void checkWhole(const InputFile& file, const DriveReading& r) {
    const Drive& drive = r.drive;
    const TrainSpec& t = drive.train;
    if (t.deceleration.size() != static_cast<std::size_t>(t.brakeNotches)) {
        throw file.error(r.decelerationLine != 0 ? r.decelerationLine : r.trainLine,
                         fmt::format("train: deceleration lists {} notches, brakeNotches is {}", t.deceleration.size(),
                                     t.brakeNotches));
    }
    if (t.acceleration.size() != static_cast<std::size_t>(t.powerNotches)) {
        throw file.error(r.accelerationLine != 0 ? r.accelerationLine : r.trainLine,
                         fmt::format("train: acceleration lists {} notches, powerNotches is {}", t.acceleration.size(),
                                     t.powerNotches));
    }
    if (!(t.deceleration.back() > 0.0)) {
        throw file.error(r.decelerationLine != 0 ? r.decelerationLine : r.trainLine,
                         "train: the full service notch must decelerate (its deceleration is 0)");
    }
    // The clock goes to the plug-in in int32 milliseconds; one second spare for the last frame's step.
    if ((drive.startTime + drive.timeLimit + 1.0) * 1000.0 > 2147483647.0) {
        throw InputError(fmt::format("{}: start time and time limit together pass the 32-bit millisecond clock "
                                     "(at most {:.0f} s)",
                                     file.path, 2147483.647 - 1.0));
    }
    if (drive.driver.maxPower > t.powerNotches) {
        throw InputError(fmt::format("{}: driver maxPower {} is more than the train's {} power notches", file.path,
                                     drive.driver.maxPower, t.powerNotches));
    }
    if (!(drive.length > drive.startLocation)) {
        throw InputError(fmt::format("{}: the line must end beyond the start location", file.path));
    }
    if (drive.targets.empty()) throw InputError(fmt::format("{}: no target speed (a `target` line)", file.path));
}

// An `at time=SECONDS CALL` or `at location=METRES CALL` line.
TimedCall readTimedCall(const InputLine& line, const Drive& drive, CallContext& context) {
    if (line.words.size() < 2 || !line.words[1].named ||
        (line.words[1].name != "time" && line.words[1].name != "location")) {
        throw ParseFailure("at: expected time=SECONDS or location=METRES, then a call");
    }
    TimedCall timed;
    timed.byLocation = line.words[1].name == "location";
    timed.at = timed.byLocation ? anyFinite(line.words[1].value, "location")
                                : parseFinite(line.words[1].value, "time", 0.0);
    timed.call = parseCall(line.words, 2, context);
    timed.line = line.number;
    // A call the drive can never make is bad input, as a beacon beyond the end of the line is: the drive ends at
    // the end of the line and at its time limit.
    if (timed.byLocation && timed.at > drive.length) {
        throw ParseFailure(
            fmt::format("at: location={} is not on the line, which runs up to {} m", timed.at, drive.length));
    }
    if (!timed.byLocation && timed.at > drive.timeLimit) {
        throw ParseFailure(
            fmt::format("at: time={} is after the drive's time limit of {} s", timed.at, drive.timeLimit));
    }
    return timed;
}

// The second pass: the driver's calls, which may name the train's brake notches.
void readCalls(const InputFile& file, DriveReading& r) {
    CallContext context;
    context.brakeNotches = r.drive.train.brakeNotches;
    context.elapseAllowed = false;
    context.setupAllowed = false;
    for (const InputLine* line : r.callLines) {
        try {
            if (line->words.front().value == "reset") {
                r.drive.resetCalls.push_back(parseCall(line->words, 1, context));
                r.drive.resetLines.push_back(line->number);
            } else {
                r.drive.timedCalls.push_back(readTimedCall(*line, r.drive, context));
            }
        } catch (const ParseFailure& failure) {
            throw file.error(line->number, failure.what());
        }
    }
}

}  // namespace

Drive parseDrive(const InputFile& file) {
    DriveReading reading;
    reading.drive.path = file.path;
    readLines(file, reading);
    checkWhole(file, reading);
    readCalls(file, reading);
    Drive& drive = reading.drive;
    auto byLocation = [](const auto& a, const auto& b) { return a.at < b.at; };
    std::stable_sort(drive.beacons.begin(), drive.beacons.end(), byLocation);
    std::stable_sort(drive.stations.begin(), drive.stations.end(), byLocation);
    std::stable_sort(drive.targets.begin(), drive.targets.end(), byLocation);
    checkOnTheLine(file, drive, drive.beacons, "beacon");
    checkOnTheLine(file, drive, drive.stations, "station");
    checkOnePerPlace(file, drive.stations, "station");
    checkOnePerPlace(file, drive.targets, "target");
    return std::move(reading.drive);
}

void checkBeaconLimits(const Drive& drive, const Profile& profile) {
    const std::int32_t cars = drive.train.cars;
    const auto from = [&](int line) { return fmt::format("{}:{}", drive.path, line); };
    for (const LineBeacon& b : drive.beacons) profile.checkBeaconLimit(b.data, cars, from(b.line));
    for (const TimedCall& timed : drive.timedCalls) {
        if (timed.call.entry == Entry::SetBeaconData) {
            profile.checkBeaconLimit(timed.call.beacon, cars, from(timed.line));
        }
    }
    for (std::size_t i = 0; i < drive.resetCalls.size(); ++i) {
        if (drive.resetCalls[i].entry == Entry::SetBeaconData) {
            profile.checkBeaconLimit(drive.resetCalls[i].beacon, cars, from(drive.resetLines[i]));
        }
    }
}

}  // namespace atshost
