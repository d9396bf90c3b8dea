#include "graphics/screen_effects.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/database.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_messages.h"
#include "graphics/pictures.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

int32_t ColourPercentToComponent(int32_t percent) {
  return SaturateToInt((static_cast<int64_t>(percent) - 100) * 255 / 100);
}

namespace {

// The system database type that names the transition graphics (content 0: the file name).
constexpr int32_t kTransitionGraphicType = 11;

// frames + 1 for the 16-bit tick fields: a negative length counts as -1 (the effect takes its final state
// in the next update), a length beyond the field is cut.
int16_t EffectTicks(int32_t frames) { return static_cast<int16_t>(std::clamp(frames, -1, kMaxEffectFrames) + 1); }

int16_t ToneComponent(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

// --- tone and flash ---

void SystemState::SetScreenTone(int32_t r, int32_t g, int32_t b, int32_t frames) {
  toneFramesLeft = toneFramesTotal = EffectTicks(frames);
  toneStart = toneCurrent;
  toneTarget = {ToneComponent(r), ToneComponent(g), ToneComponent(b)};
}

void SystemState::SetScreenFlash(int32_t r, int32_t g, int32_t b, int32_t frames) {
  flashFramesLeft = flashFramesTotal = EffectTicks(frames);
  flashColour = {ToneComponent(r), ToneComponent(g), ToneComponent(b)};
}

void SystemState::UpdateScreenEffects() {
  if (toneFramesLeft >= 0) {
    for (size_t c = 0; c < 3; ++c) {
      // A length of 0 ticks (or a damaged one) takes the target at once.
      const int64_t step = CheckedDiv64(static_cast<int64_t>(toneFramesLeft) * (toneStart[c] - toneTarget[c]),
                                        std::max<int64_t>(toneFramesTotal, 0));
      toneCurrent[c] = ToneComponent(static_cast<int32_t>(toneTarget[c] + step));
    }
    if (toneFramesLeft != 0) {
      const int32_t left = toneFramesLeft - TicksPerFrame;
      toneFramesLeft = static_cast<int16_t>(left < 1 ? 0 : left);
    } else {
      toneFramesLeft = -1;
    }
  }
  if (flashFramesLeft >= 1) flashFramesLeft = static_cast<int16_t>(flashFramesLeft - TicksPerFrame);
}

void SystemState::DrawScreenTone(int additivePass, int reset) {
  const int r = toneCurrent[0], g = toneCurrent[1], b = toneCurrent[2];
  if (reset) {
    SetBrightness(255, 255, 255);
    return;
  }
  if (additivePass) {
    // The blend mode stays additive; the next drawing sets its own.
    SetBlendMode(2, 255);
    SetBrightness(255, 255, 255);
    if (r > 0 || g > 0 || b > 0)
      DrawRectangle(0, 0, kEffectScreenWidth, kEffectScreenHeight, MakeColor(std::max(r, 0), std::max(g, 0), std::max(b, 0)),
                    true);
    return;
  }
  // The darkening part: the map is drawn with the negative components taken off its brightness.
  if (r > 0 && g > 0 && b > 0) return;
  SetBrightness(r <= 0 ? r + 255 : 255, g <= 0 ? g + 255 : 255, b <= 0 ? b + 255 : 255);
}

void SystemState::DrawScreenFlash() {
  if (flashFramesLeft < 1) return;
  SetBlendMode(1, static_cast<int>(CheckedDiv64(static_cast<int64_t>(flashFramesLeft) * 255, flashFramesTotal)));
  SetBrightness(255, 255, 255);
  DrawRectangle(0, 0, kEffectScreenWidth, kEffectScreenHeight, MakeColor(flashColour[0], flashColour[1], flashColour[2]),
                true);
}

// --- transitions ---

void PrepareTransitionGraphics() {
  constexpr int32_t kPreparedCount = 4;
  if (SystemDb.GetContentKind(kTransitionGraphicType, 0) != 2) return;
  const int32_t count = std::min(SystemDb.GetDataCount(kTransitionGraphicType), kPreparedCount);
  for (int32_t graphic = 0; graphic < count; ++graphic) {
    const std::string name = SystemDb.GetString(kTransitionGraphicType, graphic, 0);
    if (!name.empty()) PrepareBlendImage(DataFolder + name);
  }
}

void GameStateRecord::SetTransition(int32_t graphicNumber, int32_t frames, int32_t wait) {
  DeleteImage(blendImage, 0);
  blendImage = -1;
  if (graphicNumber < 0) {
    transitionGraphicPath.clear();
    plainFade = 1;
  } else {
    transitionGraphicPath = DataFolder + SystemDb.GetString(kTransitionGraphicType, graphicNumber, 0);
    blendImage = LoadBlendImage(transitionGraphicPath);
    plainFade = 0;
    if (blendImage <= 0) {
      // Without its rule graphic the transition fades plainly; a test play says why.
      plainFade = 1;
      if (TestPlayFlag) {
        char message[512];
        std::snprintf(message, sizeof message, kTransitionGraphicMissingFormat, transitionGraphicPath.c_str());
        ReportError(message, FormatErrorLocation(), "");
      }
    }
  }
  transitionTotal = frames;
  transitionWait = static_cast<uint8_t>(wait != 0 ? 1 : 0);
}

void GameStateRecord::CountDownTransition() {
  transitionRemaining = static_cast<int32_t>(
      std::max<int64_t>(static_cast<int64_t>(transitionRemaining) - TicksPerFrame, kTransitionRemainingFloor));
}

void GameStateRecord::DrawTransition() {
  if (transitionRunning != 1) return;
  SetBrightness(255, 255, 255);
  if (transitionRemaining >= 0 && transitionTotal > 0) {
    const int fade = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(transitionRemaining) * 255 / transitionTotal, 255));
    if (plainFade) {
      SetBlendMode(1, fade);
      DrawImage(0, 0, transitionScreen, false);
    } else {
      SetBlendMode(1, 255);
      DrawImageWithRule(0, 0, transitionScreen, DrawTransparent != 0, blendImage, 255 - fade, kTransitionRuleRange);
    }
    return;
  }
  // The transition ends: the hero and the interpreters go on.
  transitionRunning = 0;
  transitionWait = 0;
}

void GameStateRecord::DrawCapturedScreen() {
  SetBlendMode(0, 255);
  DrawImage(0, 0, stillScreen, false);
}
