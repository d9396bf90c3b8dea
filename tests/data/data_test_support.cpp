/*
 * Routes error reports, the location line and exit requests to whichever ErrorRecorder is alive.
 * The constructor points `current` at itself and installs three hooks that append to it. The
 * destructor clears both the pointer and the hooks, so later reports go nowhere.
 */
#include "data_test_support.h"

namespace datatest {

ErrorRecorder* ErrorRecorder::current = nullptr;

namespace {
void Sink(const std::string& m, const std::string& l, const std::string& d) {
  if (ErrorRecorder::current) ErrorRecorder::current->reports.push_back({m, l, d});
}
std::string Location() { return kTestLocation; }
void Exit(int code) {
  if (ErrorRecorder::current) ErrorRecorder::current->exits.push_back(code);
}
}  // namespace

ErrorRecorder::ErrorRecorder() {
  current = this;
  SetErrorSink(Sink);
  SetErrorLocationSource(Location);
  SetErrorExitHandler(Exit);
}

ErrorRecorder::~ErrorRecorder() {
  current = nullptr;
  SetErrorSink(nullptr);
  SetErrorLocationSource(nullptr);
  SetErrorExitHandler(nullptr);
}

}  // namespace datatest
