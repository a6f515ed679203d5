// The files inlined into the pages atshost makes, built into atshost: the charting library (uPlot, from the npm
// registry, pinned by host/report/package-lock.json) with its style sheet, and each page's own script and style (and,
// for the cab, its markup): the report's from host/report/, the cab's from host/cab/.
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
// The cab's page (Linux builds only). It charts with the report's library: its chart fields are null.
const ReportAssets& cabAssets();

}  // namespace atshost
