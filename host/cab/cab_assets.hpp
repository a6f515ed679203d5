// The cab's page, built into atshost from host/cab/: its script, style and markup. It charts with the report's
// library (reportAssets()), so its chart fields are null.
#pragma once

#include "host/output/report_assets.hpp"

namespace atshost {

const ReportAssets& cabAssets();

}  // namespace atshost
