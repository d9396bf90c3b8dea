/*
 * Holds the installed error sink, location source and exit handler as function pointers whose
 * defaults print to standard error, build the running event's location and call std::exit.
 * ReportError, FormatErrorLocation and ExitForError each call whichever handler is installed.
 * While testing recording is on, each report is also copied into a list that TakeReports hands out
 * and empties.
 */
#include "common/error_report.h"

#include <cstdio>
#include <cstdlib>

#include "common/format.h"
#include "common/sjis.h"

namespace {

// 処理地点:【マップEv %d コモンEv %d 行%d】  　※もし並列処理のｴﾗｰなら地点不明です
constexpr char kErrorLocationFormat[] =
    "\x8F\x88\x97\x9D\x92n\x93_:\x81y\x83}\x83" "b\x83vEv %d \x83R\x83\x82\x83\x93" "Ev %d \x8Ds%d\x81z  \x81@\x81\xA6"
    "\x82\xE0\x82\xB5\x95\xC0\x97\xF1\x8F\x88\x97\x9D\x82\xCC\xB4\xD7\xB0\x82\xC8\x82\xE7\x92n\x93_\x95s\x96\xBE\x82\xC5"
    "\x82\xB7";

void DefaultSink(const std::string& message, const std::string& location, const std::string& detail) {
  // Each of the three Shift-JIS lines is converted to UTF-8 on its own before printing; bytes that
  // do not convert pass through unchanged.
  std::fprintf(stderr, "tarv-player: error: %s | %s | %s\n", SjisToUtf8(message).c_str(), SjisToUtf8(location).c_str(),
               SjisToUtf8(detail).c_str());
}

std::string RunningEventLocation() {
  // The three globals are read at call time, so the line shows the command that an interpreter
  // published last.
  return FormatText(kErrorLocationFormat, CurrentMapEventId, CurrentCommonEventId, CurrentEventLine);
}

[[noreturn]] void DefaultExit(int exitCode) { std::exit(exitCode); }

ErrorSink g_sink = DefaultSink;
ErrorLocationSource g_location = RunningEventLocation;
ErrorExitHandler g_exit = DefaultExit;

bool recording = false;
std::vector<std::array<std::string, 3>> recorded;

}  // namespace

// A null argument restores the default, so the stored pointer is never null when it is called.
void SetErrorSink(ErrorSink sink) { g_sink = sink ? sink : DefaultSink; }
void SetErrorLocationSource(ErrorLocationSource source) { g_location = source ? source : RunningEventLocation; }
void SetErrorExitHandler(ErrorExitHandler handler) { g_exit = handler ? handler : DefaultExit; }

void ReportError(const std::string& message, const std::string& location, const std::string& detail) {
  // The copy is made before the sink runs, so it is kept even when the sink does not return.
  if (recording) recorded.push_back({message, location, detail});
  g_sink(message, location, detail);
}

std::string FormatErrorLocation() { return g_location(); }

void ExitForError(int exitCode) { g_exit(exitCode); }

namespace error_report_testing {

void SetRecording(bool on) {
  recording = on;
  // Turning recording off discards reports not yet taken.
  if (!on) recorded.clear();
}

std::vector<std::array<std::string, 3>> TakeReports() {
  std::vector<std::array<std::string, 3>> out;
  // Swapping leaves the recorded list empty, so each report is handed out once.
  out.swap(recorded);
  return out;
}

}  // namespace error_report_testing
