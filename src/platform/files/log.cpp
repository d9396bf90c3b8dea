// "Log.txt" in the game folder.
#include <cstdio>
#include <string>

#include "common/sjis.h"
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

void SayLine(const std::string& sjisLine, const std::string& stderrTag) {
  const std::string utf8 = "tarv-player: " + stderrTag + SjisToUtf8(sjisLine) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
  WriteLog(sjisLine + "\n");
}
