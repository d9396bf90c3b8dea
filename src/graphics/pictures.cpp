/*
 * Runs the numbered pictures. Each PictureSlot holds a start and a target for position, zoom,
 * angle, opacity, colour and anchor, and it interpolates between them as remaining counts down
 * from total. PictureList keeps its slots sorted by number and routes commands to them. Each frame
 * it advances every slot and removes the erased ones, and it draws the slots in two passes. A
 * command with a delay is stored as an integer vector and replayed by Update once the delay runs
 * out. File pictures draw cached pieces, text pictures draw textBox, and windows stretch nine
 * pieces over a size kept in splitX and splitY.
 */
#include "graphics/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_messages.h"
#include "graphics/screen_effects.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

void PictureArgs::SetZoom(int32_t zoom, int32_t zoomMode) {
  if (zoom == kPictureKeep) {
    zoomX = kPictureKeep;
    zoomY = kPictureKeep;
    return;
  }
  // Mode 1 leaves X at 100 and mode 2 leaves Y at 100; for example, zoom 150 with mode 1 gives 100
  // x 150.
  zoomX = zoomMode == 1 ? 100 : zoom;
  zoomY = zoomMode == 2 ? 100 : zoom;
}

int32_t PictureColourComponent(int32_t percent) {
  // In double arithmetic, where 2.55 is a little below its decimal value: 200 gives 254, 0 gives -254.
  return static_cast<int32_t>(std::trunc((static_cast<double>(percent) - 100.0) * 2.55));
}

std::array<int32_t, 3> UnpackPictureColour(int32_t packed) {
  // The packed value holds three base-256 digits. For example, 100 * 65536 + 200 * 256 + 0 unpacks
  // to 0, 254 and -254.
  return {PictureColourComponent(packed / 65536), PictureColourComponent(packed % 65536 / 256),
          PictureColourComponent(packed % 256)};
}

namespace {

// Angles are kept in tenths of a degree.
constexpr double kRadiansPerTenthDegree = 3.1415926535 / 1800;

int32_t Trunc(double v) {
  // NaN is the only value unequal to itself and maps to 0. Other values are clamped into the
  // int32_t range before the truncating cast.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The picture's rectangle in logical pixels: x1, y1 inclusive, x2, y2 exclusive.
struct Placement {
  int64_t x1 = 0;
  int64_t y1 = 0;
  int64_t x2 = 0;
  int64_t y2 = 0;
};

// Where the anchor point lies inside a picture of width w and height h zoomed by zx and zy percent.
double AnchorOffsetX(int32_t anchor, int64_t w, int32_t zx) {
  const double z = zx / 100.0;
  // Anchor 1 is the centre, 3 and 4 are the right edge, and any other value is the left edge. For
  // example, w 64 at zoom 150 with anchor 1 gives 48.
  if (anchor == 1) return static_cast<double>(w) * z / 2;
  if (anchor == 3 || anchor == 4) return static_cast<double>(w) * z;
  return 0;
}
double AnchorOffsetY(int32_t anchor, int64_t h, int32_t zy) {
  const double z = zy / 100.0;
  if (anchor == 1) return static_cast<double>(h) * z / 2;
  if (anchor == 2 || anchor == 4) return static_cast<double>(h) * z;
  return 0;
}

// The rectangle of a w x h picture whose anchor point is (x, y).
Placement Place(int32_t x, int32_t y, int32_t anchor, int64_t w, int64_t h, int32_t zx, int32_t zy) {
  const double ox = AnchorOffsetX(anchor, w, zx);
  const double oy = AnchorOffsetY(anchor, h, zy);
  Placement p;
  p.x1 = Trunc(x - ox);
  p.y1 = Trunc(y - oy);
  // The offset is a double but the zoomed size uses integer division. For example, x 100, w 64,
  // zoom 150 and anchor 1 give x1 52 and x2 148.
  p.x2 = Trunc(x - ox + static_cast<double>(w * zx / 100));
  p.y2 = Trunc(y - oy + static_cast<double>(h * zy / 100));
  return p;
}

// The uniform zoom of a rotated picture: the x zoom, or the y zoom when the x zoom is 100.
int32_t UniformZoom(int32_t zx, int32_t zy) { return zx == 100 ? zy : zx; }

// Logical pixels to screen pixels.
int Screen(int64_t v) { return SaturateToInt(v * DrawScale); }

}  // namespace

// --- the slot ---

PictureSlot::PictureSlot() : textBox(0, 0) { ResetDefaults(); }

void PictureSlot::ResetDefaults() {
  number = -1;
  image = 0;
  previousImage = 0;
  xTarget = xStart = yTarget = yStart = 0;
  patternTarget = patternStart = 1;
  opacityTarget = opacityStart = 0;
  blendTarget = blendStart = 0;
  remaining = total = 0;
  zoomXTarget = zoomXStart = zoomYTarget = zoomYStart = 100;
  angleTarget = angleStart = 0;
  pieceWidth = previousPieceWidth = pieceHeight = previousPieceHeight = 0;
  splitX = splitY = 1;
  colourTarget = {};
  colourStart = {};
  anchorTarget = anchorStart = 0;
  stringFlag = windowFlag = erasing = erased = 0;
  // A fresh slot draws nothing until Set or SetText shows something.
  hidden = 1;
  queue.clear();
  queuedNames.clear();
  reportedPattern = 0;
}

int32_t PictureSlot::Current(int32_t target, int32_t start) const {
  const int64_t left = std::max(remaining, 0);
  const int64_t length = std::max(total, 1);
  // Interpolation is linear from start, when remaining equals total, down to target at remaining
  // 0. A negative remaining counts as 0 and a total below 1 counts as 1. For example, target 100,
  // start 0, remaining 30 and total 60 give 50.
  return SaturateToInt(target + (static_cast<int64_t>(start) - target) * left / length);
}

void PictureSlot::CountDown() {
  const int64_t left = static_cast<int64_t>(remaining) - TicksPerFrame;
  // Any step below zero lands on -1, which Draw and GetProperty treat as a finished change. For
  // example, remaining 1 with 2 ticks per frame gives -1.
  remaining = left < 0 ? -1 : SaturateToInt(left);
}

// A change still running freezes its current values as the new starts; otherwise every start becomes its
// target.
void PictureSlot::SettleStarts() {
  // Pattern and blend are not interpolated, so a running change leaves their starts alone, and the
  // anchor start is set by each caller.
  if (remaining > 0) {
    xStart = CurrentX();
    yStart = CurrentY();
    opacityStart = CurrentOpacity();
    zoomXStart = CurrentZoomX();
    zoomYStart = CurrentZoomY();
    angleStart = CurrentAngle();
    for (int c = 0; c < 3; ++c) colourStart[static_cast<size_t>(c)] = CurrentColour(c);
    return;
  }
  xStart = xTarget;
  yStart = yTarget;
  patternStart = patternTarget;
  opacityStart = opacityTarget;
  blendStart = blendTarget;
  zoomXStart = zoomXTarget;
  zoomYStart = zoomYTarget;
  angleStart = angleTarget;
  colourStart = colourTarget;
}

void PictureSlot::ApplyTargets(const PictureArgs& a, bool withAnchor) {
  // A relative move adds to the start, which SettleStarts has just set to the current position.
  xTarget = a.relative ? SaturateToInt(static_cast<int64_t>(xStart) + a.x) : a.x;
  yTarget = a.relative ? SaturateToInt(static_cast<int64_t>(yStart) + a.y) : a.y;
  if (a.pattern != kPictureKeep) patternTarget = a.pattern;
  if (a.opacity != kPictureKeep) opacityTarget = a.opacity;
  if (a.angle != kPictureKeep) angleTarget = a.angle;
  if (a.blend != kPictureKeepBlend) blendTarget = a.blend;
  // Zoom changes only when both axes are given.
  if (a.zoomX != kPictureKeep && a.zoomY != kPictureKeep) {
    zoomXTarget = a.zoomX;
    zoomYTarget = a.zoomY;
  }
  if (withAnchor) anchorTarget = static_cast<int16_t>(a.anchor);
  // With the keep bit set, the colour stays as it is.
  if ((a.colour & kPictureKeepColourBit) == 0) colourTarget = UnpackPictureColour(a.colour);
}

// A first show starts from the values given (the position as passed, never relative) and fades in from
// opacity 0. Values given as keep values start from the target they kept.
void PictureSlot::ApplyFirstShowStarts(const PictureArgs& a) {
  xStart = a.x;
  yStart = a.y;
  patternStart = patternTarget;
  opacityStart = 0;
  blendStart = blendTarget;
  zoomXStart = zoomXTarget;
  zoomYStart = zoomYTarget;
  angleStart = angleTarget;
  previousPieceWidth = pieceWidth;
  previousPieceHeight = pieceHeight;
  anchorStart = anchorTarget;
  if ((a.colour & kPictureKeepColourBit) == 0) colourStart = UnpackPictureColour(a.colour);
}

void PictureSlot::Set(const std::string& name, const PictureArgs& a, int32_t kind) {
  if (a.delay >= 1) {
    // The field order here must match the indices that RunQueued reads for kShowFile and
    // kShowWindow.
    queue.push_back({a.delay, kind, a.splitX, a.splitY, a.x, a.y, a.pattern, a.opacity, a.blend, a.duration, a.zoomX,
                     a.zoomY, a.angle, a.anchor, a.colour, a.relative ? 1 : 0});
    queuedNames.push_back(name);
    return;
  }
  hidden = erasing = erased = stringFlag = 0;
  windowFlag = kind == kShowWindow ? 1 : 0;
  previousImage = image;
  // A window always loads a 3 x 3 split, because its own splitX and splitY hold the window size.
  const bool loaded = windowFlag ? PictureControl(name, 3, 3) : PictureControl(name, a.splitX, a.splitY);
  if (!loaded) {
    erased = 1;  // the list update removes the picture
    return;
  }
  if (windowFlag) {
    splitX = a.splitX;
    splitY = a.splitY;
  }
  if (fileName != name) {
    // The old file is freed unless another picture shows it; this slot's own number does not count
    // as a user.
    ReleasePictureFile(releasedName, 0, number);
    fileName = name;
    releasedName = fileName;
  }
  // The running change is stepped first, so a change that ends on this frame settles on its
  // targets instead of its current values.
  CountDown();
  SettleStarts();
  anchorStart = anchorTarget;
  ApplyTargets(a, true);
  // Without a previous image (a first show, or a slot that showed text), the starts are taken from
  // the arguments and the picture fades in from opacity 0.
  if (previousImage == 0) ApplyFirstShowStarts(a);
  remaining = total = a.duration;
}

void PictureSlot::SetText(const std::string& text, const PictureArgs& a) {
  if (a.delay >= 1) {
    // Text entries carry no split fields, so every later field sits two indices earlier than in a
    // file entry.
    queue.push_back({a.delay, kShowText, a.x, a.y, a.pattern, a.opacity, a.blend, a.duration, a.zoomX, a.zoomY,
                     a.angle, a.anchor, a.colour, a.relative ? 1 : 0});
    queuedNames.push_back(text);
    return;
  }
  hidden = erasing = erased = 0;
  stringFlag = 1;
  windowFlag = 0;
  textBox.instantFlag = 0;
  textBox.sourceText = text;
  textBox.lastSource.clear();
  if (!fileName.empty()) {
    // When a picture switches from a file to text, its file is freed unless another picture still
    // shows it.
    ReleasePictureFile(releasedName, 0, number);
    fileName.clear();
    releasedName.clear();
  }
  image = 0;
  previousImage = 0;
  CountDown();
  SettleStarts();
  anchorStart = anchorTarget;
  ApplyTargets(a, true);
  // Text always takes first-show starts, so each new text fades in from opacity 0.
  ApplyFirstShowStarts(a);
  textBox.x = xStart;
  textBox.y = yStart;
  remaining = total = a.duration;
  textBox.speed = MainInterpreter.pictureTextSpeed;
  // The measured text size serves as the piece size for placement and GetProperty.
  textBox.Measure(&pieceWidth, &pieceHeight);
  previousPieceWidth = pieceWidth;
  previousPieceHeight = pieceHeight;
}

void PictureSlot::Move(const PictureArgs& a) {
  if (a.delay >= 1) {
    queue.push_back({a.delay, kMoveOp, a.x, a.y, a.pattern, a.opacity, a.blend, a.duration, a.zoomX, a.zoomY, a.angle,
                     a.colour, a.relative ? 1 : 0});
    queuedNames.emplace_back();
    return;
  }
  CountDown();
  SettleStarts();
  anchorStart = anchorTarget;
  ApplyTargets(a, false);
  if (stringFlag) textBox.Measure(&pieceWidth, &pieceHeight);
  remaining = total = a.duration;
}

void PictureSlot::Erase(int32_t duration, int32_t delay, int32_t colour) {
  if (delay >= 1) {
    // An erase entry holds its delay, kind, duration and colour.
    queue.push_back({delay, kEraseOp, duration, colour});
    queuedNames.emplace_back();
    return;
  }
  // An erase that is already running is not restarted.
  if (erasing) return;
  remaining = total = duration;
  // The colour fades from the current target toward the new colour over the erase.
  colourStart = colourTarget;
  if ((colour & kPictureKeepColourBit) == 0) colourTarget = UnpackPictureColour(colour);
  erasing = 1;
}

void PictureSlot::RunQueued(const std::vector<int32_t>& e, const std::string& name) {
  // A field missing from a short entry reads as 0.
  const auto at = [&e](size_t i) { return i < e.size() ? e[i] : 0; };
  PictureArgs a;
  a.delay = 0;
  switch (at(1)) {
    case kShowFile:
    case kShowWindow:
      a.splitX = at(2);
      a.splitY = at(3);
      a.x = at(4);
      a.y = at(5);
      a.pattern = at(6);
      a.opacity = at(7);
      a.blend = at(8);
      a.duration = at(9);
      a.zoomX = at(10);
      a.zoomY = at(11);
      a.angle = at(12);
      a.anchor = at(13);
      a.colour = at(14);
      a.relative = at(15) == 1;
      Set(name, a, at(1));
      break;
    case kShowText:
      a.x = at(2);
      a.y = at(3);
      a.pattern = at(4);
      a.opacity = at(5);
      a.blend = at(6);
      a.duration = at(7);
      a.zoomX = at(8);
      a.zoomY = at(9);
      a.angle = at(10);
      a.anchor = at(11);
      a.colour = at(12);
      a.relative = at(13) == 1;
      SetText(name, a);
      break;
    case kMoveOp:
      a.x = at(2);
      a.y = at(3);
      a.pattern = at(4);
      a.opacity = at(5);
      a.blend = at(6);
      a.duration = at(7);
      a.zoomX = at(8);
      a.zoomY = at(9);
      a.angle = at(10);
      a.colour = at(11);
      a.relative = at(12) == 1;
      Move(a);
      break;
    case kEraseOp:
      Erase(at(2), 0, at(3));
      break;
    default:
      break;
  }
}

void PictureSlot::Update() {
  for (size_t i = 0; i < queue.size();) {
    // The delay drops by TicksPerFrame each update, and the entry runs once it is 0 or less. For
    // example, delay 3 at one tick per frame runs on the fourth update.
    if (!queue[i].empty() && queue[i][0] > 0) {
      queue[i][0] = SaturateToInt(static_cast<int64_t>(queue[i][0]) - TicksPerFrame);
      ++i;
      continue;
    }
    // Taken out before it runs: an operation run with delay 0 never queues another.
    const std::vector<int32_t> entry = std::move(queue[i]);
    const std::string name = i < queuedNames.size() ? std::move(queuedNames[i]) : std::string();
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
    // The name list is checked separately, so a shorter name list cannot be indexed past its end.
    if (i < queuedNames.size()) queuedNames.erase(queuedNames.begin() + static_cast<std::ptrdiff_t>(i));
    RunQueued(entry, name);
  }
  if (stringFlag) textBox.Advance();
  if (erasing) {
    // An erase counts down without the -1 floor and finishes as soon as remaining reaches 0 or
    // less.
    remaining = SaturateToInt(static_cast<int64_t>(remaining) - TicksPerFrame);
    // FinishErase sets erased, and PictureList::Update removes the slot right after this call.
    if (remaining <= 0) FinishErase();
  } else {
    CountDown();
  }
}

void PictureSlot::FinishErase() {
  ReleasePictureFile(fileName, 0, number);
  erased = 1;
  hidden = 1;
}

void PictureSlot::Draw() {
  if (hidden) return;
  // This keeps the erase opacity division below from dividing by zero when a duration of 0 was
  // given.
  if (total == 0) total = 1;
  const bool erasingNow = erasing && !erased;
  // remaining 0 still counts as moving, and Current then gives the targets.
  const bool moving = !erasingNow && remaining != -1;

  // Size: the piece, the measured text or the window.
  const int64_t w = windowFlag ? splitX : pieceWidth;
  const int64_t h = windowFlag ? splitY : pieceHeight;
  // The start size of a file or text comes from the previous piece size, while a window keeps one
  // size throughout.
  const int64_t startW = windowFlag ? splitX : previousPieceWidth;
  const int64_t startH = windowFlag ? splitY : previousPieceHeight;
  const int32_t zx = moving ? CurrentZoomX() : zoomXTarget;
  const int32_t zy = moving ? CurrentZoomY() : zoomYTarget;

  Placement p;
  if (!moving) {
    p = Place(xTarget, yTarget, anchorTarget, w, h, zoomXTarget, zoomYTarget);
  } else {
    const Placement from = Place(xStart, yStart, anchorStart, startW, startH, zoomXStart, zoomYStart);
    const Placement to = Place(xTarget, yTarget, anchorTarget, w, h, zoomXTarget, zoomYTarget);
    p.x1 = Current(SaturateToInt(to.x1), SaturateToInt(from.x1));
    p.y1 = Current(SaturateToInt(to.y1), SaturateToInt(from.y1));
    // Only the top-left corner is interpolated; the extent is the target size at the current zoom.
    p.x2 = p.x1 + w * zx / 100;
    p.y2 = p.y1 + h * zy / 100;
  }
  if (stringFlag) {
    // The text box is placed in screen pixels, while p is in logical pixels.
    textBox.x = Screen(p.x1);
    textBox.y = Screen(p.y1);
  }

  // File pictures: rotation and the pattern.
  int piece = -1;
  bool rotated = false;
  double centreX = 0, centreY = 0, scale = 1, radians = 0;
  if (!stringFlag && !windowFlag) {
    // An angle that is changing, or that is not a whole number of turns, needs rotation. Start and
    // target both 3600 draw unrotated.
    rotated = angleTarget != angleStart || angleTarget % 3600 != 0;
    if (rotated) {
      const int32_t targetU = UniformZoom(zoomXTarget, zoomYTarget);
      int32_t u = targetU;
      int64_t x1 = 0, y1 = 0;
      if (!moving) {
        const Placement r = Place(xTarget, yTarget, anchorTarget, w, h, u, u);
        x1 = r.x1;
        y1 = r.y1;
        radians = angleTarget * kRadiansPerTenthDegree;
      } else {
        const int32_t startU = UniformZoom(zoomXStart, zoomYStart);
        const Placement from = Place(xStart, yStart, anchorStart, startW, startH, startU, startU);
        const Placement to = Place(xTarget, yTarget, anchorTarget, w, h, targetU, targetU);
        u = Current(targetU, startU);
        x1 = Current(SaturateToInt(to.x1), SaturateToInt(from.x1));
        y1 = Current(SaturateToInt(to.y1), SaturateToInt(from.y1));
        radians = CurrentAngle() * kRadiansPerTenthDegree;
      }
      // The rotation centre is the top-left corner plus half of the uniformly zoomed size.
      centreX = static_cast<double>(x1) + static_cast<double>(w * u / 100) / 2.0;
      centreY = static_cast<double>(y1) + static_cast<double>(h * u / 100) / 2.0;
      scale = u * 0.01 * DrawScale;
    }
    // A pattern beyond the pieces draws nothing; the error is reported once per pattern value, not
    // on every frame.
    if (patternTarget > static_cast<int64_t>(pieces.size())) {
      if (reportedPattern != patternTarget) {
        reportedPattern = patternTarget;
        char message[160];
        std::snprintf(message, sizeof message, kPicturePatternTooLargeFormat, patternTarget);
        ReportError(message, kPicturePatternDelayHint, FormatErrorLocation());
      }
      return;
    }
    // Clearing the value lets the same bad pattern report again after a valid one has been drawn.
    reportedPattern = 0;
    // A pattern below 1 names no piece: nothing is drawn.
    if (patternTarget < 1) return;
    piece = pieces[static_cast<size_t>(patternTarget - 1)];
  }

  // Blend and opacity; blends beyond the four kinds draw as the last one.
  const int mode = std::clamp(blendTarget, 0, 3) + 1;
  int alpha = 0;
  if (erasingNow) {
    // The opacity falls linearly to 0 as the erase runs. For example, opacity 200 with remaining
    // 15 of 60 gives 50.
    alpha = SaturateToInt(static_cast<int64_t>(opacityTarget) * remaining / total);
    SetBlendMode(mode, alpha);
  } else if (moving) {
    alpha = CurrentOpacity();
    SetBlendMode(mode, alpha);
  } else {
    alpha = opacityTarget;
    // A fully opaque picture with blend 0 is drawn with blend mode 0 instead of mode 1.
    if (opacityTarget == 255 && blendTarget == 0)
      SetBlendMode(0, 255);
    else
      SetBlendMode(mode, alpha);
  }
  std::array<int32_t, 3> colour = colourTarget;
  if (moving || erasingNow)
    for (int c = 0; c < 3; ++c) colour[static_cast<size_t>(c)] = CurrentColour(c);

  const bool transparent = DrawTransparent != 0;
  const auto drawBody = [&] {
    if (stringFlag) {
      textBox.Render(1, zx / 100.0, zy / 100.0);
    } else if (windowFlag) {
      // Windows need all nine pieces; a fallback entry holds only one.
      if (pieces.size() < 9) {
        // An image too small for its nine pieces fell back to a single one: it fills the window.
        if (!pieces.empty()) DrawImageStretched(Screen(p.x1), Screen(p.y1), Screen(p.x2), Screen(p.y2), pieces[0], transparent);
        return;
      }
      const int64_t pw = pieceWidth, ph = pieceHeight;
      // The edges run outer, inner, inner, outer. For example, x 0 to 100 with 16-wide pieces
      // gives 0, 16, 84 and 100.
      const int64_t xs[4] = {p.x1, p.x1 + pw, p.x2 - pw, p.x2};
      const int64_t ys[4] = {p.y1, p.y1 + ph, p.y2 - ph, p.y2};
      // Piece (column c, row r) fills the cell between the c-th and (c+1)-th of those edges; within a row the
      // two corners come first, so that in a window narrower than two corners the middle piece lies on top.
      for (int r = 0; r < 3; ++r)
        for (int c : {0, 2, 1})
          DrawImageStretched(Screen(xs[c]), Screen(ys[r]), Screen(xs[c + 1]), Screen(ys[r + 1]),
                             pieces[static_cast<size_t>(r * 3 + c)], transparent);
    } else if (rotated) {
      DrawImageRotated(centreX * DrawScale, centreY * DrawScale, scale, radians, piece, transparent, false);
    } else {
      DrawImageStretched(Screen(p.x1), Screen(p.y1), Screen(p.x2), Screen(p.y2), piece, transparent);
    }
  };

  // The first pass darkens by each negative component; positive components are capped at full
  // brightness.
  SetBrightness(std::min(255 + colour[0], 255), std::min(255 + colour[1], 255), std::min(255 + colour[2], 255));
  drawBody();
  bool brighten = false;
  // The second pass runs when the start or the target has a positive component, even if the
  // current colour has none.
  for (int c = 0; c < 3; ++c) brighten = brighten || colourTarget[static_cast<size_t>(c)] > 0 || colourStart[static_cast<size_t>(c)] > 0;
  if (brighten) {
    // The positive components once more, added at the opacity of the first pass.
    SetBrightness(std::max(colour[0], 0), std::max(colour[1], 0), std::max(colour[2], 0));
    SetBlendMode(2, alpha);
    drawBody();
  }
  // The default blend and brightness are restored so that later drawing is unaffected.
  SetBlendMode(0, 255);
  SetBrightness(255, 255, 255);
}

// --- the list ---

PictureSlot* PictureList::Find(int32_t number) {
  // Slots are kept sorted by ascending number, so a binary search finds them.
  const auto it = std::lower_bound(slots.begin(), slots.end(), number,
                                   [](const PictureSlot& s, int32_t n) { return s.number < n; });
  return it != slots.end() && it->number == number ? &*it : nullptr;
}

const PictureSlot* PictureList::Find(int32_t number) const {
  // The const overload reuses the non-const search, which modifies nothing.
  return const_cast<PictureList*>(this)->Find(number);
}

namespace {

// The picture with the number, a fresh one inserted after the last picture with a smaller number when
// there is none.
PictureSlot& FindOrInsert(std::vector<PictureSlot>& slots, int32_t number) {
  auto it = std::lower_bound(slots.begin(), slots.end(), number,
                             [](const PictureSlot& s, int32_t n) { return s.number < n; });
  if (it != slots.end() && it->number == number) return *it;
  // Inserting at the lower bound keeps the order, but it may move the vector, which invalidates
  // earlier pointers to slots.
  it = slots.insert(it, PictureSlot());
  it->number = number;
  return *it;
}

}  // namespace

void PictureList::Show(int32_t number, const std::string& name, const PictureArgs& args, bool window) {
  FindOrInsert(slots, number).Set(name, args, window ? PictureSlot::kShowWindow : PictureSlot::kShowFile);
}

void PictureList::ShowText(int32_t number, const std::string& text, const PictureArgs& args) {
  FindOrInsert(slots, number).SetText(text, args);
}

void PictureList::Move(int32_t number, const PictureArgs& args) {
  // Moving or erasing a number that has no slot does nothing.
  if (PictureSlot* slot = Find(number)) slot->Move(args);
}

void PictureList::Erase(int32_t number, int32_t duration, int32_t delay, int32_t colour) {
  if (PictureSlot* slot = Find(number)) slot->Erase(duration, delay, colour);
}

void PictureList::CancelDelayed(int32_t number) {
  if (PictureSlot* slot = Find(number)) {
    // Both lists are cleared together so that their indices stay paired.
    slot->queue.clear();
    slot->queuedNames.clear();
  }
}

int32_t PictureList::GetProperty(int32_t number, int32_t kind) const {
  const PictureSlot* slot = Find(number);
  if (!slot) return -1;
  switch (kind) {
    case 0:
      return slot->CurrentX();
    case 1:
      return slot->CurrentY();
    case 2:
      // A window reports its size times the target zoom. For example, 200 at zoom 150 gives 300,
      // while files and text report the unzoomed piece size.
      return slot->windowFlag ? SaturateToInt(static_cast<int64_t>(slot->splitX) * slot->zoomXTarget / 100)
                              : slot->pieceWidth;
    case 3:
      return slot->windowFlag ? SaturateToInt(static_cast<int64_t>(slot->splitY) * slot->zoomYTarget / 100)
                              : slot->pieceHeight;
    case 4:
      return slot->patternTarget;
    case 5:
      return slot->CurrentOpacity();
    case 6:
      return slot->CurrentAngle();
    case 7:
      // The reported zoom is the current X zoom, or the Y zoom when the X zoom is 100.
      return slot->CurrentZoomX() == 100 ? slot->CurrentZoomY() : slot->CurrentZoomX();
    default:
      return -1;
  }
}

void PictureList::Update() {
  for (size_t i = 0; i < slots.size();) {
    slots[i].Update();
    // An erased slot is removed right after its update, and i stays put so that the next slot is
    // not skipped.
    if (slots[i].erased)
      slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

void PictureList::DrawPass(int pass) {
  for (PictureSlot& slot : slots) {
    // Pass 1 draws the numbers from kPicturePassOneStart up, and every other pass draws the lower
    // numbers.
    if ((slot.number >= kPicturePassOneStart) == (pass == 1)) slot.Draw();
  }
}

void PictureList::Clear(bool release) {
  slots.clear();
  // Without release, the cached files stay loaded for later pictures.
  if (release) ReleaseAllPictureFiles();
}
