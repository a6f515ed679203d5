// Fuzz target of orsadafirst: its entry unit built in, driven through the routines it exports (atsLoad, ...; the
// library exports them under the host's plain names).
#include "orsada/orsadafirst.cpp"

#include "fuzz/in_process.hpp"
#include "fuzz/rules.hpp"

ATSFUZZ_TARGET(orsada::FirstCore, "ats", atsfuzz::orsadafirstRules);
