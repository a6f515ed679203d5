// A sequence of host calls, and the two forms it is kept in: the byte form the fuzzer mutates and a text form that
// people read and write (regression cases, seeds).
//
// Byte form. Every input is a valid sequence: the bytes are read as records, one per call, until they run out.
// A record is an op byte followed by the call's arguments:
//
//   op byte     bit 7: compact arguments; bits 0-6 modulo 18: the entry point (Op below)
//   int32       compact: int16, little-endian, sign-extended; full: int32, little-endian
//   speed       compact: int16 tenths of a km/h;             full: the float32's four bytes (NaN, infinities, -0
//                                                              and subnormals included)
//   location    compact: int16 metres;                      full: the float64's eight bytes
//
//   SetVehicleSpec   brakeNotches, cars (int32 each)
//   Elapse           location, speed, time
//   SetBeaconData    type, signal, value (int32 each)
//   Initialize, SetPower, SetBrake, SetReverser, KeyDown, KeyUp, HornBlow, SetSignal, MasconKeyLoc,
//   CabSelectSWChanged   one int32
//   Load, Dispose, GetPluginVersion, DoorOpen, DoorClose   nothing
//
// A record cut short by the end of the input reads the missing bytes as zero. The record fields no plug-in reads
// are not in the byte form; the checker fills them.
//
// Text form. One call per line, the entry point's name and its arguments in the order above, separated by blanks;
// '#' starts a comment. Integers are decimal; a speed or location is a decimal or hexadecimal floating literal,
// inf, -inf or nan, or bits:0x... for an exact bit pattern (NaN payloads). Example:
//
//   SetVehicleSpec 8 10
//   Initialize 0
//   KeyDown 0
//   Elapse 0 117.5 1000      # location, speed, time
//   SetBeaconData 9 0 60
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atsfuzz {

enum class Op : std::uint8_t {
    Load,
    Dispose,
    GetPluginVersion,
    SetVehicleSpec,
    Initialize,
    Elapse,
    SetPower,
    SetBrake,
    SetReverser,
    KeyDown,
    KeyUp,
    HornBlow,
    DoorOpen,
    DoorClose,
    SetSignal,
    SetBeaconData,
    MasconKeyLoc,
    CabSelectSWChanged,
};
inline constexpr int opCount = 18;

std::string_view opName(Op op) noexcept;
std::optional<Op> opNamed(std::string_view name) noexcept;
int intArgumentCount(Op op) noexcept;  // int32 arguments besides Elapse's location and speed

// One host call. `ints` holds the int32 arguments in the order of the byte form (Elapse: time only).
struct Call {
    Op op = Op::Load;
    std::int32_t ints[3] = {0, 0, 0};
    float speed = 0.0f;      // Elapse
    double location = 0.0;   // Elapse
};

// Equal calls, floats compared by their bits (so NaN equals the same NaN and -0 differs from 0).
bool sameCall(const Call& a, const Call& b) noexcept;

std::vector<Call> decode(std::span<const std::uint8_t> bytes);

// The byte form of the calls; an argument is written compact when that gives back exactly the same value.
std::vector<std::uint8_t> encode(std::span<const Call> calls);

// One call as a line of the text form (no newline).
std::string format(const Call& call);
std::string format(std::span<const Call> calls);  // one line per call

// Reads the text form. Throws std::runtime_error with "origin:line: what" on the first bad line.
std::vector<Call> parse(std::string_view text, const std::string& origin);

}  // namespace atsfuzz
