// Fuzz target of Ats: its entry unit built in, driven through the routines it exports (the two optional ones too).
#include "vantel/Ats.cpp"

#include "fuzz/in_process.hpp"
#include "fuzz/rules.hpp"

ATSFUZZ_TARGET(vantel::AtsCore, "", atsfuzz::atsRules);
