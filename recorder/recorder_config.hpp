// atsrecord.ini, the recorder's settings beside it:
//
//   plugin = Ats.dll        ; the protection plug-in to run, relative to this file
//   output = records        ; folder for the recorded scripts, relative to this file
//
// One `name = value` a line; `;` or `#` at the start of a line or after a space starts a comment; names in any
// letter case; a value may be written in double quotes. The file is UTF-8 (with or without a byte-order mark), or
// UTF-16 with its byte-order mark (a Windows editor's "Unicode"), or on Windows the system's code page.
#pragma once

#include <string>
#include <string_view>

namespace atsrecord {

struct RecorderConfig {
    std::string plugin;
    std::string output;
};

struct ConfigRead {
    // The plug-in is named when one plugin line gives it a value, whatever else is wrong: the recorder then runs it
    // and records nothing when `error` says why.
    RecorderConfig config;
    std::string error;  // the first fault, "atsrecord.ini:LINE: what is wrong" or "atsrecord.ini: what"; empty when read
};

// The file's text as UTF-8 (a UTF-8 or UTF-16 byte-order mark taken off), or an error naming its encoding.
struct ConfigText {
    std::string text;
    std::string error;
};
ConfigText decodeConfig(std::string_view bytes);

ConfigRead parseConfig(std::string_view text);

}  // namespace atsrecord
