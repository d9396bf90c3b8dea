// "Log.txt" in the game folder.
#include <string>

#include "platform/files.h"

namespace {

bool logOn = false;

}  // namespace

void EnableLog(bool on) { logOn = on; }

void WriteLog(const std::string& sjisLine) {
  if (!logOn) return;
  // The bytes go out as given (Shift-JIS), appended at once so that a crash keeps them.
  AppendToGameFile("Log.txt", sjisLine.data(), sjisLine.size());
}
