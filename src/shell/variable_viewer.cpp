// The variable viewer of a test play: every variable, string and system value with its name, in columns,
// one screen at a time.
#include <algorithm>
#include <string>

#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/function_keys.h"
#include "shell/shell_messages.h"

namespace {

constexpr int32_t kVariableSets = 10;

// The horizontal page offset, kept between calls without reset.
int pageOffset = 0;

// Lays the lines out in columns and draws those that fall on the screen.
class ColumnWriter {
 public:
  ColumnWriter(int columnWidth, int bottom) : columnWidth_(columnWidth), bottom_(bottom) {}

  template <class... Args>
  void Line(const char* format, Args... args) {
    const int x = x_ - pageOffset;
    if (x < 640 && x + columnWidth_ > 0) DrawTextFormatted(x, y_, MakeColor(255, 255, 255), format, args...);
    lastColumn_ = x_;
    y_ += kRow;
    if (y_ >= bottom_) {
      x_ += columnWidth_;
      y_ = 0;
    }
  }

  int LastColumn() const { return lastColumn_; }

 private:
  static constexpr int kRow = 9;
  const int columnWidth_;
  const int bottom_;
  int x_ = 0;
  int y_ = 0;
  int lastColumn_ = 0;
};

// Draws one page at the current offset; returns where the last column starts.
int DrawPage(int columnWidth, int bottom) {
  SetBlendMode(1, 190);
  DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), true);
  SetBlendMode(0, 255);
  ColumnWriter out(columnWidth, bottom);
  const EventInterpreter& main = MainInterpreter.interpreter;
  out.Line(kViewerPositionFormat, main.eventId, main.commonEventId, main.line);
  out.Line("%s", kViewerVariablesHeading);
  // The normal set and the nine spare sets; the store grows a set only when it is written, and one not
  // written yet reads 0 everywhere.
  for (int32_t s = 0; s < kVariableSets; ++s) {
    const int32_t count = SystemDb.GetDataCount(kNormalVariableNamesType + s);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t value = Variables.GetInt(2000000 + s * 100000 + i);
      out.Line(kViewerVariableFormat, s, i, value,
               SystemDb.GetDataName(kNormalVariableNamesType + s, i).c_str());
    }
  }
  out.Line("%s", kViewerStringsHeading);
  for (int32_t i = 0, count = SystemDb.GetDataCount(kStringVariableNamesType); i < count; ++i) {
    out.Line(kViewerStringFormat, i, Variables.GetString(3000000 + i).c_str(),
             SystemDb.GetDataName(kStringVariableNamesType, i).c_str());
  }
  out.Line("%s", kViewerSystemHeading);
  for (int32_t i = 0, count = SystemDb.GetDataCount(kSystemVariableNamesType); i < count; ++i) {
    out.Line(kViewerSystemFormat, i, Variables.GetInt(9000000 + i),
             SystemDb.GetDataName(kSystemVariableNamesType, i).c_str());
  }
  out.Line("%s", kViewerSystemStringsHeading);
  for (int32_t i = 0, count = SystemDb.GetDataCount(kSystemStringNamesType); i < count; ++i) {
    out.Line(kViewerSystemStringFormat, i, Variables.GetString(9900000 + i).c_str(),
             SystemDb.GetDataName(kSystemStringNamesType, i).c_str());
  }
  return out.LastColumn();
}

}  // namespace

void ShowVariableViewer(int reset) {
  const bool small = TileSize == 16 && DrawScale == 1;
  const int columnWidth = small ? 160 : 220;
  const int pageStep = small ? 320 : 660;
  const int screen = 15 * TileSize * DrawScale;
  SetDefaultFontSize(9);
  if (reset) pageOffset = 0;
  for (;;) {
    const int lastColumn = DrawPage(columnWidth, screen - 8);
    PresentFrame();
    WaitForAnyKey();
    HoldKeysAfterWait();
    if (lastColumn - pageOffset < screen) break;
    pageOffset = std::min(lastColumn + 6 * TileSize * DrawScale, pageOffset + pageStep);
  }
  SetDefaultFontSize(MainInterpreter.messageFontSize);
}
