#pragma once
// The on-screen error report, the sink start-up installs for every report (common/error_report.h): three
// centred white lines in a dark red translucent band across the middle of the current screen, shown at
// once; then it waits for a key. Headless runs also write the report to standard error as one UTF-8 line
// starting with "tarv-player: error: ".
#include <string>

void ShowErrorOnScreen(const std::string& message, const std::string& location, const std::string& detail);
