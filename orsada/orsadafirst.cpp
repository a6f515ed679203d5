// Entry points of orsadafirst: the first-generation Orsada core behind routines named atsLoad, atsElapse, ...
// orsadafirst.def exports each of them under the host's plain name and, in the 32-bit DLL, a second time under its
// decorated name.
#include "orsada/first_core.hpp"

ATS_PLUGIN_ENTRY_POINTS(orsada::FirstCore, ats);
