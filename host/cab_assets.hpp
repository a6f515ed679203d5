// The files of the cab's page, built into atshost from host/cab/ (its markup, script and style) and from
// host/report/ (the charting library uPlot with its style sheet, pinned by host/report/package-lock.json, the same
// as the report's).
#pragma once

namespace atshost {

struct CabAssets {
    const char* chartScript;
    const char* chartStyle;
    const char* pageBody;
    const char* pageScript;
    const char* pageStyle;
};

const CabAssets& cabAssets();

}  // namespace atshost
