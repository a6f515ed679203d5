// Entry points of Ats: the Vantel core, plus two routines that the host may call and that do nothing.
#include "vantel/ats_core.hpp"

ATS_PLUGIN_ENTRY_POINTS(vantel::AtsCore, );
ATS_IGNORING_ENTRY_POINT(MasconKeyLoc);
ATS_IGNORING_ENTRY_POINT(CabSelectSWChanged);
