// The files inlined into every report, built into atshost from host/report/: the charting library (uPlot, from the
// npm registry, pinned by host/report/package-lock.json) with its style sheet, and the report's own script and style.
#pragma once

namespace atshost {

struct ReportAssets {
    const char* chartScript;
    const char* chartStyle;
    const char* pageScript;
    const char* pageStyle;
};

const ReportAssets& reportAssets();

}  // namespace atshost
