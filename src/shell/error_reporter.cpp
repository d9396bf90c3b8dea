/*
 * Reports an error to the player: a headless run first writes message, location and detail as one
 * UTF-8 line on standard error, then every run draws the three texts centred on a translucent
 * band, presents the frame and blocks until a key is pressed. The font is set to half a scaled
 * tile while drawing and is set back to the interpreter's message font size afterwards.
 */
#include "shell/error_reporter.h"

#include <cstdio>

#include "common/sjis.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/report_band.h"

namespace {

// CR and LF become spaces, so no part can split the single line written to standard error.
std::string OneLine(const std::string& sjis) {
  std::string utf8 = SjisToUtf8(sjis);
  for (char& c : utf8) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return utf8;
}

}  // namespace

void ShowErrorOnScreen(const std::string& message, const std::string& location, const std::string& detail) {
  if (IsHeadless()) {
    const std::string line =
        "tarv-player: error: " + OneLine(message) + " | " + OneLine(location) + " | " + OneLine(detail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  ShowBandOnScreen(MakeColor(90, 0, 0), message, location, detail);
}

void ShowBandOnScreen(uint32_t bandColor, const std::string& message, const std::string& location,
                      const std::string& detail) {
  const int t = TileSize;
  const int s = DrawScale;
  SetDefaultFontSize(t * s / 2);
  const std::string* lines[3] = {&message, &location, &detail};
  int widths[3];
  for (int i = 0; i < 3; ++i) widths[i] = GetTextWidth(lines[i]->data(), static_cast<int>(lines[i]->size()), 0);

  SetBlendMode(1, 180);
  DrawRectangle(0, 6 * t * s, 20 * t * s, 9 * t * s, bandColor, true);
  SetBlendMode(0, 255);

  int offset = 0;
  if (t == 16 && s == 1) offset = -10;
  if (t == 16 && s == 2) offset = -20;
  const int centre = 10 * t * s;
  // With TileSize 32 and DrawScale 1 the three rows are 224, 246 and 268, centred on x 320.
  const int ys[3] = {7 * t * s + offset, static_cast<int>(t * 7.7) * s + offset,
                     static_cast<int>(t * 8.4) * s + offset};
  for (int i = 0; i < 3; ++i) DrawTextAt(centre - widths[i] / 2, ys[i], *lines[i], MakeColor(255, 255, 255), 0);

  PresentFrame();
  WaitForAnyKey();
  HoldKeysAfterWait();
  SetDefaultFontSize(MainInterpreter.messageFontSize);
}
