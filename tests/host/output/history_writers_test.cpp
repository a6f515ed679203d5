// The plot and the report fed a drive's history built here: what the history's typed events say reaches both.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/drive/drive_history.hpp"
#include "host/output/plot_writer.hpp"
#include "host/output/report_writer.hpp"
#include "host/profile/profile.hpp"

namespace {

using atshost::Call;
using atshost::HostMark;

// A drive's history of three frames: a beacon the profile names (with the host's value 7), then a station stop.
struct BeaconAndStation : ::testing::Test {
    atshost::Drive drive;
    atshost::DriveHistory history{drive, atshost::bundledProfile("orsadastd"), {}};
    atshost::DriveSummary summary;

    BeaconAndStation() {
        std::array<std::int32_t, atshost::slotCount> panel;
        std::array<std::int32_t, atshost::slotCount> sound;
        panel.fill(atshost::untouchedSlot);
        sound.fill(atshost::untouchedSlot);
        panel[0] = 1;
        Call beacon;
        beacon.entry = atshost::Entry::SetBeaconData;
        beacon.beacon = {9, 0, 7, 60};
        const std::vector<Call> calls = {beacon};
        const std::vector<HostMark> marks = {{HostMark::Kind::Station, "Central Square"}};
        for (int i = 0; i < 3; ++i) {
            atshost::SessionFrame f;
            f.state.time = i * 1000;
            f.panel = panel.data();
            f.sound = sound.data();
            if (i == 1) f.calls = calls;
            if (i == 2) f.marks = marks;
            history.frame(f, i, i * 10.0, 36.0, false);
        }
        history.finish();
        summary.time = 2.0;
    }
};

TEST_F(BeaconAndStation, ThePlotLabelsTheBeaconWithItsLimitAndTheStation) {
    const std::string svg = atshost::plotSvg(history, summary, "t");
    EXPECT_NE(svg.find(">speed check 65 km/h</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Central Square</text>"), std::string::npos);
}

TEST_F(BeaconAndStation, TheReportListsTheBeaconWithItsLimitAndTheStation) {
    const std::string data = atshost::reportData(history, summary, "t");
    EXPECT_NE(data.find(R"("kind":"beacon","text":"speed check 65 km/h","limit":65})"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("kind":"station","text":"Central Square"})"), std::string::npos) << data;
}

}  // namespace
