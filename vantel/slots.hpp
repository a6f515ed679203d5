// The cab-panel and sound slots of Ats, its key numbers and the codes it shows on its displays.
//
// Ats writes panel slots 0 to 32 and sound slots 0 to 32 in every frame; a slot not named here carries no
// indicator (it reads 0) or no sound (it reads SoundStop).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel {

namespace panel {
inline constexpr std::size_t count = 33;

inline constexpr std::size_t speedCodeLamp0 = 0;    // limit 0: hold the train
inline constexpr std::size_t speedCodeLamp26 = 1;
inline constexpr std::size_t speedCodeLamp46 = 2;
inline constexpr std::size_t speedCodeLamp76 = 3;
inline constexpr std::size_t speedCodeLamp117 = 4;
inline constexpr std::size_t restrictedRunningLamp = 5;  // 16 km/h after key 4
inline constexpr std::size_t emergencyBrake = 7;         // the frame's brake is the emergency position
inline constexpr std::size_t keyZeroToggle = 8;          // flips at every press of key 0
inline constexpr std::size_t atsBrake = 9;               // overspeed: the ATS overrides the driver's brake
inline constexpr std::size_t approachCounter = 10;       // 0 to 5 on the approach to a stop
inline constexpr std::size_t doorDisplay = 11;           // door display code, from the door opening on
inline constexpr std::size_t alwaysDark = 12;            // written 0 by Initialize and at every door closing
inline constexpr std::size_t patternExceeded = 13;       // faster than the station-stop pattern
inline constexpr std::size_t numberThousands = 14;       // the four-digit number, one digit per slot
inline constexpr std::size_t numberHundreds = 15;
inline constexpr std::size_t numberTens = 16;
inline constexpr std::size_t numberUnits = 17;
inline constexpr std::size_t stationIndicator = 19;      // 0, 1 or 2
inline constexpr std::size_t twoDigitTens = 20;          // the two-digit display
inline constexpr std::size_t twoDigitUnits = 21;
inline constexpr std::size_t stationCodeLeft = 25;       // station display: the three station codes
inline constexpr std::size_t stationCodeMiddle = 26;
inline constexpr std::size_t stationCodeRight = 27;
inline constexpr std::size_t stationMark = 28;
inline constexpr std::size_t stationMainField = 29;

// The speed-code lamps, 0 to 5, that a speed code or key 4 darkens together.
inline constexpr std::size_t firstSpeedLamp = speedCodeLamp0;
inline constexpr std::size_t lastSpeedLamp = restrictedRunningLamp;
}  // namespace panel

namespace sound {
inline constexpr std::size_t count = 33;

inline constexpr std::size_t patternWarning = 1;     // looped while the station-stop pattern is exceeded
inline constexpr std::size_t patternArmedChime = 6;  // once at the beacon that arms the pattern
inline constexpr std::size_t doorClosingChime = 7;   // once at a door closing with station code high 0
}  // namespace sound

namespace key {
inline constexpr std::int32_t panelToggle = 0;        // flips panel slot 8
inline constexpr std::int32_t restrictedRunning = 4;  // 16 km/h for 30 s
inline constexpr std::int32_t notchFiveSwitch = 5;    // the cab switch of the notch substitution
}  // namespace key

// Codes of the displays other than plain digits and station codes.
namespace display {
inline constexpr std::int32_t twoDigitZero = 11;       // both places, when the two-digit value is 0
inline constexpr std::int32_t twoDigitNoTens = 10;     // the tens place of a value from 1 to 9
inline constexpr std::int32_t sameStationCode = 35;    // the low code's place when middle and low codes are equal
inline constexpr std::int32_t markAtStart = 1;         // stationMark from Initialize
inline constexpr std::int32_t markSameOdd = 2;         // stationMark, equal codes, odd number
inline constexpr std::int32_t markSameEven = 0;        // stationMark, equal codes, even number
inline constexpr std::int32_t mainFieldAtStart = 65;   // stationMainField from Initialize
inline constexpr std::int32_t mainFieldStopping = 38;  // after the doors close, or slowed below half the arming speed
inline constexpr std::int32_t indicatorEqualSlowed = 2;  // stationIndicator once slowed, after equal codes
}  // namespace display

}  // namespace vantel
