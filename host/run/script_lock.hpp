// A session written down as a locked call script while it runs: every call and frame the session makes, through the
// script writer into an output file, with the stations and beacons of the line named in its comments. `atshost lock`
// and `atshost cab` write their scripts with it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/drive/drive.hpp"
#include "host/output/output_file.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/script/script_writer.hpp"

namespace atshost {

// The session's calls and frames, written down as they come.
class ScriptLock final : public CallObserver {
public:
    // `places` must outlive the lock.
    ScriptLock(OutputFile& out, std::span<const Place> places);

    ScriptWriter& writer() noexcept { return writer_; }
    void call(const Call& call) override { writer_.call(call); }
    void frame(const PluginSession& session) override;

private:
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    ScriptWriter writer_;
};

// The stations and beacons of a drive by location, as the script's comments name them.
struct DrivePlaces {
    std::vector<std::string> names;
    std::vector<Place> places;

    explicit DrivePlaces(const Drive& drive);
};

}  // namespace atshost
