// Fuzz target of orsadagov: its entry unit built in, driven through the routines it exports.
#include "orsada/orsadagov.cpp"

#include "fuzz/in_process.hpp"
#include "fuzz/rules.hpp"

ATSFUZZ_TARGET(orsada::GovernorCore, "", atsfuzz::orsadagovRules);
