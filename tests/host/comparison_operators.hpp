// The comparison operators of expect and hold lines, with whether `actual OP value` holds with the actual value below,
// at and above the expected one.
#pragma once

namespace atstest {

struct Operator {
    const char* text;
    bool below;
    bool at;
    bool above;
};
inline constexpr Operator operators[] = {
    {"=", false, true, false},  {"!=", true, false, true}, {"<", true, false, false},
    {"<=", true, true, false},  {">", false, false, true}, {">=", false, true, true},
};

}  // namespace atstest
