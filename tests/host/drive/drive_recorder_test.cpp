// DriveRecorder on long drives: bounded in size, the first or the latest events kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "host/commands/commands.hpp"
#include "host/drive/drive.hpp"
#include "host/output/output_file.hpp"
#include "host/drive/drive_record.hpp"
#include "host/output/plot_writer.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;


TEST(DriveRecorder, StaysBoundedOnAVeryLongDrive) {
    atshost::Drive drive;
    drive.length = 1e6;
    drive.targets.push_back({.at = 0.0, .speed = 80.0});
    atshost::PluginSession plugin(PLUGIN_orsadastd);
    plugin.call(atshost::Entry::Initialize, 0);
    atshost::DriveRecorder record(drive, atshost::bundledProfile("orsadastd"), {});
    // Ten million frames with the driver's brake changing every 100000 and a key every 250: far more points
    // than the record keeps, and more events than it keeps.
    for (int i = 0; i < 10'000'000; ++i) {
        if (i % 100000 == 0) plugin.call(atshost::Entry::SetBrake, (i / 100000) % 2 == 0 ? 0 : 4);
        if (i % 250 == 0) plugin.call(atshost::Entry::KeyDown, 3);
        ATS_VEHICLESTATE state{};
        state.location = i * 0.1;
        state.speed = static_cast<float>(50.0 + (i % 1000) * 0.01);
        state.time = i;
        plugin.elapse(state);
        record.frame(plugin, i * 0.001, state.location, state.speed, false, false, {});
        ASSERT_LE(record.points().size(), record.capacity());
    }
    record.finish();
    EXPECT_LE(record.events().size(), atshost::DriveRecorder::maxEvents);
    EXPECT_GT(record.droppedEvents(), 0u);
    atshost::DriveSummary summary;
    summary.time = 10000.0;
    const std::string svg = atshost::plotSvg(record, summary, "long");
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_LT(svg.size(), 8u << 20);
}

// A full record keeps the first events (a drive's plot and report) or, for the cab, the latest, numbered from the
// run's first: Initialize and 50 000 frames with a key pressed in each, against a bound of 20 000 events.
TEST(DriveRecorder, KeepsTheFirstOrTheLatestEvents) {
    using Bound = atshost::DriveRecorder::EventBound;
    for (const Bound bound : {Bound::KeepFirst, Bound::KeepLatest}) {
        SCOPED_TRACE(bound == Bound::KeepFirst ? "first" : "latest");
        atshost::Drive drive;
        atshost::PluginSession plugin(PLUGIN_orsadastd);
        plugin.call(atshost::Entry::Initialize, 0);
        atshost::DriveRecorder record(drive, atshost::bundledProfile("orsadastd"), {}, 1024, bound);
        constexpr int frames = 50000;
        for (int i = 0; i < frames; ++i) {
            plugin.call(atshost::Entry::KeyDown, 3);
            ATS_VEHICLESTATE state{};
            state.time = i;
            plugin.elapse(state);
            record.frame(plugin, i * 0.001, 0.0, 0.0, false, false, {});
        }
        const auto& events = record.events();
        ASSERT_FALSE(events.empty());
        EXPECT_LE(events.size(), atshost::DriveRecorder::maxEvents);
        if (bound == Bound::KeepFirst) {
            EXPECT_EQ(events.front().t, 0.0);
            EXPECT_EQ(record.eventsBefore(), 0u);
            EXPECT_EQ(events.size() + record.droppedEvents(), std::size_t{frames} + 1);
        } else {
            EXPECT_EQ(events.back().t, (frames - 1) * 0.001);
            EXPECT_EQ(record.droppedEvents(), 0u);
            EXPECT_EQ(record.eventsBefore() + events.size(), std::size_t{frames} + 1);
            // Event 0 is the Initialize, event n the key of frame n - 1.
            EXPECT_EQ(events.front().t, static_cast<double>(record.eventsBefore() - 1) * 0.001);
        }
    }
}


}  // namespace
