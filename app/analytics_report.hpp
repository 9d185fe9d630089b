#pragma once
// `norvane-ar analytics [--data-dir DIR]`: what the maker's analyst reads
// from the stored analytics reports.
#include <iosfwd>
#include <string>

namespace norvane::app {

// Prints partner launches, buy presses per partner and model, and viewing
// time per model (count, total, median) from "<dataDir>/analytics.db".
// Returns 0, or 1 when there is no readable database (said on `out`).
int RunAnalyticsReport(const std::string& dataDir, std::ostream& out);

}  // namespace norvane::app
