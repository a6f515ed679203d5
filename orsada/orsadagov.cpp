// Entry points of orsadagov: the Orsada core in its governor variant.
#include "orsada/orsada_core.hpp"

ATS_PLUGIN_ENTRY_POINTS(orsada::GovernorCore, );
