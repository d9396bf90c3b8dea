// The status line in the window title, the replay clock and the debug overlay.
#include <algorithm>
#include <string>

#include "common/format.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "shell/function_keys.h"
#include "shell/shell_messages.h"
#include "sound/sound_manager.h"

namespace {

// Counts drawn frames per wall-clock second, and remembers the last status mode, between calls of
// UpdateStatusDisplay.
struct StatusCounters {
  bool started = false;
  int32_t drawnThisSecond = 0;
  int64_t secondStart = 0;
  // Frames counted in the last finished second. It is shown in the title and copied to
  // MainInterpreter.drawnFramesPerSecond.
  int32_t drawnRate = 0;
  // The mode shown by the last call; -1 before the first, so that the first call counts as a change.
  int32_t lastMode = -1;
  // Drawn frames counted without end: the status texts change every third or fifth of them.
  uint32_t calls = 0;
};

// One set of counters for the process. ResetStatusLine replaces it with defaults, so the next call
// starts a new second and, in mode 0, sets the title again.
StatusCounters counters;

const uint32_t kWhite = MakeColor(255, 255, 255);

// The overlay's list of loaded files and pictures, 16 pixels a line.
void DrawDebugOverlay() {
  constexpr int kLine = 16;
  const uint32_t heading = MakeColor(255, 120, 120);
  SetBlendMode(0, 255);
  SetDefaultFontType(3);
  DrawTextFormatted(0, 0, kWhite, kOverlayHeaderFormat, static_cast<int>(Pictures.slots.size()),
                    static_cast<int>(PictureFileNames.size()), Sounds.CountLoadedSounds());
  int y = 32;
  DrawTextFormatted(0, y, heading, "%s", kOverlayPictureFiles);
  // y grows before each draw, so every name sits one line below the previous text.
  for (const std::string& name : PictureFileNames) DrawTextFormatted(0, y += kLine, kWhite, "%s", name.c_str());
  DrawTextFormatted(0, y += kLine, heading, "%s", kOverlaySounds);
  // The sound cache has three channels. The names of channel c come from SystemDb table c + 1,
  // looked up by each cache entry's key.
  for (int channel = 0; channel < 3; ++channel) {
    for (const auto& entry : Sounds.handleCache[channel]) {
      const std::string name = SystemDb.GetString(channel + 1, entry.first, 0);
      DrawTextFormatted(0, y += kLine, kWhite, "%s", name.c_str());
    }
  }
  // The sprite names start again at the top, in a second column at x 320.
  y = 32;
  DrawTextFormatted(320, y, heading, "%s", kOverlaySprites);
  for (const auto& entry : GraphicIndexByName.Entries())
    DrawTextFormatted(320, y += kLine, kWhite, "%s", entry.first.c_str());
  // Picture numbers form a grid from y 240, eight to a row and 80 pixels apart: slot index 9 lands
  // at x 80, y 256.
  for (size_t i = 0; i < Pictures.slots.size(); ++i) {
    const int x = static_cast<int>(i % 8) * 80;
    const int row = static_cast<int>(i / 8) * kLine;
    DrawTextFormatted(x, 240 + row, kWhite, kOverlayPictureNumberFormat, Pictures.slots[i].number);
  }
}

}  // namespace

std::string FormatGameTitleStatus(const std::string& gameTitle) {
  return FormatText(kGameTitleStatusFormat, gameTitle.c_str());
}

std::string FormatPlayStatus(int drawnRate, int internalRate, int level) {
  return FormatText(kPlayStatusFormat, drawnRate, internalRate, level);
}

std::string FormatTestPlayStatus(int drawnRate, int level, int internalRate, int images, int mouseX, int mouseY,
                                 const std::string& eventTime) {
  return FormatText(kTestPlayStatusFormat, drawnRate, level, internalRate, images, mouseX, mouseY, eventTime.c_str());
}

// Appends to the number a bar whose marks thin out: a short mark for each of 0-9 ms, a middle mark
// at 12, 15, 18, 21 and 24, then a long mark every fifth ms from 30. The written check stops it at
// 22 marks (reached at 60). For example, 14 gives "14", ten short marks and one middle mark; 0 or
// less gives the number alone.
std::string FormatEventTimeBar(int32_t milliseconds) {
  std::string text = std::to_string(milliseconds);
  int written = 0;
  for (int32_t k = 0; k < milliseconds && written <= 21; ++k) {
    if (k < 10) {
      text += kBarShort;
    } else if (k <= 25) {
      if (k % 3 != 0) continue;
      text += kBarMiddle;
    } else {
      if (k % 5 != 0) continue;
      text += kBarLong;
    }
    ++written;
  }
  return text;
}

std::string FormatReplayClock(int32_t frames) {
  // At 60 frames a second, 216000 frames make an hour, 3600 a minute and 60 a second. For example,
  // 225000 frames gives 1, 2 and 30.
  return FormatText(kReplayClockFormat, frames / 216000, (frames % 216000) / 3600, (frames % 3600) / 60);
}

// Runs once per call from the frame link. It updates the drawn-frame rate, draws the replay clock
// and the overlay, and refreshes the window title at a pace set by the status mode.
void UpdateStatusDisplay(float /*rate*/) {
  const int64_t now = GetClockMilliseconds();
  if (!counters.started) {
    counters.started = true;
    counters.secondStart = now;
  }
  counters.drawnThisSecond += 1;
  // More than 999 ms since secondStart closes the second. A longer gap still counts as a single
  // second.
  if (now - counters.secondStart > 999) {
    counters.drawnRate = counters.drawnThisSecond;
    counters.drawnThisSecond = 0;
    counters.secondStart = now;
  }

  if (ReplayPlaying) {
    DrawTextFormatted(530, 460, MakeColor(235, 235, 255), "%s",
                      FormatReplayClock(CurrentReplay.frameCounter).c_str());
  }

  int mouseX = 0;
  int mouseY = 0;
  GetMousePosition(&mouseX, &mouseY);

  const int32_t mode = GameState.statusMode;
  const uint32_t call = counters.calls++;
  if (mode == 0) {
    // In mode 0 the title is set only when the mode has just become 0. lastMode starts at -1, so
    // the first call also sets it.
    if (counters.lastMode != 0) SetWindowTitle(FormatGameTitleStatus(GameSettings.title()));
  } else if (TestPlayFlag) {
    // Test play refreshes every third call. Mouse positions are scaled to the tile size: with
    // 16-pixel tiles, x 320 shows as 160.
    if (call % 3 == 0) {
      const int32_t longest = *std::max_element(GameState.frameTimes.begin(), GameState.frameTimes.end());
      SetWindowTitle(FormatTestPlayStatus(counters.drawnRate, HandleFunctionKeys(1), MeasureFrameRate(0),
                                          CountImages(), mouseX * TileSize / 32, mouseY * TileSize / 32,
                                          FormatEventTimeBar(longest)));
    }
  } else if (call % 5 == 0) {
    SetWindowTitle(FormatPlayStatus(counters.drawnRate, MeasureFrameRate(0), HandleFunctionKeys(1)));
  }

  // The overlay is drawn only in a test play, and only while F8 is held.
  if (TestPlayFlag && Input.f8Held) DrawDebugOverlay();

  MainInterpreter.drawnFramesPerSecond = counters.drawnRate;
  counters.lastMode = mode;
}

void ResetStatusLine() { counters = StatusCounters{}; }

namespace function_keys_testing {

void ResetStatusDisplay() { ResetStatusLine(); }

}  // namespace function_keys_testing
