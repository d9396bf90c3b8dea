/*
 * Creates and caches the fonts and loads the icons the text box draws. SetupFonts reads the face
 * names from settings strings 3 onward, putting the default face in empty ones, and gives
 * installed faces character set -1. Cell 14 chooses font types 0 and 1 or 2 and 3, and SetupFonts
 * also prepares face 0 and common glyphs at the message size. It has to run before GetFont for
 * those types and sets to apply. GetFont keeps one handle per face, edge and size, creates them on
 * demand, and clears every table once the created count passes a limit. LoadIcons replaces the
 * icon handles and sizes from the numbered icon pictures.
 */
#include "graphics/text_resources.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/text_box.h"
#include "graphics/text_messages.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// The number atoi reads from three characters: blanks, a sign, digits; 0 when there are none.
int ReadIconNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Only three characters come in, so the result lies within 0..999, or -99..99 with a sign.
  int value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

// Half-width letters, digits and signs, hiragana, katakana and the most common punctuation, in Shift-JIS.
const std::string& CommonCharacters() {
  // Built on the first call and then shared by every later call.
  static const std::string text = [] {
    std::string t;
    for (int c = 0x20; c <= 0x7E; ++c) t += static_cast<char>(c);
    auto add = [&t](int code) {
      t += static_cast<char>(code >> 8);
      t += static_cast<char>(code & 0xFF);
    };
    for (int code = 0x829F; code <= 0x82F1; ++code) add(code);  // hiragana
    for (int code = 0x8340; code <= 0x8396; ++code) {
      // 0x7F is never a Shift-JIS trail byte, so 0x837F is skipped inside the katakana range.
      if (code != 0x837F) add(code);  // katakana
    }
    // The ideographic space, comma and full stop, middle dot, question and exclamation marks, the long
    // vowel mark, the ellipsis and the corner brackets.
    for (int code : {0x8140, 0x8141, 0x8142, 0x8145, 0x8148, 0x8149, 0x815B, 0x8163, 0x8175, 0x8176}) add(code);
    return t;
  }();
  return text;
}

// A negative or out-of-range n reads 0, which DrawIcon treats as no icon.
int ListedAt(const std::vector<int>& list, int n) {
  return n >= 0 && static_cast<size_t>(n) < list.size() ? list[static_cast<size_t>(n)] : 0;
}

}  // namespace

void TextResourceSet::SetupFonts() {
  // Face i takes settings string 3 + i.
  faceNames.assign(kFaceCount, std::string());
  for (int i = 0; i < kFaceCount; ++i) {
    const size_t index = static_cast<size_t>(3 + i);
    if (index < GameSettings.strings.size()) faceNames[static_cast<size_t>(i)] = GameSettings.strings[index];
    if (faceNames[static_cast<size_t>(i)].empty()) faceNames[static_cast<size_t>(i)] = kDefaultFontFace;
  }
  charSets.fill(0);
  // Empties the handle tables so fonts made with earlier settings are not reused.
  ResetFonts();
  const bool smoothingOff = GameSettings.cells.size() > 14 && GameSettings.cells[14] != 0;
  plainFontType = smoothingOff ? 0 : 2;
  edgedFontType = smoothingOff ? 1 : 3;
  // The first call only asks for the count; the second fills the names.
  const int count = ListInstalledFonts(nullptr, 0, 1);
  std::vector<std::string> installed;
  if (count > 0) ListInstalledFonts(&installed, count, 1);
  for (int i = 0; i < kFaceCount; ++i) {
    if (std::find(installed.begin(), installed.end(), faceNames[static_cast<size_t>(i)]) != installed.end())
      charSets[static_cast<size_t>(i)] = -1;
  }
  // The font library starts and the first face is read now rather than in the frame of the first text,
  // and the glyphs most texts begin with are made for the messages' font.
  PrepareFontFace(faceNames[0], 0, plainFontType);
  const int32_t messageSize = TextBox::ClampFontSize(SystemState::DefaultMessageFontSize());
  PrepareGlyphs(faceNames[0], SaturateToInt(int64_t{messageSize} * DrawScale), TextBox::FontThickness(), plainFontType,
                CommonCharacters());
}

int TextResourceSet::GetFont(int face, int size, int thickness, int edge) {
  // Callers keep to these ranges; anything else is pulled in rather than indexed.
  face = std::clamp(face, 0, kFaceCount - 1);
  size = std::clamp(size, 0, kFontSizes - 1);
  edge = edge != 0 ? 1 : 0;
  if (faceNames.size() < static_cast<size_t>(kFaceCount)) faceNames.resize(kFaceCount, kDefaultFontFace);
  // Face 0 is made the platform's default face on every call.
  SetDefaultFontFace(faceNames[0], -1);
  // After more than kMaxCreatedFonts creations, all handles are dropped and made again on demand.
  if (createdFontCount > kMaxCreatedFonts) ResetFonts();
  std::vector<int>& table = fontTables[static_cast<size_t>(face)][static_cast<size_t>(edge)];
  if (table.size() < static_cast<size_t>(kFontSizes)) table.resize(kFontSizes, 0);
  // entry refers into the table, so the handle created below is cached in place; 0 marks a slot
  // not yet made.
  int& entry = table[static_cast<size_t>(size)];
  if (entry != 0) return entry;
  const int type = edge ? edgedFontType : plainFontType;
  std::string& name = faceNames[static_cast<size_t>(face)];
  entry = CreateFontToHandle(name, size, thickness, type, charSets[static_cast<size_t>(face)], -1, 0, -1, -1);
  ++createdFontCount;
  // A face that cannot be created is reported, then renamed to the default face, so later sizes of
  // it use the default without a new report. The retry uses character set -1.
  if (entry == -1) {
    ReportError(name, kFontMissingText, std::string());
    name = kDefaultFontFace;
    entry = CreateFontToHandle(name, size, thickness, type, -1, -1, 0, -1, -1);
  }
  return entry;
}

void TextResourceSet::ResetFonts() {
  ReinitializeFonts();
  createdFontCount = 0;
  for (auto& pair : fontTables)
    for (std::vector<int>& table : pair) table.assign(kFontSizes, 0);
}

void TextResourceSet::LoadIcons() {
  // Handles of 0 and below are empty slots.
  for (int handle : iconHandles)
    if (handle > 0) DeleteImage(handle, 0);
  iconHandles.clear();
  // The size lists stay at kIconSlots while the handle list grows to the largest number, so an
  // icon numbered past the slots gets a handle but reads size 0.
  iconWidths.assign(kIconSlots, 0);
  iconHeights.assign(kIconSlots, 0);

  struct Found {
    std::string path;
    int number;
  };
  std::vector<Found> found;
  for (const std::string& name : ListFolder(DataFolder + "BasicData\\icon???.png", false)) {
    // The three characters after the first four of the name give the number, so icon012.png gives
    // 12; names of four characters or fewer give 0.
    const int number = ReadIconNumber(name.size() > 4 ? name.substr(4, 3) : std::string());
    found.push_back({"BasicData\\" + name, number});
  }
  for (const Found& icon : found) {
    if (icon.number < 0) continue;
    const int handle = LoadGraphicSP(icon.path, 1, 1, nullptr, 1);
    // A picture that fails to load leaves its slot at 0.
    if (handle == -1) continue;
    const size_t n = static_cast<size_t>(icon.number);
    if (iconHandles.size() < n + 1) iconHandles.resize(n + 1, 0);
    iconHandles[n] = handle;
    int width = 0, height = 0;
    GetImageSize(handle, &width, &height);
    if (n < iconWidths.size()) {
      iconWidths[n] = width;
      iconHeights[n] = height;
    }
  }
}

int TextResourceSet::IconHandle(int n) const { return ListedAt(iconHandles, n); }
int TextResourceSet::IconWidth(int n) const { return ListedAt(iconWidths, n); }
int TextResourceSet::IconHeight(int n) const { return ListedAt(iconHeights, n); }
