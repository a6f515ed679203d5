// Entry points of orsadastd: the Orsada core in its standard variant.
#include "orsada/orsada_core.hpp"

ATS_PLUGIN_ENTRY_POINTS(orsada::StandardCore, );
