// The files inlined into the pages atshost makes, built into atshost: the charting library (uPlot, from the npm
// registry, pinned by host/output/report/package-lock.json) with its style sheet, and each page's own script and
// style (and, for the cab, its markup): the report's from host/output/report/, the cab's from host/cab/
// (host/cab/cab_assets.hpp).
#pragma once

namespace atshost {

struct ReportAssets {
    const char* chartScript;
    const char* chartStyle;
    const char* pageScript;
    const char* pageStyle;
    const char* pageBody;  // the report builds its body in its script: empty
};

const ReportAssets& reportAssets();

}  // namespace atshost
