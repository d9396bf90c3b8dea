// "Log.txt" in the game folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/window.h"

namespace {

bool logOn = false;

std::filesystem::path LogPath() {
  std::filesystem::path folder = GetGameRoot();
  if (folder.empty()) {
    std::error_code error;
    folder = std::filesystem::current_path(error);
  }
  return std::filesystem::absolute(folder / "Log.txt");
}

}  // namespace

void EnableLog(bool on) { logOn = on; }

void WriteLog(const std::string& sjisLine) {
  if (!logOn) return;
  // The bytes go out as given (Shift-JIS), appended and flushed at once so that a crash keeps them.
  std::FILE* file = std::fopen(LogPath().c_str(), "ab");
  if (!file) return;
  std::fwrite(sjisLine.data(), 1, sjisLine.size(), file);
  std::fflush(file);
  std::fclose(file);
}
