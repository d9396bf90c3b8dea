#pragma once
// How every part of the player reports an error and ends the process.
//
// A report is three Shift-JIS lines: message, location, detail (any may be empty). It goes to the installed
// sink; until one is installed (and in programs that install none, such as the writers) reports go to
// standard error as one UTF-8 line starting with "tarv-player: error: ". The shell installs the on-screen
// reporter at start-up. Tests and fuzzers install their own sink, location source and exit handler.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The running map event, common event and line, published by each interpreter before it runs a command.
inline int32_t CurrentMapEventId = 0;
inline int32_t CurrentCommonEventId = 0;
inline int32_t CurrentEventLine = 0;

// Three lines: message, location, detail (Shift-JIS).
using ErrorSink = void (*)(const std::string& message, const std::string& location, const std::string& detail);
// The location line of the running event.
using ErrorLocationSource = std::string (*)();
// Ends the process with the given exit code. Tests and fuzzers install one that returns; the caller then
// refuses the data it was reading.
using ErrorExitHandler = void (*)(int exitCode);

// Installs the handlers; nullptr restores the default (standard error; the running event's location, from
// the values above; std::exit).
void SetErrorSink(ErrorSink sink);
void SetErrorLocationSource(ErrorLocationSource source);
void SetErrorExitHandler(ErrorExitHandler handler);

// Shows one error through the installed sink.
void ReportError(const std::string& message, const std::string& location, const std::string& detail);
// The usual second line: where in the game's events the error happened.
std::string FormatErrorLocation();
// Ends the process through the installed handler (returns only when a test handler does).
void ExitForError(int exitCode);

// Reports made since the last take, for tests (kept while recording is on, whatever the sink).
namespace error_report_testing {
void SetRecording(bool on);
std::vector<std::array<std::string, 3>> TakeReports();
}  // namespace error_report_testing
