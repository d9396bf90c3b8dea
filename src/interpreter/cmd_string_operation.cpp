// The string operation command: a text from the command, a string variable or a keyboard text entry,
// optionally cut to its first line or character, or replaced by a text file's contents or a folder
// listing, stored into a string variable; or a string variable written to a text file.
//
// Text files and listings are named by game paths relative to the game folder and resolved by the
// platform's path resolver, so they never reach outside it; the current directory is never changed.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "interpreter/command_messages.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/text_entry.h"

namespace {

constexpr int32_t kIndirectTarget = 0x10;
constexpr int32_t kEscapeCancels = 0x1000;

enum Source : int32_t { kLiteral = 0, kVariable = 1, kVariableOrIndirect = 2, kTextEntry = 3 };
enum Kind : int32_t {
  kSet = 0,
  kAppend = 1,
  kFirstLine = 2,
  kCutFirstLine = 3,
  kCutFirstCharacter = 4,
  kReadFile = 5,
  kWriteFile = 6,
  kListFolder = 7,
};

// A game path that Windows would refuse as a file name: control characters or any of < > : " | ? *
// (looked for on character boundaries, since "|" can be the second byte of a two-byte character).
bool HasForbiddenCharacters(const std::string& path) {
  for (size_t i = 0; i < path.size();) {
    const size_t length = SjisCharLength(path, i);
    if (length == 1) {
      const unsigned char c = static_cast<unsigned char>(path[i]);
      if (c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return true;
    }
    i += length;
  }
  return false;
}

// A text file read as Windows text mode reads it: each CR LF becomes LF, and the text ends at the first
// NUL byte or end-of-file mark (Ctrl-Z). False when the file cannot be opened.
bool ReadTextFile(const std::string& sjisPath, std::string* text) {
  if (sjisPath.empty() || HasForbiddenCharacters(sjisPath)) return false;
  const std::optional<std::vector<uint8_t>> bytes = ReadLooseGameFile(sjisPath);
  if (!bytes) return false;
  text->clear();
  text->reserve(bytes->size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    const char c = static_cast<char>((*bytes)[i]);
    if (c == '\0' || c == '\x1A') break;
    if (c == '\r' && i + 1 < bytes->size() && (*bytes)[i + 1] == '\n') continue;
    *text += c;
  }
  return true;
}

// Writes a text in Windows text mode (each LF as CR LF). The old file is replaced only once the new one is
// complete. False when the file cannot be written.
bool WriteTextFile(const std::string& sjisPath, const std::string& text) {
  if (HasForbiddenCharacters(sjisPath)) return false;
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return ReplaceFileContents(sjisPath, bytes.data(), bytes.size());
}

// The names in a folder below the game folder, one per line, sorted, without "." and "..". A folder that
// cannot be entered lists the game folder itself.
std::string ListFolderText(const std::string& sjisFolder) {
  std::string folder = sjisFolder;
  if (HasForbiddenCharacters(folder)) {
    folder.clear();
  } else {
    if (GetGameEntryKind(folder) != GameEntryKind::Folder) folder.clear();
  }
  const std::vector<std::string> names = ListFolder(folder.empty() ? std::string("*") : folder + "\\*");
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += names[i];
  }
  return joined;
}

// The text after the first line end ("\r\n" when the text holds one and crLf is set, else "\n"), or
// empty when there is none.
std::string AfterFirstLine(const std::string& text, bool crLf) {
  if (crLf) {
    const size_t pair = text.find("\r\n");
    if (pair != std::string::npos) return text.substr(pair + 2);
  }
  const size_t lf = text.find('\n');
  return lf == std::string::npos ? std::string() : text.substr(lf + 1);
}

}  // namespace

bool EventInterpreter::StringOperation() {
  const int32_t options = Arg(2);
  const int32_t source = options & 0xF;
  int32_t kind = (options >> 8) & 0xF;
  if (kind > kListFolder) kind = kSet;
  const int32_t target = (options & kIndirectTarget) ? GetValue(Arg(1)) : Arg(1);

  std::string stored = (kind == kAppend || kind == kWriteFile) ? GetString(target) : std::string();
  std::string text;
  int32_t sourceVariable = 0;  // the variable the text was read from (sources 1 and 2)
  switch (source) {
    case kLiteral:
      text = StringArg(0);
      break;
    case kVariable:
      sourceVariable = Arg(3);
      text = GetString(sourceVariable);
      break;
    case kVariableOrIndirect:
      sourceVariable = Arg(3);
      text = GetString(sourceVariable);
      if (text == kNoStringText) {
        sourceVariable = GetValue(Arg(3));
        text = GetString(sourceVariable);
      }
      break;
    case kTextEntry: {
      SetDefaultFontSize(MainInterpreter.messageFontSize * DrawScale);
      const int handle = CreateTextEntry(GetValue(Arg(3)), (options & kEscapeCancels) ? 1 : 0, 0, 0);
      MainInterpreter.textEntryHandle = handle;
      ActivateTextEntry(handle);
      MainInterpreter.textEntryVariable = RebaseStringId(target);
      MainInterpreter.textEntryText = stored;
      stored.clear();
      break;
    }
    default:
      break;
  }
  const bool fromVariable = source == kVariable || source == kVariableOrIndirect;

  switch (kind) {
    case kFirstLine:
    case kCutFirstLine:
      if (kind == kCutFirstLine && fromVariable) SetString(sourceVariable, AfterFirstLine(text, source == kVariable));
      text = text.substr(0, text.find('\n'));
      break;
    case kCutFirstCharacter: {
      const size_t first = !text.empty() && ClassifySjisByte(text, 0) == SjisByteKind::Lead ? 2 : 1;
      const size_t length = std::min(first, text.size());
      if (fromVariable) SetString(sourceVariable, text.substr(length));
      text.resize(length);
      break;
    }
    case kReadFile: {
      std::string contents;
      text = ReadTextFile(text, &contents) ? std::move(contents) : std::string(kNoFileText);
      break;
    }
    case kWriteFile:
      if (text.empty()) {
        if (TestPlayFlag) ReportError(kStrOpEmptyFileName, FormatErrorLocation(), std::string());
        return true;
      }
      if (!WriteTextFile(text, stored)) ReportError(kStrOpCannotWrite, text, std::string());
      return true;
    case kListFolder:
      text = ListFolderText(text);
      break;
    default:
      break;
  }

  SetString(target, stored + ExpandMessageText(text, eventId, commonEventId, originMapId, false));
  return true;
}
