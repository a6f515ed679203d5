// The locked-script writer on its own: what it writes reads back as exactly the frames it was given, a run of frames
// is one line only where the reader makes the same frames from it, hold lines name what changed, and the text is
// the same whatever the size of the buffer, up to a sink that fails.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/script/call_script.hpp"
#include "host/script/script_writer.hpp"

namespace {

using atshost::Call;
using atshost::Entry;
using atshost::ScriptWriter;
using atshost::Slots;

struct Sink {
    std::string text;
    int calls = 0;
    int failFrom = -1;  // the call from which on writes fail; -1: none

    static bool write(void* context, std::string_view text) noexcept {
        auto& sink = *static_cast<Sink*>(context);
        if (sink.failFrom >= 0 && sink.calls >= sink.failFrom) return false;
        sink.calls += 1;
        sink.text += text;
        return true;
    }
};

// One frame for the writer: the state, the handles, and the slots the plug-in writes (all others untouched).
struct Frame {
    ATS_VEHICLESTATE state{};
    ATS_HANDLES handles{};
    std::vector<std::pair<int, std::int32_t>> panel;
    std::vector<std::pair<int, std::int32_t>> sound;
    bool callBefore = false;  // a KeyDown before the frame
};

Frame at(const ATS_VEHICLESTATE& state, ATS_HANDLES handles = {}) {
    Frame f;
    f.state = state;
    f.handles = handles;
    return f;
}

// The head of every script here: the plugin line, a comment, SetVehicleSpec and Initialize.
void beginScript(ScriptWriter& writer) {
    writer.begin("Ats", "a test");
    Call spec;
    spec.entry = Entry::SetVehicleSpec;
    spec.spec.brakeNotches = 8;
    writer.call(spec);
    writer.call({.entry = Entry::Initialize, .value = 0});
}

std::string written(const std::vector<Frame>& frames, std::size_t bufferSize = 1 << 16, Sink* into = nullptr) {
    Sink own;
    Sink& sink = into != nullptr ? *into : own;
    std::vector<char> buffer(bufferSize);
    ScriptWriter writer(buffer, Sink::write, &sink);
    beginScript(writer);
    std::array<std::int32_t, atshost::slotCount> panel{};
    std::array<std::int32_t, atshost::slotCount> sound{};
    for (const Frame& f : frames) {
        if (f.callBefore) writer.call({.entry = Entry::KeyDown, .value = 4});
        panel.fill(atshost::untouchedSlot);
        sound.fill(atshost::untouchedSlot);
        for (auto [slot, value] : f.panel) panel[static_cast<std::size_t>(slot)] = value;
        for (auto [slot, value] : f.sound) sound[static_cast<std::size_t>(slot)] = value;
        writer.frame(f.state, f.handles, atshost::untouchedSlots(), Slots{panel.data(), sound.data()});
    }
    writer.finish();
    return sink.text;
}

// The frames the reader makes of a script, and its Elapse lines.
struct ReadBack {
    std::vector<ATS_VEHICLESTATE> states;
    int elapseLines = 0;
};

ReadBack readBack(const std::string& text) {
    const atshost::CallScript script = atshost::parseCallScript(atshost::splitInput("lock", text));
    ReadBack back;
    for (const auto& step : script.steps) {
        if (step.isExpect || step.call.entry != Entry::Elapse) continue;
        back.elapseLines += 1;
        for (std::int32_t n = 0; n < step.call.frames; ++n) back.states.push_back(atshost::frameState(step.call, n));
    }
    return back;
}

ATS_VEHICLESTATE state(double location, float speed, std::int32_t time) {
    ATS_VEHICLESTATE s{};
    s.location = location;
    s.speed = speed;
    s.time = time;
    return s;
}

// A frame at the start, then n frames from `first` as the reader makes them from one Elapse line of that step. (The
// first frame of a script is a line of its own, since every value is new in it.)
std::vector<Frame> steady(const ATS_VEHICLESTATE& first, std::int32_t n, std::int32_t step) {
    Call run;
    run.entry = Entry::Elapse;
    run.state = first;
    run.stepMs = step;
    std::vector<Frame> frames{at(state(-1.0, 0.0f, -1))};
    for (std::int32_t i = 0; i < n; ++i) frames.push_back(at(atshost::frameState(run, i)));
    return frames;
}

struct Sequence {
    const char* name;
    std::vector<Frame> frames;
    int elapseLines;
};

void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

std::vector<Sequence> sequences() {
    constexpr float nanWithPayload = std::bit_cast<float>(0x7fc00123u);
    constexpr double doubleNan = std::bit_cast<double>(0x7ff8000000000456ull);
    constexpr float inf = std::numeric_limits<float>::infinity();
    ATS_VEHICLESTATE hosts = state(1.0, 2.0f, 3);
    for (int i = 0; i < 6; ++i) hosts.hostValues[i] = i == 3 ? INT32_MIN : i * 1000 - 1;

    std::vector<Sequence> list;
    list.push_back({"EdgeValues",
                    {at(state(0.0, -0.0f, INT32_MIN)),
                     at(state(-0.0, nanWithPayload, INT32_MAX)),
                     at(state(doubleNan, inf, 0)),
                     at(state(1e300, -inf, 1)),
                     at(state(std::numeric_limits<double>::denorm_min(), std::numeric_limits<float>::denorm_min(), 2)),
                     at(state(-1.0 / 3.0, std::numeric_limits<float>::max(), 3)),
                     at(state(std::numeric_limits<double>::max(), 1.0f / 3.0f, 4)),
                     at(hosts)},
                    8});
    list.push_back({"StandWithASteadyClock", steady(state(1234.5, 0.0f, 1000), 50, 16), 2});
    list.push_back({"RunAtASteadySpeed", steady(state(10.1, 72.3f, 5000), 40, 20), 2});
    list.push_back({"NoStep", steady(state(3.0, 0.0f, 7), 5, 0), 2});
    std::vector<Frame> uneven;  // the clock of a 1/60 s frame step in milliseconds: 17, 16, 17, 17, 16, ...
    for (int n = 0; n < 12; ++n) uneven.push_back(at(state(0.0, 0.0f, static_cast<std::int32_t>((n * 1000 + 30) / 60))));
    list.push_back({"UnevenClock", uneven, 6});
    std::vector<Frame> ulp = steady(state(100.0, 50.0f, 0), 6, 10);
    ulp[4].state.location = std::nextafter(ulp[4].state.location, 1e9);
    list.push_back({"LocationOneUlpOff", ulp, 4});
    std::vector<Frame> called = steady(state(0.0, 0.0f, 0), 6, 10);
    called[3].callBefore = true;
    list.push_back({"CallBetween", called, 3});
    std::vector<Frame> changed = steady(state(0.0, 0.0f, 0), 6, 10);
    for (std::size_t i = 4; i < changed.size(); ++i) changed[i].handles.brake = 4;
    list.push_back({"AnswerChanges", changed, 3});
    std::vector<Frame> late = steady(state(0.0, 0.0f, INT32_MAX - 25), 3, 10);
    late.push_back(at(state(0.0, 0.0f, INT32_MAX)));  // 5 ms after the last, not 10
    list.push_back({"ClockToItsEnd", late, 3});
    return list;
}

class WriterSequence : public testing::TestWithParam<Sequence> {};

INSTANTIATE_TEST_SUITE_P(Sequences, WriterSequence, testing::ValuesIn(sequences()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WriterSequence, ReadsBackBitForBit) {
    const Sequence& sequence = GetParam();
    const std::string text = written(sequence.frames);
    const ReadBack back = readBack(text);
    ASSERT_EQ(back.states.size(), sequence.frames.size()) << text;
    for (std::size_t i = 0; i < back.states.size(); ++i) {
        EXPECT_EQ(std::memcmp(&back.states[i], &sequence.frames[i].state, sizeof(ATS_VEHICLESTATE)), 0)
            << "frame " << i << " of\n" << text;
    }
    EXPECT_EQ(back.elapseLines, sequence.elapseLines) << text;
}

// The plugin line names the plug-in as the reader reads it back; a name that would not read back as one word (so
// that the script could not be replayed at all, or only against another name) gets no plugin line.
TEST(ScriptWriterHead, PluginLineReadsBackAsTheName) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Ats", "Ats"},        {"orsada.v2", "orsada.v2"}, {"my ats", ""}, {"a#b", ""}, {"q\"x", ""},
        {"n=1", ""},           {"tab\tx", ""},             {"cr\rx", ""}, {"line\nbreak", ""}, {"", ""}};
    for (const auto& [name, header] : names) {
        Sink sink;
        std::vector<char> buffer(1 << 16);
        ScriptWriter writer(buffer, Sink::write, &sink);
        writer.begin(name, "a test");
        Call spec;
        spec.entry = Entry::SetVehicleSpec;
        spec.spec.brakeNotches = 8;
        writer.call(spec);
        writer.call({.entry = Entry::Initialize, .value = 0});
        writer.frame(state(0.0, 0.0f, 0), {}, atshost::untouchedSlots(), atshost::untouchedSlots());
        ASSERT_TRUE(writer.finish());
        try {
            EXPECT_EQ(atshost::parseCallScript(atshost::splitInput("lock", sink.text)).plugin, header) << sink.text;
        } catch (const atshost::InputError& e) {
            ADD_FAILURE() << e.what() << " in\n" << sink.text;
        }
    }
}

// A stand longer than one Elapse line may hold (a clock of 1 ms steps, nothing else changing) goes on in a second
// line, so that the reader takes the script.
TEST(ScriptWriterRuns, NoLineLongerThanTheReaderTakes) {
    Sink sink;
    std::vector<char> buffer(1 << 16);
    ScriptWriter writer(buffer, Sink::write, &sink);
    beginScript(writer);
    constexpr std::int32_t frames = atshost::maxFramesPerLine + 2;
    for (std::int32_t n = 0; n < frames; ++n) {
        writer.frame(state(0.0, 0.0f, n), {}, atshost::untouchedSlots(), atshost::untouchedSlots());
    }
    ASSERT_TRUE(writer.finish());
    const atshost::CallScript script = atshost::parseCallScript(atshost::splitInput("lock", sink.text));
    std::vector<std::int32_t> lines;
    for (const auto& step : script.steps) {
        if (!step.isExpect && step.call.entry == Entry::Elapse) lines.push_back(step.call.frames);
    }
    EXPECT_EQ(lines, (std::vector<std::int32_t>{1, atshost::maxFramesPerLine, 1})) << sink.text;
}

// A run limit (the recorder's: a kill loses no more than the frames of one line) cuts a stand into lines of that
// many frames, and the frames read back as they were; handOver gives the sink the text so far, at a line end.
TEST(ScriptWriterRuns, RunLimitCutsAStandAndHandOverEndsAtALineEnd) {
    Sink sink;
    std::vector<char> buffer(1 << 16);
    ScriptWriter writer(buffer, Sink::write, &sink);
    writer.setRunLimit(30);
    beginScript(writer);
    const std::vector<Frame> frames = steady(state(5.0, 0.0f, 100), 100, 16);
    for (const Frame& f : frames) {
        writer.frame(f.state, f.handles, atshost::untouchedSlots(), atshost::untouchedSlots());
        writer.handOver();
        EXPECT_EQ(sink.text.back(), '\n');
    }
    ASSERT_TRUE(writer.finish());
    const atshost::CallScript script = atshost::parseCallScript(atshost::splitInput("lock", sink.text));
    std::vector<std::int32_t> lines;
    for (const auto& step : script.steps) {
        if (!step.isExpect && step.call.entry == Entry::Elapse) lines.push_back(step.call.frames);
    }
    EXPECT_EQ(lines, (std::vector<std::int32_t>{1, 30, 30, 30, 10})) << sink.text;
    const ReadBack back = readBack(sink.text);
    ASSERT_EQ(back.states.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(std::memcmp(&back.states[i], &frames[i].state, sizeof(ATS_VEHICLESTATE)), 0) << "frame " << i;
    }
}

// Every kind of call with the values at the ends of its fields, host values among them, reads back as the same
// call (the frames of the script are checked above).
TEST(ScriptWriterCalls, ReadBackAsWritten) {
    std::vector<Call> calls;
    Call spec{.entry = Entry::SetVehicleSpec};
    spec.spec = {INT32_MAX, INT32_MIN, 0, -1, 7};  // brakeNotches, host values 1 to 3, cars
    calls.push_back(spec);
    calls.push_back({.entry = Entry::Initialize, .value = INT32_MIN});
    for (const Entry e : {Entry::SetPower, Entry::SetBrake, Entry::SetReverser, Entry::KeyDown, Entry::KeyUp,
                          Entry::HornBlow, Entry::SetSignal}) {
        calls.push_back({.entry = e, .value = INT32_MAX});
    }
    calls.push_back({.entry = Entry::DoorOpen});
    calls.push_back({.entry = Entry::DoorClose});
    Call beacon{.entry = Entry::SetBeaconData};
    beacon.beacon = {INT32_MIN, -1, INT32_MAX, 5700};  // type, signal, host value, value
    calls.push_back(beacon);
    beacon.beacon = {9, 0, 0, 60};
    calls.push_back(beacon);

    Sink sink;
    std::vector<char> buffer(1 << 16);
    ScriptWriter writer(buffer, Sink::write, &sink);
    writer.begin("Ats", "a test");
    for (const Call& call : calls) writer.call(call);
    std::array<std::int32_t, atshost::slotCount> slots{};
    slots.fill(atshost::untouchedSlot);
    writer.frame(state(0.0, 0.0f, 0), {}, atshost::untouchedSlots(), Slots{slots.data(), slots.data()});
    writer.finish();

    atshost::ScriptRules rules;
    rules.anyOrder = true;
    const atshost::CallScript script = atshost::parseCallScript(atshost::splitInput("lock", sink.text), rules);
    std::vector<Call> back;
    for (const auto& step : script.steps) {
        if (!step.isExpect && step.call.entry != Entry::Elapse) back.push_back(step.call);
    }
    ASSERT_EQ(back.size(), calls.size()) << sink.text;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(back[i].entry, calls[i].entry) << "call " << i << " of\n" << sink.text;
        EXPECT_EQ(back[i].value, calls[i].value) << "call " << i << " of\n" << sink.text;
        EXPECT_EQ(std::memcmp(&back[i].spec, &calls[i].spec, sizeof(ATS_VEHICLESPEC)), 0) << sink.text;
        EXPECT_EQ(std::memcmp(&back[i].beacon, &calls[i].beacon, sizeof(ATS_BEACONDATA)), 0) << sink.text;
    }
}

// Lines starting with `start`, in order.
std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (text.compare(at, start.size(), start) == 0) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(ScriptWriterHolds, NameEveryValueFirstThenWhatChangedThenEveryValueLast) {
    const ATS_VEHICLESTATE s = state(0.0, 0.0f, 0);
    const std::vector<std::pair<int, std::int32_t>> panel = {{0, 0}, {1, 0}, {2, 0}, {5, 7}};
    auto frame = [&](ATS_HANDLES handles, std::vector<std::pair<int, std::int32_t>> p, std::int32_t sound1) {
        Frame f = at(s, handles);
        f.panel = std::move(p);
        f.sound = {{1, sound1}};
        return f;
    };
    const std::vector<Frame> frames = {frame({9, 0, 1, 0}, panel, 0), frame({9, 0, 1, 0}, panel, 0),
                                       frame({9, 0, 1, 0}, {{0, 0}, {1, 0}, {2, 0}, {5, 8}}, -10000),
                                       frame({0, 0, 1, 0}, {{0, 0}, {1, 0}, {2, 0}}, -10000)};
    EXPECT_EQ(linesStarting(written(frames), "hold"),
              (std::vector<std::string>{
                  "hold brake=9 power=0 reverser=1 constantSpeed=0 panel[0..2]=0 panel[5]=7 sound[1]=SoundLoop",
                  "hold panel[5]=8 sound[1]=SoundStop",
                  "hold brake=0 panel[5]=untouched",
                  "hold brake=0 power=0 reverser=1 constantSpeed=0 panel[0..2]=0 panel[5]=untouched sound[1]=SoundStop",
              }));
}

// A host that keeps its arrays between frames (as the simulator does): a slot counts as written from the frame
// that changes it.
TEST(ScriptWriterHolds, SlotWrittenFromTheFrameThatChangesIt) {
    Sink sink;
    std::vector<char> buffer(ScriptWriter::minBuffer);
    ScriptWriter writer(buffer, Sink::write, &sink);
    std::array<std::int32_t, atshost::slotCount> before{};
    std::array<std::int32_t, atshost::slotCount> after{};
    after[3] = 1;
    writer.frame(state(0.0, 0.0f, 0), {}, {before.data(), before.data()}, {after.data(), before.data()});
    before = after;
    writer.frame(state(0.0, 0.0f, 10), {}, {before.data(), before.data()}, {after.data(), before.data()});
    after[4] = 2;
    writer.frame(state(0.0, 0.0f, 20), {}, {before.data(), before.data()}, {after.data(), before.data()});
    writer.finish();
    EXPECT_EQ(linesStarting(sink.text, "hold"),
              (std::vector<std::string>{"hold brake=0 power=0 reverser=0 constantSpeed=0 panel[3]=1",
                                        "hold panel[4]=2",
                                        "hold brake=0 power=0 reverser=0 constantSpeed=0 panel[3]=1 panel[4]=2"}));
}

std::vector<Frame> busyRun() {
    std::vector<Frame> frames;
    for (int n = 0; n < 3000; ++n) {
        Frame f = at(state(n * 0.37, static_cast<float>(n % 90), n * 16));
        f.callBefore = n % 7 == 0;
        f.handles.brake = n / 100 % 3;
        f.panel = {{n % 40, n / 3}, {200, 1}};
        frames.push_back(f);
    }
    return frames;
}

TEST(ScriptWriterBuffer, SameTextThroughTheSmallestBuffer) {
    Sink small;
    const std::string text = written(busyRun(), ScriptWriter::minBuffer, &small);
    EXPECT_GT(small.calls, 10);
    EXPECT_EQ(text, written(busyRun(), 1 << 24));
}

TEST(ScriptWriterBuffer, FailingSinkStopsTheWriter) {
    Sink failing;
    failing.failFrom = 2;
    std::vector<char> buffer(ScriptWriter::minBuffer);
    ScriptWriter writer(buffer, Sink::write, &failing);
    std::array<std::int32_t, atshost::slotCount> panel{};
    for (int n = 0; n < 3000 && !writer.failed(); ++n) {
        panel[0] = n;
        writer.frame(state(n * 1.5, 33.0f, n * 10), {}, atshost::untouchedSlots(), {panel.data(), panel.data()});
    }
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(failing.calls, 2);
    EXPECT_EQ(failing.text.size(), 2 * ScriptWriter::minBuffer);
}

}  // namespace
