// Fuzz target of the call-script reader: the input is a script file's bytes. The reader returns a script or
// refuses it with one line (fuzz/read_checks.hpp); a script it returns asks for a bounded number of frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz/read_checks.hpp"
#include "host/script/call_script.hpp"

namespace {

using namespace atsfuzz::readers;

constexpr std::string_view path = "fuzz.script";

// The most frames one Elapse line may ask for (docs/atshost.md): a script's work grows with its length only.
constexpr std::int64_t maxFramesPerLine = 10'000'000;

void checkScript(const atshost::CallScript& script, std::string_view text) {
    const auto lines = static_cast<int>(lineCount(text));
    int previous = script.pluginLine;
    std::int64_t frames = 0;
    for (const atshost::ScriptStep& step : script.steps) {
        if (step.line <= previous || step.line > lines) {
            fail("a step's line is out of order or not in the file", fmt::format("line {}", step.line));
        }
        previous = step.line;
        if (step.isExpect) {
            if (step.expect.empty()) fail("an expect line checks nothing", fmt::format("line {}", step.line));
            for (const atshost::SlotExpect& item : step.expect) {
                if (item.first > item.last || item.last >= atshost::slotCount) {
                    fail("an expect range outside the slots", fmt::format("line {}: {}..{}", step.line, item.first,
                                                                          item.last));
                }
            }
            continue;
        }
        const atshost::Call& call = step.call;
        if (call.entry == atshost::Entry::Load || call.entry == atshost::Entry::Dispose) {
            fail("a script calls Load or Dispose", fmt::format("line {}", step.line));
        }
        if (call.entry != atshost::Entry::Elapse) continue;
        if (call.frames < 1 || call.frames > maxFramesPerLine || call.stepMs < 0) {
            fail("an Elapse line asks for frames out of bounds",
                 fmt::format("line {}: frames={} step={}", step.line, call.frames, call.stepMs));
        }
        const std::int64_t lastTime = static_cast<std::int64_t>(call.state.time) +
                                      static_cast<std::int64_t>(call.frames - 1) * call.stepMs;
        if (lastTime > INT32_MAX) fail("an Elapse line runs the clock past int32", fmt::format("line {}", step.line));
        frames += call.frames;
    }
    if (frames > maxFramesPerLine * lines) fail("the script asks for more frames than its lines may", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readOrRefuse(path, text, [&] {
        const atshost::InputFile file = atshost::splitInput(std::string(path), text);
        checkScript(atshost::parseCallScript(file), text);
    });
    return 0;
}
