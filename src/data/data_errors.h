#pragma once
// How the game-data code reports errors and ends the process.
//
// The data readers report through the on-screen error reporter, which lives in the shell. To keep this
// library free of the shell, the shell installs its reporter and its error-location line here at start-up.
// Until then reports go to standard error. Tests install recorders.
#include <string>

// Three lines: message, location, detail (Shift-JIS).
using DataErrorSink = void (*)(const std::string& message, const std::string& location, const std::string& detail);
// The location line of the running event (the shell's FormatErrorLocation).
using DataErrorLocationSource = std::string (*)();
// Ends the process with the given exit code. Tests and fuzzers install one that returns; the caller then
// refuses the data it was reading.
using DataExitHandler = void (*)(int exitCode);

// Installs the handlers; nullptr restores the default (standard error; an empty location; std::exit).
void SetDataErrorSink(DataErrorSink sink);
void SetDataErrorLocationSource(DataErrorLocationSource source);
void SetDataExitHandler(DataExitHandler handler);

// Shows one error through the installed sink.
void ReportDataError(const std::string& message, const std::string& location, const std::string& detail);
// The current error-location line.
std::string DataErrorLocation();
// Ends the process through the installed handler (returns only when a test handler does).
void ExitForDataError(int exitCode);
