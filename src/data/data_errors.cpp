/*
 * Keeps three replaceable function pointers: the error sink, the location source and the exit
 * handler. They start at defaults that print to standard error, give an empty location and call
 * std::exit. Each Set function swaps one pointer, and a null argument puts the default back, so
 * the forwarding functions never call through null. FormatDataText gives variadic callers a front
 * end to FormatTextV.
 */
#include "data/data_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/format.h"
#include "common/sjis.h"
#include "data/data_messages.h"

namespace {

void DefaultSink(const std::string& message, const std::string& location, const std::string& detail) {
  // Each of the three parts is converted from Shift-JIS to UTF-8 on its own, so the terminal shows
  // readable text.
  std::fprintf(stderr, "tarv-player: error: %s | %s | %s\n", SjisToUtf8(message).c_str(), SjisToUtf8(location).c_str(),
               SjisToUtf8(detail).c_str());
}

std::string DefaultLocation() { return std::string(); }

[[noreturn]] void DefaultExit(int exitCode) { std::exit(exitCode); }

DataErrorSink g_sink = DefaultSink;
DataErrorLocationSource g_location = DefaultLocation;
DataExitHandler g_exit = DefaultExit;

}  // namespace

void SetDataErrorSink(DataErrorSink sink) { g_sink = sink ? sink : DefaultSink; }
void SetDataErrorLocationSource(DataErrorLocationSource source) { g_location = source ? source : DefaultLocation; }
void SetDataExitHandler(DataExitHandler handler) { g_exit = handler ? handler : DefaultExit; }

void ReportDataError(const std::string& message, const std::string& location, const std::string& detail) {
  g_sink(message, location, detail);
}

std::string DataErrorLocation() { return g_location(); }

void ExitForDataError(int exitCode) { g_exit(exitCode); }

// The argument list is started and ended around the single FormatTextV call and is not touched
// after va_end.
std::string FormatDataText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}
