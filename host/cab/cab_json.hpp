// The JSON the cab's page and the cab exchange: what the page needs once (the train, the profile's names), the
// view of each poll, and the commands the page posts ({"do": "power", "value": 3}, docs/cab.md).
#pragma once

#include <string>
#include <string_view>

#include "host/cab/cab_runner.hpp"
#include "host/profile/profile.hpp"

namespace atshost {

// What the page is told once.
struct CabInfo {
    std::string plugin;    // the plug-in's name
    std::string line;      // the drive file, or a description of the endless line
    std::string lock;      // the script the cab writes at its end, or empty
    const Drive* drive = nullptr;
    const Profile* profile = nullptr;  // may be null
};

std::string cabInfoJson(const CabInfo& info);
std::string cabViewJson(const CabView& view);

// {"error": TEXT}, the answer to a refused command.
std::string cabErrorJson(std::string_view text);

// The command a posted body asks for. Throws std::invalid_argument naming what is wrong with it; a body with a
// valid "seq" gives a Refused command of that number instead, which keeps its place in the page's order.
CabCommand parseCabCommand(std::string_view body);

}  // namespace atshost
