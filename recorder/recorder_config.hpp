// atsrecord.ini, the recorder's settings beside it:
//
//   plugin = Ats.dll        ; the protection plug-in to run, relative to this file
//   output = records        ; folder for the recorded scripts, relative to this file
//
// One `name = value` a line; `;` or `#` at the start of a line or after a space starts a comment; names in any
// letter case; a value may be written in double quotes.
#pragma once

#include <string>
#include <string_view>

namespace atsrecord {

struct RecorderConfig {
    std::string plugin;
    std::string output;
};

struct ConfigRead {
    RecorderConfig config;
    std::string error;  // "atsrecord.ini:LINE: what is wrong" or "atsrecord.ini: what is wrong"; empty when read
};

ConfigRead parseConfig(std::string_view text);

}  // namespace atsrecord
