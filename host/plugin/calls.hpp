// One host call into a plug-in as plain data, and how a line of words names it ("KeyDown 4",
// "SetBeaconData type=9 signal=0 value=60"). Call scripts and drives share this grammar; the fuzz byte form
// decodes into the same Call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin/entry_points.hpp"
#include "host/input/text_input.hpp"
#include "interface/ats_records.hpp"

namespace atshost {

// The panel and sound slots of one frame, and what the host puts into each before each Elapse (`untouched` in
// an expect line).
inline constexpr std::size_t slotCount = 256;
inline constexpr std::int32_t untouchedSlot = 0x5a5a5a5a;

struct Call {
    Entry entry = Entry::GetPluginVersion;
    std::int32_t value = 0;     // the one int32 argument (notch, position, key, mode, ...)
    ATS_VEHICLESPEC spec{};     // SetVehicleSpec
    ATS_VEHICLESTATE state{};   // Elapse: the first of `frames` frames
    ATS_BEACONDATA beacon{};    // SetBeaconData
    std::int32_t frames = 1;    // Elapse: how many frames in a row
    std::int32_t stepMs = 0;    // Elapse: time step between those frames (location follows the speed)
};

// The most frames one Elapse line may ask for, so that the work of a script is bounded by its length.
inline constexpr std::int32_t maxFramesPerLine = 10'000'000;

// The vehicle state of frame n (from 0) of an Elapse call: the clock moves on by n steps and the location by the
// distance run at the line's speed in that time.
ATS_VEHICLESTATE frameState(const Call& elapse, std::int32_t n) noexcept;

// What a line may refer to while it is read: the brake notches named by `emergency` and `service`, and the values
// that an Elapse line leaves out (those of the previous Elapse line).
struct CallContext {
    std::optional<std::int32_t> brakeNotches;
    ATS_VEHICLESTATE lastState{};
    bool elapseAllowed = true;   // drives make their frames themselves
    bool setupAllowed = true;    // SetVehicleSpec and Initialize; drives make them themselves
    bool loadAllowed = false;    // Load and Dispose lines, which the host otherwise makes itself (fuzz sequences)
};

// Reads a call from words[first...]. Throws ParseFailure.
Call parseCall(const std::vector<Word>& words, std::size_t first, CallContext& context);

// A brake or notch value: an int32, `emergency` (brakeNotches + 1) or `service` (brakeNotches).
std::int32_t parseNotch(std::string_view text, std::string_view what, const CallContext& context);

// The call as a script line, e.g. "SetBeaconData type=9 signal=0 value=60" (traces list the calls of each frame).
std::string formatCall(const Call& call);
// Appends the same text to `out` without allocating once `out` has grown.
void appendCall(std::string& out, const Call& call);

}  // namespace atshost
