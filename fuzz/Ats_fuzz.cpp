// Fuzz target of Ats: its entry unit built in, driven through the routines it exports (the two extra ones too).
#include "vantel/Ats.cpp"

#include "fuzz/in_process.hpp"
#include "fuzz/rules.hpp"

namespace {
const atsfuzz::Plugin plugin{ATSFUZZ_PLUGIN_API(), MasconKeyLoc, CabSelectSWChanged};
}

ATSFUZZ_TARGET(vantel::AtsCore, atsfuzz::atsRules, plugin);
