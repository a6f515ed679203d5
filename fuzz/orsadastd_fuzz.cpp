// Fuzz target of orsadastd: its entry unit built in, driven through the routines it exports.
#include "orsada/orsadastd.cpp"

#include "fuzz/in_process.hpp"
#include "fuzz/rules.hpp"

ATSFUZZ_TARGET(orsada::StandardCore, "", atsfuzz::orsadastdRules);
