// The drive's history, fed frames built here as the session hands them out: the typed events its calls and the
// host's marks become, the trip's cause, the bounds on points and events, and the one name of a beacon.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "host/drive/beacon_name.hpp"
#include "host/drive/drive_history.hpp"
#include "host/output/plot_writer.hpp"
#include "host/profile/profile.hpp"

namespace {

using atshost::Call;
using atshost::DriveHistory;
using atshost::Entry;
using atshost::HostMark;
using EventKind = DriveHistory::EventKind;

const atshost::Profile& orsadastd() { return *atshost::bundledProfile("orsadastd"); }

Call beaconCall(std::int32_t type, std::int32_t signal, std::int32_t value, std::int32_t host) {
    Call c;
    c.entry = Entry::SetBeaconData;
    c.beacon = {type, signal, host, value};
    return c;
}

Call call(Entry entry, std::int32_t value = 0) {
    Call c;
    c.entry = entry;
    c.value = value;
    return c;
}

// A frame as the session hands it out: slots 0..9 written (the orsadastd profile's), the rest untouched.
struct FrameFixture {
    std::array<std::int32_t, atshost::slotCount> panel;
    std::array<std::int32_t, atshost::slotCount> sound;
    std::vector<Call> calls;
    std::vector<HostMark> marks;

    FrameFixture() {
        panel.fill(atshost::untouchedSlot);
        sound.fill(atshost::untouchedSlot);
        for (std::size_t s = 0; s < 10; ++s) panel[s] = 0;
        sound[0] = 0;
    }
    atshost::SessionFrame frame(std::int32_t time = 0) const {
        atshost::SessionFrame f;
        f.state.time = time;
        f.panel = panel.data();
        f.sound = sound.data();
        f.calls = calls;
        f.marks = marks;
        return f;
    }
};

// Each call and each mark of a frame becomes one event of its kind, in order (the calls first), with the text the
// plot and the report show; a beacon keeps the whole call, the host's value too.
TEST(DriveHistory, MakesTypedEventsOfTheCallsAndMarks) {
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<HostMark> marks;
        std::vector<std::pair<EventKind, std::string>> events;
    };
    const Case cases[] = {
        {"named beacon with a limit", {beaconCall(9, 0, 60, 7)}, {}, {{EventKind::Beacon, "speed check 65 km/h"}}},
        {"a limit rounded to a tenth", {beaconCall(8, 0, 2000, 0)}, {}, {{EventKind::Beacon, "square check 66.6 km/h"}}},
        {"beacon the profile does not name", {beaconCall(77, 1, 60, 0)}, {}, {{EventKind::Beacon, "beacon 77:1/60"}}},
        {"keys", {call(Entry::KeyDown, 4), call(Entry::KeyUp, 4), call(Entry::KeyDown, 77)}, {},
         {{EventKind::Key, "reset pressed"}, {EventKind::Key, "reset released"}, {EventKind::Key, "key 77 down"}}},
        {"doors and handles", {call(Entry::DoorOpen), call(Entry::DoorClose), call(Entry::SetBrake, 9),
                                call(Entry::SetPower, 2), call(Entry::SetReverser, -1)}, {},
         {{EventKind::Door, "doors open"}, {EventKind::Door, "doors closed"}, {EventKind::Handle, "SetBrake 9"},
          {EventKind::Handle, "SetPower 2"}, {EventKind::Handle, "SetReverser -1"}}},
        {"other calls", {call(Entry::Initialize, 1), call(Entry::HornBlow, 2)}, {},
         {{EventKind::Other, "Initialize 1"}, {EventKind::Other, "HornBlow 2"}}},
        {"marks after the calls", {call(Entry::DoorOpen)},
         {{HostMark::Kind::Station, "Central"}, {HostMark::Kind::Station, ""}, {HostMark::Kind::Missed, "Quay"},
          {HostMark::Kind::Reset, ""}},
         {{EventKind::Door, "doors open"}, {EventKind::Station, "Central"}, {EventKind::Station, "station"},
          {EventKind::Missed, "missed Quay"}, {EventKind::Reset, "reset"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atshost::Drive drive;
        DriveHistory history(drive, &orsadastd(), {});
        FrameFixture fixture;
        fixture.calls = c.calls;
        fixture.marks = c.marks;
        history.frame(fixture.frame(), 1.5, 20.0, 30.0, false);
        ASSERT_EQ(history.events().size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const DriveHistory::Event& e = history.events()[i];
            EXPECT_EQ(e.kind, c.events[i].first) << i;
            EXPECT_EQ(e.text, c.events[i].second) << i;
            EXPECT_EQ(e.t, 1.5);
            EXPECT_EQ(e.x, 20.0);
            // An event of a call carries the call itself, a mark's none.
            EXPECT_EQ(e.call.has_value(), i < c.calls.size()) << i;
            if (e.call) {
                EXPECT_EQ(e.call->entry, c.calls[i].entry);
            }
        }
    }
}

TEST(DriveHistory, KeepsTheWholeBeaconCallAndItsUnroundedLimit) {
    atshost::Drive drive;
    DriveHistory history(drive, &orsadastd(), {});
    FrameFixture fixture;
    fixture.calls = {beaconCall(8, 0, 2000, -12345)};
    history.frame(fixture.frame(), 0.0, 0.0, 0.0, false);
    ASSERT_EQ(history.events().size(), 1u);
    const DriveHistory::Event& e = history.events().front();
    ASSERT_TRUE(e.call && e.limit);
    EXPECT_EQ(e.call->beacon.hostValue, -12345);
    EXPECT_EQ(e.call->beacon.value, 2000);
    EXPECT_DOUBLE_EQ(*e.limit, std::sqrt(2000 * 2.22));
}

// A frame the host marked with a trip gets a trip event after its own, whose cause is the latest beacon or key of
// the two seconds before it, else what the frame shows.
TEST(DriveHistory, NamesTheCauseOfATrip) {
    atshost::Drive drive;
    DriveHistory history(drive, &orsadastd(), {});
    FrameFixture fixture;
    fixture.calls = {beaconCall(9, 0, 60, 0)};
    history.frame(fixture.frame(), 0.0, 0.0, 50.0, false);
    fixture.calls.clear();
    fixture.marks = {{HostMark::Kind::Trip, {}}};
    history.frame(fixture.frame(1000), 1.0, 10.0, 50.0, true);
    fixture.panel[2] = 1;  // the tripped lamp
    history.frame(fixture.frame(3000), 3.0, 30.0, 50.0, true);
    const auto& events = history.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, EventKind::Trip);
    EXPECT_EQ(events[1].text, "speed check 65 km/h");
    EXPECT_EQ(events[2].kind, EventKind::Trip);
    EXPECT_EQ(events[2].text, "tripped: emergency brake demanded") << "the beacon is more than two seconds before";
}

// The one name of a beacon, for the drive's events and for the cab's list of what lies ahead alike.
TEST(BeaconName, IsTheProfilesNameWithTheLimitToATenth) {
    struct Case {
        const char* name;
        const atshost::Profile* profile;
        ATS_BEACONDATA beacon;
        std::int32_t cars;
        std::string text;
        std::optional<double> limit;
    };
    const Case cases[] = {
        {"named, whole limit", &orsadastd(), {9, 0, 0, 60}, 10, "speed check 65 km/h", 65.0},
        {"named, limit rounded", &orsadastd(), {8, 0, 0, 2000}, 10, "square check 66.6 km/h", std::sqrt(4440.0)},
        {"named, no check for these cars", &orsadastd(), {3, 0, 0, 0}, 6, "car check 10", std::nullopt},
        {"named, check for these cars", &orsadastd(), {3, 0, 0, 0}, 7, "car check 10 10 km/h", 10.0},
        {"not in the profile", &orsadastd(), {42, -1, 0, 7}, 10, "beacon 42:-1/7", std::nullopt},
        {"no profile", nullptr, {9, 0, 5, 60}, 10, "beacon 9:0/60", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const atshost::BeaconName name = atshost::nameBeacon(c.profile, c.beacon, c.cars);
        EXPECT_EQ(name.text, c.text);
        ASSERT_EQ(name.limit.has_value(), c.limit.has_value());
        if (c.limit) {
            EXPECT_DOUBLE_EQ(*name.limit, *c.limit);
        }
    }
}

// Ten million frames with the driver's brake changing every 100000 and a key every 250: far more points than the
// history keeps, and more events than it keeps; the plot drawn from it stays small.
TEST(DriveHistory, StaysBoundedOnAVeryLongDrive) {
    atshost::Drive drive;
    drive.length = 1e6;
    drive.targets.push_back({.at = 0.0, .speed = 80.0});
    DriveHistory history(drive, &orsadastd(), {});
    FrameFixture fixture;
    const std::vector<Call> key = {call(Entry::KeyDown, 3)};
    for (int i = 0; i < 10'000'000; ++i) {
        atshost::SessionFrame f = fixture.frame(i);
        f.driver.brake = (i / 100000) % 2 == 0 ? 0 : 4;
        if (i % 250 == 0) f.calls = key;
        f.state.location = i * 0.1;
        f.state.speed = static_cast<float>(50.0 + (i % 1000) * 0.01);
        history.frame(f, i * 0.001, f.state.location, f.state.speed, false);
        ASSERT_LE(history.points().size(), history.capacity());
    }
    history.finish();
    EXPECT_LE(history.events().size(), DriveHistory::maxEvents);
    EXPECT_GT(history.droppedEvents(), 0u);
    atshost::DriveSummary summary;
    summary.time = 10000.0;
    const std::string svg = atshost::plotSvg(history, summary, "long");
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_LT(svg.size(), 8u << 20);
}

// A full history keeps the first events (a drive's plot and report) or, for the cab, the latest, numbered from
// the run's first: an Initialize and 50 000 frames with a key pressed in each, against a bound of 20 000 events.
TEST(DriveHistory, KeepsTheFirstOrTheLatestEvents) {
    using Bound = DriveHistory::EventBound;
    for (const Bound bound : {Bound::KeepFirst, Bound::KeepLatest}) {
        SCOPED_TRACE(bound == Bound::KeepFirst ? "first" : "latest");
        atshost::Drive drive;
        DriveHistory history(drive, &orsadastd(), {}, 1024, bound);
        FrameFixture fixture;
        constexpr int frames = 50000;
        for (int i = 0; i < frames; ++i) {
            fixture.calls = {call(Entry::KeyDown, 3)};
            if (i == 0) fixture.calls.insert(fixture.calls.begin(), call(Entry::Initialize, 0));
            history.frame(fixture.frame(i), i * 0.001, 0.0, 0.0, false);
        }
        const auto& events = history.events();
        ASSERT_FALSE(events.empty());
        EXPECT_LE(events.size(), DriveHistory::maxEvents);
        if (bound == Bound::KeepFirst) {
            EXPECT_EQ(events.front().t, 0.0);
            EXPECT_EQ(events.front().kind, EventKind::Other);
            EXPECT_EQ(history.eventsBefore(), 0u);
            EXPECT_EQ(events.size() + history.droppedEvents(), std::size_t{frames} + 1);
        } else {
            EXPECT_EQ(events.back().t, (frames - 1) * 0.001);
            EXPECT_EQ(history.droppedEvents(), 0u);
            EXPECT_EQ(history.eventsBefore() + events.size(), std::size_t{frames} + 1);
            // Event 0 is the Initialize and event 1 the key of frame 0; event n > 0 the key of frame n - 1.
            EXPECT_EQ(events.front().t, static_cast<double>(history.eventsBefore() - 1) * 0.001);
        }
    }
}

}  // namespace
