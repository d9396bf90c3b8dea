#pragma once
// Records what the data code reports and how it would end the process, for the life of the object.
#include <string>
#include <vector>

#include "common/error_report.h"

namespace datatest {

struct Report {
  std::string message, location, detail;
};

class ErrorRecorder {
 public:
  ErrorRecorder();
  ~ErrorRecorder();
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  std::vector<Report> reports;
  std::vector<int> exits;

  static ErrorRecorder* current;
};

// The location line the recorder installs.
inline constexpr char kTestLocation[] = "LOCATION";

}  // namespace datatest
