// The four records that pass between the host and a plug-in, laid out byte for byte as the host lays them out, and
// the emergency position that follows from a vehicle's brake notches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "interface/arithmetic.hpp"

// The host's arrays are arrays of int, and its calling convention treats int32 as int.
static_assert(std::is_same_v<std::int32_t, int>, "the host's int32 is a C int on every target");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "float32 and float64 are IEEE single and double");

// The vehicle's data, passed by value to SetVehicleSpec (20 bytes).
struct ATS_VEHICLESPEC {
    std::int32_t brakeNotches;  // service brake notches; brakeNotches + 1 is the emergency position
    std::int32_t hostValue1;    // host values that no plug-in reads
    std::int32_t hostValue2;
    std::int32_t hostValue3;
    std::int32_t cars;          // number of cars in the train
};

namespace ats {

// The emergency position of a vehicle with `brakeNotches` service notches: the next notch, held at INT32_MAX rather
// than wrapped, so that it never comes back as a negative notch.
constexpr std::int32_t emergencyNotchOf(std::int32_t brakeNotches) noexcept { return saturatingAdd(brakeNotches, 1); }

}  // namespace ats

// Vehicle state of one frame, passed by value to Elapse (40 bytes).
struct ATS_VEHICLESTATE {
    double location;            // metres along the line
    float speed;                // km/h, negative when running backwards
    std::int32_t time;          // simulation clock, milliseconds
    std::int32_t hostValues[6]; // host values that no plug-in reads
};

// One beacon that the train passes, passed by value to SetBeaconData (16 bytes).
struct ATS_BEACONDATA {
    std::int32_t type;
    std::int32_t signal;        // aspect of the signal the beacon belongs to; 0 is stop
    std::int32_t hostValue;     // never read
    std::int32_t value;         // beacon-specific datum
};

// Handle positions the host applies, returned by Elapse (16 bytes).
struct ATS_HANDLES {
    std::int32_t brake;
    std::int32_t power;
    std::int32_t reverser;
    std::int32_t constantSpeed;
};

static_assert(std::is_standard_layout_v<ATS_VEHICLESPEC> && std::is_trivially_copyable_v<ATS_VEHICLESPEC>);
static_assert(std::is_standard_layout_v<ATS_VEHICLESTATE> && std::is_trivially_copyable_v<ATS_VEHICLESTATE>);
static_assert(std::is_standard_layout_v<ATS_BEACONDATA> && std::is_trivially_copyable_v<ATS_BEACONDATA>);
static_assert(std::is_standard_layout_v<ATS_HANDLES> && std::is_trivially_copyable_v<ATS_HANDLES>);

static_assert(sizeof(ATS_VEHICLESPEC) == 20);
static_assert(offsetof(ATS_VEHICLESPEC, brakeNotches) == 0);
static_assert(offsetof(ATS_VEHICLESPEC, hostValue1) == 4);
static_assert(offsetof(ATS_VEHICLESPEC, hostValue2) == 8);
static_assert(offsetof(ATS_VEHICLESPEC, hostValue3) == 12);
static_assert(offsetof(ATS_VEHICLESPEC, cars) == 16);

static_assert(sizeof(ATS_VEHICLESTATE) == 40);
static_assert(offsetof(ATS_VEHICLESTATE, location) == 0);
static_assert(offsetof(ATS_VEHICLESTATE, speed) == 8);
static_assert(offsetof(ATS_VEHICLESTATE, time) == 12);
static_assert(offsetof(ATS_VEHICLESTATE, hostValues) == 16);

static_assert(sizeof(ATS_BEACONDATA) == 16);
static_assert(offsetof(ATS_BEACONDATA, type) == 0);
static_assert(offsetof(ATS_BEACONDATA, signal) == 4);
static_assert(offsetof(ATS_BEACONDATA, hostValue) == 8);
static_assert(offsetof(ATS_BEACONDATA, value) == 12);

static_assert(sizeof(ATS_HANDLES) == 16);
static_assert(offsetof(ATS_HANDLES, brake) == 0);
static_assert(offsetof(ATS_HANDLES, power) == 4);
static_assert(offsetof(ATS_HANDLES, reverser) == 8);
static_assert(offsetof(ATS_HANDLES, constantSpeed) == 12);
