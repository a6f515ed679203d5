// The checker's rules for each plug-in: the slots its table says it writes in every frame, and the brake positions
// it may return besides the driver's.
#pragma once

#include <cstdint>
#include <string_view>

#include "fuzz/checker.hpp"
#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"

namespace atsfuzz {

namespace orsadaStart {
inline constexpr std::int32_t emergencyStart = 1;
inline constexpr std::int32_t atsOffStart = 2;
inline bool emergency(std::int32_t mode) { return mode == emergencyStart || mode == atsOffStart; }
}  // namespace orsadaStart

// The standard and governor variants are one core: the same slots and the same emergency position. They differ in
// the brake that Initialize takes and in the full service brake, which only the governor's overspeed cut returns.
inline Rules orsadaCoreRules(std::string_view name, std::int32_t (*startBrake)(std::int32_t, const BrakeModel&),
                             ServiceBrake service) {
    return Rules{
        .name = name,
        .panelSlots = slotRange(0, 9),
        .soundSlots = slots({0, 1}),
        .panelFlags = true,
        .emergencyOf = ats::emergencyNotchOf,
        .startBrake = startBrake,
        .service = service,
    };
}

inline const Rules orsadastdRules = orsadaCoreRules(
    "orsadastd",
    [](std::int32_t mode, const BrakeModel& m) {
        return orsadaStart::emergency(mode) ? m.emergencyNotch : ats::truncatingDiv(m.brakeNotches, 2);
    },
    ServiceBrake::None);

inline const Rules orsadagovRules = orsadaCoreRules(
    "orsadagov",
    [](std::int32_t mode, const BrakeModel& m) {
        return orsadaStart::emergency(mode) ? m.emergencyNotch : m.brakeNotches;
    },
    ServiceBrake::BrakeNotches);  // the overspeed brake

inline const Rules orsadafirstRules{
    .name = "orsadafirst",
    .panelSlots = slots({0, 1, 2, 3, 4, 5, 6, 8, 9}),
    .soundSlots = slots({0, 1, 2, 3, 9}),
    .panelFlags = true,
    .emergencyOf = ats::emergencyNotchOf,
    .startBrake = [](std::int32_t, const BrakeModel& m) { return m.emergencyNotch; },
    .service = ServiceBrake::BrakeNotches,  // the deadman brake
};

inline const Rules atsRules{
    .name = "Ats",
    .panelSlots = slotRange(0, 32),
    .soundSlots = slotRange(0, 32),
    .readsTimeAndLocation = true,
    .cabExports = true,
    .emergencyOf = ats::emergencyNotchOf,
    .startBrake = [](std::int32_t, const BrakeModel& m) { return m.driverBrake; },  // Initialize keeps the handle
    .service = ServiceBrake::BelowEmergency,
};

}  // namespace atsfuzz
