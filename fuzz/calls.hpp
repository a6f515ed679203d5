// A sequence of host calls (atshost::Call, one plug-in call each), and the two forms it is kept in: the byte form
// the fuzzer mutates and a call script that people read and write (regression cases, seeds).
//
// Byte form. Every input is a valid sequence: the bytes are read as records, one per call, until they run out.
// A record is an op byte followed by the call's arguments:
//
//   op byte     bit 7: compact arguments; bits 0-6 modulo 18: the entry point (atshost::Entry, in the order of
//               atshost's list of entry points)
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
// are not in the byte form; they decode as zero and the checker fills them.
//
// Text form. A call script as atshost reads it (host/plugin/calls.hpp), in any order and with Load and Dispose lines;
// `expect` lines are left out. Floats are exact: a decimal that reads back as the same value, or bits:0x... for a
// NaN's payload. Example:
//
//   SetVehicleSpec brakeNotches=8 cars=10
//   Initialize 0
//   KeyDown 0
//   Elapse speed=117.5 time=1000 location=0
//   SetBeaconData type=9 signal=0 value=60
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/plugin/calls.hpp"
#include "host/input/text_input.hpp"

namespace atsfuzz {

using atshost::Call;

// Equal in everything the byte form carries, floats compared by their bits (so NaN equals the same NaN and -0
// differs from 0).
bool sameCall(const Call& a, const Call& b) noexcept;

std::vector<Call> decode(std::span<const std::uint8_t> bytes);

// The byte form of the calls; an argument is written compact when that gives back exactly the same value. An
// Elapse of several frames is written as one record per frame, each frame as atshost makes it.
std::vector<std::uint8_t> encode(std::span<const Call> calls);

// The calls as a script, one line per call.
std::string format(std::span<const Call> calls);

// Reads a script in any order; an Elapse line of several frames gives one call per frame. Throws
// atshost::InputError with "file:line: what" on the first bad line.
std::vector<Call> parse(const atshost::InputFile& file);
// The same for text in memory, named `origin` in messages.
std::vector<Call> parse(std::string text, const std::string& origin);

}  // namespace atsfuzz
