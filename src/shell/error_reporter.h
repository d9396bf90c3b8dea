#pragma once
// The on-screen error report: three centred white lines in a dark red translucent band across the middle
// of the current screen, shown at once; then it waits for a key. Headless runs also write the report to
// standard error as one UTF-8 line starting with "tarv-player: error: ".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The running map event, common event and line, published by each interpreter before it runs a command.
inline int32_t CurrentMapEventId = 0;
inline int32_t CurrentCommonEventId = 0;
inline int32_t CurrentEventLine = 0;

// Message, location and detail line (Shift-JIS); any may be empty.
void ReportError(std::string message, std::string location, std::string detail);
// The usual second line: where in the game's events the error happened.
std::string FormatErrorLocation();

// Reports shown since the last take, for tests (kept while recording is on).
namespace error_report_testing {
void SetRecording(bool on);
std::vector<std::array<std::string, 3>> TakeReports();
}  // namespace error_report_testing
