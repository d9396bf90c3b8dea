/*
 * Reads and writes the Game.ini settings file. Parsing removes every space, then finds the first
 * occurrence of each key anywhere in the text and reads the value after it: Start as a saturating
 * signed number, the flags as a single digit, and the proxy values up to the line end. ReadGameIni
 * sets defaults first, then copies the parsed values into its outputs and three globals. Writing
 * formats every setting, turns each LF into CR LF and replaces the whole file. GameIniWriter
 * remembers whether the last write failed, so a lasting failure is reported once.
 */
#include "shell/game_ini.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/format.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/services.h"
#include "shell/shell_messages.h"

namespace {

constexpr char kGameIniName[] = "Game.ini";

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A whole number as the C library reads it: blanks skipped, an optional sign, digits. Out-of-range values
// saturate.
int ReadCNumber(const std::string& text, size_t pos) {
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Stopping once past INT_MAX+1 keeps the int64 from overflowing on long digit runs. INT_MAX+1
    // itself must be allowed, so that "-2147483648" negates to exactly INT_MIN. Example: eleven 9s
    // stop after the tenth digit and saturate to INT_MAX.
    if (value > int64_t{std::numeric_limits<int>::max()} + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// The single character at pos read as a digit; anything else (or nothing) reads as 0.
int ReadDigit(const std::string& text, size_t pos) {
  // Only one character is read: "FrameSkip=12" gives 1.
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return text[pos] - '0';
  return 0;
}

// The text from pos to the next "\n" (or the end), minus its last character: the CR of the line end.
std::string ReadLineValue(const std::string& text, size_t pos) {
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  // A newline right at pos, or pos at the end of the text, gives an empty value instead of a
  // negative length.
  if (end <= pos) return std::string();
  return text.substr(pos, end - pos - 1);
}

std::string WithoutLineBreaks(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

GameIniValues ParseGameIniText(const std::string& fileBytes) {
  std::string text;
  text.reserve(fileBytes.size());
  for (char c : fileBytes) {
    // Spaces are removed before the key search, so "Start = 5" matches "Start=", and the proxy
    // values also lose any spaces.
    if (c != ' ') text.push_back(c);
  }
  GameIniValues values;
  auto after = [&text](const char* key) -> size_t {
    size_t at = text.find(key);
    return at == std::string::npos ? std::string::npos : at + std::char_traits<char>::length(key);
  };
  size_t pos;
  // Only the first occurrence of each key counts; a missing key keeps the GameIniValues default.
  if ((pos = after("Start=")) != std::string::npos) values.start = ReadCNumber(text, pos);
  if ((pos = after("SoftModeFlag=")) != std::string::npos) values.softMode = ReadDigit(text, pos);
  if ((pos = after("WindowModeFlag=")) != std::string::npos) values.windowMode = ReadDigit(text, pos);
  if ((pos = after("SEandBGM=")) != std::string::npos) values.seAndBgm = ReadDigit(text, pos);
  if ((pos = after("FrameSkip=")) != std::string::npos) values.frameSkip = ReadDigit(text, pos);
  if ((pos = after("Proxy=")) != std::string::npos) {
    values.hasProxy = true;
    values.proxy = ReadLineValue(text, pos);
  }
  if ((pos = after("ProxyPort=")) != std::string::npos) {
    values.hasProxyPort = true;
    values.proxyPort = ReadLineValue(text, pos);
  }
  if ((pos = after("ScreenShotFlag=")) != std::string::npos) {
    values.hasScreenShot = true;
    values.screenShot = ReadDigit(text, pos);
  }
  return values;
}

std::string FormatGameIniText(int start, int softMode, int windowMode, int seAndBgm, int frameSkip,
                              const std::string& proxy, const std::string& proxyPort, int screenShot) {
  const std::string cleanProxy = WithoutLineBreaks(proxy);
  const std::string cleanPort = WithoutLineBreaks(proxyPort);
  const std::string formatted = FormatText(kGameIniFormat, start, softMode, windowMode, seAndBgm, frameSkip,
                                          cleanProxy.c_str(), cleanPort.c_str(), screenShot);
  // The file is text: every line end is CR LF on disk.
  std::string bytes;
  bytes.reserve(formatted.size() + 8);
  for (char c : formatted) {
    // Example: "a\nb" becomes "a\r\nb".
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

int ReadGameIni(int& start, int& softMode, const void*, int& windowMode, int& seAndBgm, int& frameSkip) {
  start = 0;
  softMode = 0;
  seAndBgm = 3;
  windowMode = 1;
  frameSkip = 0;
  const auto file = ReadLooseGameFile(kGameIniName);
  if (!file) {
    // A missing or unreadable file is signalled by start -1 and a return of -1, with the other
    // outputs left at their defaults.
    start = -1;
    return -1;
  }
  const GameIniValues values = ParseGameIniText(std::string(file->begin(), file->end()));
  start = values.start;
  softMode = values.softMode;
  windowMode = values.windowMode;
  seAndBgm = values.seAndBgm;
  frameSkip = values.frameSkip;
  // The three globals change only when their key was present, so absent keys keep the values
  // already held.
  if (values.hasProxy) ProxySetting = values.proxy;
  if (values.hasProxyPort) ProxyPortSetting = values.proxyPort;
  if (values.hasScreenShot) ScreenShotSetting = values.screenShot;
  return 1;
}

bool WriteGameIni(int start, int softMode, int frameSkip) {
  const std::string bytes = FormatGameIniText(start, softMode, WindowModeSetting, SEandBGMSetting, frameSkip,
                                              ProxySetting, ProxyPortSetting, ScreenShotSetting);
  return ReplaceFileContents(kGameIniName, bytes.data(), bytes.size());
}

bool GameIniWriter::Write(int start, int softMode, int frameSkip) {
  const bool written = WriteGameIni(start, softMode, frameSkip);
  // Said on standard error and in a test play's log, never in a dialog: the last rewrite comes at quit.
  if (!written && !failing_) SayLine(kGameIniNotWritten, "error: ");
  failing_ = !written;
  return written;
}
