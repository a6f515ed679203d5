#include "host/drive/beacon_name.hpp"

#include <cmath>

#include <fmt/format.h>

#include "host/profile/profile.hpp"

namespace atshost {

std::string speedText(double kmh) { return fmt::format("{:g} km/h", std::round(kmh * 10.0) / 10.0); }

BeaconName nameBeacon(const Profile* profile, const ATS_BEACONDATA& beacon, std::int32_t cars) {
    const NamedBeacon* named = profile != nullptr ? profile->beacon(beacon.type) : nullptr;
    BeaconName out;
    out.text = named != nullptr ? named->name
                                : fmt::format("beacon {}:{}/{}", beacon.type, beacon.signal, beacon.value);
    if (profile != nullptr) out.limit = profile->beaconLimit(beacon, cars);
    if (out.limit) {
        out.text += ' ';
        out.text += speedText(*out.limit);
    }
    return out;
}

}  // namespace atshost
