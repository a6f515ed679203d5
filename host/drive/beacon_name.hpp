// How the tools name a beacon for people: the plot, the report and the cab's list of what lies ahead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interface/ats_records.hpp"

namespace atshost {

struct Profile;

struct BeaconName {
    std::string text;             // "speed check 65 km/h": the profile's name of its type, and the limit it checks
    std::optional<double> limit;  // km/h, as the profile derives it (not rounded)
};

// The profile's name of the beacon's type, else "beacon TYPE:SIGNAL/VALUE", with the check's limit for a train of
// `cars` cars (rounded to a tenth) where the profile derives one. `profile` may be null.
BeaconName nameBeacon(const Profile* profile, const ATS_BEACONDATA& beacon, std::int32_t cars);

// A speed as the tools show it: rounded to a tenth, "65 km/h", "62.5 km/h".
std::string speedText(double kmh);

}  // namespace atshost
