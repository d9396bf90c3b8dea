#include "scenario/scenario_lines.h"

#include <cstdint>

#include "common/checked_math.h"
#include "common/sjis.h"

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string> SplitScenarioLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = pos;
    size_t limit = pos + kScenarioLineBytes;
    while (end < bytes.size() && bytes[end] != '\n' && end < limit) end += SjisCharLength(bytes, end);
    if (end > limit) end -= 2;  // a two-byte character straddles the limit: it starts the next piece
    // A line of exactly the limit keeps its CR LF as its line end.
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    if (end < bytes.size() && bytes[end] == '\n') {
      size_t stop = end;
      if (stop > pos && bytes[stop - 1] == '\r') --stop;
      lines.emplace_back(bytes.substr(pos, stop - pos));
      pos = end + 1;
    } else {
      lines.emplace_back(bytes.substr(pos, end - pos));
      pos = end;
    }
  }
  return lines;
}

ScenarioTokens TokenizeScenarioLine(std::string_view line) {
  // Spaces go first; then each comma becomes a separator, and a comma that opens the line or follows
  // another comma stands for an empty field.
  std::string spread;
  spread.reserve(line.size() * 2);
  bool fieldStart = true;
  for (char c : line) {
    if (c == ' ') continue;
    if (c == ',') {
      if (fieldStart) spread += "<>";
      spread.push_back(' ');
      fieldStart = true;
      continue;
    }
    spread.push_back(c);
    fieldStart = false;
  }
  ScenarioTokens tokens;
  size_t count = 0;
  size_t i = 0;
  while (i < spread.size() && count < tokens.size()) {
    while (i < spread.size() && IsWhite(spread[i])) ++i;
    size_t start = i;
    while (i < spread.size() && !IsWhite(spread[i])) ++i;
    if (i > start) tokens[count++] = spread.substr(start, i - start);
  }
  return tokens;
}

std::vector<std::string> SplitScenarioWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWhite(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsWhite(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

int32_t ScenarioAtoi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWhite(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    if (value > (int64_t{1} << 32)) value = int64_t{1} << 32;  // far past the int range; stays there
  }
  return SaturateToInt(negative ? -value : value);
}
