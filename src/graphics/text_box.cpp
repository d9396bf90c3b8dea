/*
 * Lays out and draws one expanded Shift-JIS text for a text box. Render resets the pen and font
 * state held in the record, then walks the shown text one character at a time. The control byte
 * goes to ApplyControl, which can also reach icons and ruby. A line feed goes to EndLine, a
 * carriage return is skipped, and anything else goes to DrawCharacter. A measuring pass (draw 0)
 * fills the per-line width, top and height lists through Record, and a drawing pass reads them
 * back for alignment, so a measure must come before a draw for alignment to hold. Advance and
 * drawing passes share the reveal state: progress, pauses and input stops.
 */
#include "graphics/text_box.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/checked_math.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/text_resources.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"
#include "platform/draw.h"
#include "platform/text.h"

void TextColorTable::Build() {
  colors.clear();
  const int32_t count = SystemDb.GetDataCount(12);
  for (int32_t data = 0; data < count; ++data) {
    const int32_t r = SystemDb.GetInt(12, data, 0);
    const int32_t g = SystemDb.GetInt(12, data, 1);
    const int32_t b = SystemDb.GetInt(12, data, 2);
    // Negative channels are raised to 0; values above 255 go to MakeColor as they are.
    colors.push_back(MakeColor(std::max(r, 0), std::max(g, 0), std::max(b, 0)));
  }
  if (colors.empty()) colors.push_back(MakeColor(255, 255, 255));
  built = true;
}

uint32_t TextColorTable::At(int32_t index) const {
  if (colors.empty()) return MakeColor(255, 255, 255);
  // LastIndex is at least 0 here because colors is not empty, so the clamp bounds are ordered.
  // With 14 colours, index 20 reads entry 13 and index -3 reads entry 0.
  return colors[static_cast<size_t>(std::clamp(index, 0, LastIndex()))];
}

namespace {

// Entry i of a line list; lists shorter than the line read as 0.
int32_t LineValue(const std::vector<int32_t>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : 0;
}

// Grows the list with zeros up to index i, so lines skipped in between read as 0; negative indices
// are ignored.
void SetLineValue(std::vector<int32_t>& list, int32_t i, int32_t value) {
  if (i < 0) return;
  if (list.size() <= static_cast<size_t>(i)) list.resize(static_cast<size_t>(i) + 1, 0);
  list[static_cast<size_t>(i)] = value;
}

// NaN gives 0, since only NaN fails the self-comparison. Other values are clamped into the int32
// range before the cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A parameter byte: value + 14, stored modulo 256 (the expansion wraps values whose byte would pass 255).
int32_t Biased(char byte) { return static_cast<uint8_t>(static_cast<uint8_t>(byte) - kParameterBias); }

}  // namespace

// The running values of one pass that are not part of the record.
struct TextBox::Pass {
  // In a measuring pass (false), line data is recorded and the reveal and pause state is left
  // alone.
  bool drawing = false;
  bool natural = true;  // both zooms are 1.0
  double zoomX = 1.0;
  double zoomY = 1.0;
  int32_t scale = 1;    // DrawScale
  int32_t tile = 32;    // TileSize
  int32_t cellTile = 32;  // the game settings' tile size (cell 0)
  int32_t h = 0;        // current line height
  int32_t reduction = 0;  // letter-spacing reduction of the text
  int32_t letterSpacing = 0;  // the game's letter spacing (cell 10)
  std::optional<int32_t> lineSpacing;  // override of the line spacing
  // 0 left, 1 centre, 2 right; AlignOffset multiplies the spare width by it and halves the result.
  int32_t alignment = 0;
  // Set between the instant-on and instant-off codes; characters there raise progress instead of
  // waiting for it.
  bool instant = false;
};

TextBox::TextBox(int32_t x, int32_t y) : x(x), y(y) {
  SetDefaultFontType(2);
  SetDefaultFontThickness(0);
}

// Tile size 16 allows sizes 2 to 80, and any other tile size allows 7 to 129. Platform ids below 2
// count as old systems, where the listed sizes move to a neighbour: size 11 becomes 9 at tile 32
// and 10 at tile 16.
int32_t TextBox::ClampFontSize(int32_t size) {
  const bool oldSystem = GameState.osVersion.platformId < 2;
  if (TileSize == 16) {
    size = std::clamp(size, 2, 80);
    if (oldSystem) {
      switch (size) {
        case 4: return 3;
        case 5: return 6;
        case 9: return 8;
        case 11: return 10;
        case 13: return 12;
        default: break;
      }
    }
    return size;
  }
  size = std::clamp(size, 7, 129);
  if (oldSystem) {
    switch (size) {
      case 8: return 7;
      case 10: return 9;
      case 11: return 9;
      case 13: return 12;
      case 18: return 17;
      case 22: return 21;
      case 26: return 25;
      default: break;
    }
  }
  return size;
}

void TextBox::Restart() {
  lastSource = sourceText;
  lineWidths.clear();
  lineTops.clear();
  lineHeights.clear();
  widestLine = 0;
  widestScreenLine = 0;
  // progress jumps to kInstantProgress, so IsComplete holds for any text shorter than that many
  // bytes; previousProgress is kept.
  if (instantFlag) {
    progress = kInstantProgress;
  } else {
    progress = 0.0;
    previousProgress = 0.0;
  }
  // shownText is taken from the source only here. Render restarts whenever sourceText differs from
  // lastSource.
  shownText = sourceText;
  pausePosition = 0;
  pauseCounter = 0;
  stopPosition = 0;
  inputStopWaiting = 0;
  autoClose = 0;
}

// Progress is truncated toward zero before the comparison, so 4.9 bytes revealed of a 5-byte text
// is not complete.
bool TextBox::IsComplete() const {
  return static_cast<int64_t>(progress) >= static_cast<int64_t>(shownText.size());
}

// Each frame adds TicksPerFrame times the speed over 30, capped at kMaxProgress; 2 ticks at speed
// 240 add 16 bytes. An input stop or a running pause holds progress, and the pause then counts
// down by the frame's ticks, so 16 ticks at 2 per frame last 8 calls.
void TextBox::Advance() {
  previousProgress = progress;
  if (!inputStopWaiting && !(pauseCounter > 0))
    progress = std::min(progress + TicksPerFrame * RevealSpeed() / 30.0, kMaxProgress);
  if (pauseCounter >= 1) pauseCounter -= TicksPerFrame;
}

double TextBox::RevealSpeed() const {
  if (speed > 0.0) return speed;
  if (MainInterpreter.pictureTextSpeed > 0) return MainInterpreter.pictureTextSpeed;
  return kWholeTextSpeed;
}

// Runs a measuring pass, then takes the largest top plus height over all lines, reading missing
// entries of the shorter list as 0. An empty source skips the pass and reports the records left
// from before.
void TextBox::Measure(int32_t* width, int32_t* height) {
  Render(0, 1.0, 1.0);
  int32_t bottom = 0;
  const size_t lines = std::max(lineTops.size(), lineHeights.size());
  for (size_t i = 0; i < lines; ++i) {
    const int32_t line = static_cast<int32_t>(i);
    bottom = std::max(bottom, LineValue(lineTops, line) + LineValue(lineHeights, line));
  }
  if (width) *width = widestLine;
  if (height) *height = bottom;
}

void TextBox::Render(int draw, double zoomX, double zoomY) {
  // An empty source draws nothing and leaves every record as it is.
  if (sourceText.empty()) return;
  if (sourceText != lastSource) Restart();
  if (!TextColors.built) TextColors.Build();

  Pass pass;
  pass.drawing = draw != 0;
  pass.zoomX = zoomX;
  pass.zoomY = zoomY;
  pass.natural = zoomX == 1.0 && zoomY == 1.0;
  pass.scale = DrawScale;
  pass.tile = TileSize;
  // Cell 0 (tile size) and cell 10 (letter spacing) fall back to TileSize and 0 when the settings
  // are shorter.
  pass.cellTile = GameSettings.cells.empty() ? TileSize : GameSettings.cells[0];
  pass.letterSpacing = GameSettings.cells.size() > 10 ? GameSettings.cells[10] : 0;

  // Pen, colour, face, edge and font size restart on every pass, so control codes before the
  // reveal point are replayed rather than carried over.
  position = 0;
  colorIndex = 0;
  face = 0;
  edgeFlag = 0;
  fontSize = ClampFontSize(MainInterpreter.messageFontSize);
  TextResources.GetFont(0, fontSize, FontThickness(), 0);
  penX = 0;
  lineTop = 0;
  lineIndex = 0;

  const std::string& text = shownText;
  const size_t size = text.size();
  while (static_cast<size_t>(position) < size) {
    const size_t start = static_cast<size_t>(position);
    // position moves past the whole character before the checks, so the reveal compares the
    // character's end byte with progress.
    const size_t length = SjisCharLength(text, start);
    position = static_cast<int32_t>(start + length);
    // In a drawing pass a character appears only once progress covers its last byte. With progress
    // 5.0, a 2-byte character at bytes 4 and 5 ends at 6 and stops the pass; inside an instant
    // section, progress is pulled forward instead.
    if (pass.drawing) {
      if (pass.instant)
        progress = std::max(progress, static_cast<double>(position));
      else if (position > static_cast<int64_t>(progress))
        break;
    }
    // Input stops and pauses end measuring passes as well, one byte past their marked position.
    if (inputStopWaiting && stopPosition < position) break;
    if (pauseCounter > 0 && pausePosition < position) break;
    if (length == 1) {
      const char byte = text[start];
      if (byte == kControlByte) {
        ApplyControl(pass);
        continue;
      }
      if (byte == '\n') {
        EndLine(pass);
        continue;
      }
      // Carriage returns take no width; only line feeds end a line.
      if (byte == '\r') continue;
    }
    DrawCharacter(pass, text.substr(start, length));
  }
}

// The top moves down by the line height times S. If the ended line has a nonzero recorded height,
// the spacing is added too. The override is scaled before dividing, while the settings cell (12
// for lists, 11 otherwise) is divided before being scaled by S. With cell 0 = 16 and S = 2, an
// override of 3 gives 3, but a cell value of 3 gives 3*16/32*2 = 2.
void TextBox::EndLine(Pass& pass) {
  const int64_t s = pass.scale;
  penX = 0;
  lineTop = SaturateToInt(lineTop + int64_t{pass.h} * s);
  if (LineValue(lineHeights, lineIndex) != 0) {
    const int64_t cell0 = pass.cellTile;
    int64_t spacing;
    if (pass.lineSpacing) {
      spacing = *pass.lineSpacing * s * cell0 / 32;
    } else {
      const int64_t cell = listMode ? (GameSettings.cells.size() > 12 ? GameSettings.cells[12] : 0)
                                    : (GameSettings.cells.size() > 11 ? GameSettings.cells[11] : 0);
      spacing = cell * cell0 / 32 * s;
    }
    lineTop = SaturateToInt(lineTop + spacing);
  }
  ++lineIndex;
  // In list mode the next line starts at height 0, so a line without characters adds no height.
  if (listMode) {
    pass.h = 0;
  } else {
    pass.h = fontSize;
    // An empty line is as high as the font in logical pixels at either scale, like a line with text.
    if (!pass.drawing) SetLineValue(lineHeights, lineIndex, fontSize);
  }
}

// Reads the code byte and its fixed number of parameter bytes. one is the first parameter
// unbiased, two combines the first two high byte first, and raw is the first byte as stored.
// Parameter bytes 15 and 114 give one = 1 and two = 1*256 + 100 = 356.
void TextBox::ApplyControl(Pass& pass) {
  const std::string& text = shownText;
  const size_t size = text.size();
  // A control byte at the very end has no code: nothing follows to read.
  if (static_cast<size_t>(position) >= size) return;
  const uint8_t code = static_cast<uint8_t>(text[static_cast<size_t>(position)]);
  ++position;
  const size_t parameters = static_cast<size_t>(ControlCodeParameterCount(code));
  // A code cut off by the end of the text does nothing.
  if (size - static_cast<size_t>(position) < parameters) {
    // Jumps to the end so the main loop stops.
    position = static_cast<int32_t>(size);
    return;
  }
  const size_t at = static_cast<size_t>(position);
  // position moves past the parameters before the switch, so DrawRuby starts reading right after
  // them.
  position += static_cast<int32_t>(parameters);
  const int32_t one = parameters >= 1 ? Biased(text[at]) : 0;
  const int32_t two = parameters >= 2 ? one * 256 + Biased(text[at + 1]) : 0;
  const uint8_t raw = parameters >= 1 ? static_cast<uint8_t>(text[at]) : 0;

  switch (static_cast<TextControlCode>(code)) {
    case TextControlCode::Backslash:
      DrawCharacter(pass, "\\");
      return;
    case TextControlCode::Color:
      // 255 resets to colour 0; other values are capped at the last colour, and At clamps again
      // when drawing.
      colorIndex = one == 255 ? 0 : std::min(one, TextColors.LastIndex());
      return;
    case TextControlCode::FontSize:
      fontSize = ClampFontSize(one);
      // A larger font raises the current line's height, but a smaller one does not lower it.
      pass.h = std::max(pass.h, fontSize);
      return;
    case TextControlCode::LineHeight:
      // Sets the height outright; later characters can still raise it to the font size.
      pass.h = one;
      return;
    case TextControlCode::EdgeOn:
      edgeFlag = 1;
      return;
    case TextControlCode::EdgeOff:
      edgeFlag = 0;
      return;
    case TextControlCode::LetterSpacing:
      // Uses the raw byte rather than the unbiased value; 255 clears the reduction.
      pass.reduction = raw == 255 ? 0 : raw;
      return;
    case TextControlCode::Ruby:
      DrawRuby(pass);
      return;
    case TextControlCode::InstantOn:
      pass.instant = true;
      return;
    case TextControlCode::InstantOff:
      pass.instant = false;
      return;
    case TextControlCode::Speed: {
      if (!pass.drawing) return;
      // A value of 0 or 65535 takes the picture text speed.
      const double value = (two == 0 || two == 65535) ? MainInterpreter.pictureTextSpeed : two;
      // Near the start of the reveal (previousProgress at most 2), a slower speed also resets
      // progress to one frame of the new speed: speed 30 at 2 ticks a frame gives progress 2.
      if (previousProgress <= 2.0 && value < RevealSpeed()) progress = value * TicksPerFrame / 30.0;
      speed = value;
      return;
    }
    case TextControlCode::ShortWait:
      // Armed once: pausePosition is set one past the code, so later passes reaching this code
      // fail the test and do not restart the pause.
      if (pass.drawing && pausePosition < position) {
        pausePosition = position + 1;
        pauseCounter = kShortPauseTicks;
      }
      return;
    case TextControlCode::WaitForKey:
      // Armed once, like the pause, and never in list mode.
      if (pass.drawing && !listMode && stopPosition < position) {
        stopPosition = position + 1;
        inputStopWaiting = 1;
      }
      return;
    case TextControlCode::AutoClose:
      if (pass.drawing) autoClose = 1;
      return;
    case TextControlCode::FontFace:
      // Faces above 3 (the expansion reports them but passes them on) use the last face.
      face = std::min<int32_t>(raw, TextResourceSet::kFaceCount - 1);
      return;
    case TextControlCode::LineSpacing:
      // The pair is stored offset by 32000, so 32000 means spacing 0 and smaller values give
      // negative spacing.
      pass.lineSpacing = two - 32000;
      return;
    case TextControlCode::AlignLeft:
      pass.alignment = 0;
      return;
    case TextControlCode::AlignCenter:
      pass.alignment = 1;
      return;
    case TextControlCode::AlignRight:
      pass.alignment = 2;
      return;
    case TextControlCode::Icon:
      // Numbers above 999 are capped; DrawIcon ignores negative and unloaded numbers.
      DrawIcon(pass, std::min(two, 999));
      return;
    default:
      break;
  }
  // Code 0x0D with no case does nothing; any other unknown code is drawn as a one-byte character.
  if (code == 0x0D) return;
  DrawCharacter(pass, std::string(1, static_cast<char>(code)));
}

int32_t TextBox::AlignOffset(const Pass& pass) const {
  return SaturateToInt((int64_t{widestScreenLine} - LineValue(lineScreenWidths, lineIndex)) * pass.alignment / 2);
}

// Called only from measuring passes. The width is raised only when the pen has passed it and is
// stored divided by S, so a pen at 101 with S = 2 stores 50. The top is divided by S, but the
// height is stored as it is.
void TextBox::Record(Pass& pass, bool withScreenWidth) {
  const int32_t s = pass.scale;
  if (LineValue(lineWidths, lineIndex) < penX) {
    SetLineValue(lineWidths, lineIndex, penX / s);
    if (withScreenWidth) SetLineValue(lineScreenWidths, lineIndex, penX);
  }
  widestLine = std::max(widestLine, LineValue(lineWidths, lineIndex));
  if (withScreenWidth) widestScreenLine = std::max(widestScreenLine, LineValue(lineScreenWidths, lineIndex));
  SetLineValue(lineTops, lineIndex, lineTop / s);
  SetLineValue(lineHeights, lineIndex, pass.h);
}

// When the interpreter's text shadow is on, a black copy is drawn first, one pixel right and down,
// so the glyph covers it.
void TextBox::DrawGlyph(Pass& pass, int64_t gx, int64_t gy, const std::string& text, int font) {
  const int sx = SaturateToInt(gx), sy = SaturateToInt(gy);
  const uint32_t color = TextColors.At(colorIndex);
  if (pass.natural) {
    if (MainInterpreter.textShadow != 0) DrawTextWithFont(sx + 1, sy + 1, text, MakeColor(0, 0, 0), font, 0, 0);
    DrawTextWithFont(sx, sy, text, color, font, 0, 0);
  } else {
    if (MainInterpreter.textShadow != 0)
      DrawTextScaled(sx + 1, sy + 1, pass.zoomX, pass.zoomY, text, MakeColor(0, 0, 0), font, 0, 0);
    DrawTextScaled(sx, sy, pass.zoomX, pass.zoomY, text, color, font, 0, 0);
  }
}

void TextBox::DrawCharacter(Pass& pass, const std::string& character) {
  const int64_t s = pass.scale, t = pass.tile;
  pass.h = std::max(pass.h, fontSize);
  // The font is made at the font size times S, so the widths it measures are in layout pixels.
  const int font = TextResources.GetFont(face, SaturateToInt(int64_t{fontSize} * s), FontThickness(), edgeFlag);
  if (pass.drawing) {
    const int64_t offset = AlignOffset(pass);
    int64_t x0, top, limitX, limitY;
    if (pass.natural) {
      x0 = int64_t{x} + penX;
      top = int64_t{y} + lineTop + pass.h - fontSize;
      limitX = limitY = fontSize;
    } else {
      x0 = int64_t{x} + Trunc(pass.zoomX * penX);
      top = int64_t{y} + Trunc(pass.zoomY * (double(lineTop) + pass.h - fontSize));
      limitX = Trunc(pass.zoomX * fontSize);
      limitY = Trunc(pass.zoomY * fontSize);
    }
    // Glyphs whose origin falls outside about 20 by 15 tiles times S are culled, with a margin of
    // two tiles plus the glyph size on the left and top; at tile 32 and S 1, x must stay under
    // 640. Layout continues either way.
    const bool visible = (-limitX - 2 * t) * s < x0 && x0 < 20 * t * s && (-limitY - 2 * t) * s < top &&
                         top < 15 * t * s;
    if (visible) DrawGlyph(pass, x0 + (pass.natural ? offset : Trunc(pass.zoomX * offset)), top, character, font);
  }
  const int64_t bytes = static_cast<int64_t>(character.size());
  // The advance is the font width, minus the reduction times S, minus half the letter spacing per
  // byte times S, and never below 0. A 24-wide 2-byte character with reduction 2, spacing 2 and S
  // 1 advances 24 - 2 - 2 = 20.
  int64_t w = GetTextWidthWithFont(character.data(), static_cast<int>(bytes), font, 0) -
              int64_t{pass.reduction} * s - bytes * pass.letterSpacing * s / 2;
  if (w < 0) w = 0;
  penX = SaturateToInt(penX + w);
  if (!pass.drawing) Record(pass, true);
  // In list mode, the height list is cut or padded to the choice count after every character; a
  // negative count empties it.
  if (listMode) lineHeights.resize(static_cast<size_t>(std::max(GameState.choiceCount, 0)), 0);
}

void TextBox::DrawIcon(Pass& pass, int32_t number) {
  const int handle = TextResources.IconHandle(number);
  // An unloaded or out-of-range number draws nothing and does not move the pen.
  if (number < 0 || static_cast<size_t>(number) >= TextResources.iconHandles.size() || handle < 1) return;
  const int64_t s = pass.scale, t = pass.tile;
  const int64_t iw = TextResources.IconWidth(number), ih = TextResources.IconHeight(number);
  // The icon raises the line height as a large font would.
  pass.h = std::max<int32_t>(pass.h, static_cast<int32_t>(ih));
  if (pass.drawing) {
    const int64_t offset = AlignOffset(pass);
    // Corners relative to the text position.
    const int64_t left = int64_t{penX} + offset;
    const int64_t top = int64_t{lineTop} + pass.h - ih;
    const int64_t right = left + iw * s;
    // At tile size 16, the bottom edge also moves down by the icon height.
    const int64_t bottom = int64_t{lineTop} + pass.h + (t == 16 ? ih : 0);
    int64_t x0, y0, x1, y1, px, limitX, limitY;
    if (pass.natural) {
      px = int64_t{x} + penX;
      x0 = int64_t{x} + left;
      y0 = int64_t{y} + top;
      x1 = int64_t{x} + right;
      y1 = int64_t{y} + bottom;
      limitX = iw;
      limitY = ih;
    } else {
      px = int64_t{x} + Trunc(pass.zoomX * penX);
      x0 = int64_t{x} + Trunc(pass.zoomX * left);
      y0 = int64_t{y} + Trunc(pass.zoomY * top);
      x1 = int64_t{x} + Trunc(pass.zoomX * right);
      y1 = int64_t{y} + Trunc(pass.zoomY * bottom);
      limitX = Trunc(pass.zoomX * iw);
      limitY = Trunc(pass.zoomY * ih);
    }
    const bool visible = (-limitX - 2 * t) * s < px && px < 20 * t * s && (-limitY - 2 * t) * s < y0 &&
                         y0 < 15 * t * s;
    if (visible)
      DrawImageStretched(SaturateToInt(x0), SaturateToInt(y0), SaturateToInt(x1), SaturateToInt(y1), handle, true);
  }
  // The pen moves by the icon width times S.
  penX = SaturateToInt(penX + std::max<int64_t>(iw * s, 0));
  if (!pass.drawing) Record(pass, false);
}

// After the code, the base text runs up to a comma and the ruby text up to ']'. The base is drawn
// and advances the pen like ordinary characters. The ruby is drawn in colour 13 above it at size
// 10, or 5 when cell 0 is not 32, and the colour and font size are restored afterwards.
void TextBox::DrawRuby(Pass& pass) {
  const std::string& text = shownText;
  const size_t size = text.size();
  const int64_t s = pass.scale;
  pass.h = std::max(pass.h, fontSize);
  // The line is recorded before the base text, so in a measuring pass the base width does not
  // reach the line records.
  if (!pass.drawing) Record(pass, false);
  const int32_t savedColor = colorIndex;
  const int32_t savedSize = fontSize;
  const int baseFont = TextResources.GetFont(face, SaturateToInt(int64_t{fontSize} * s), FontThickness(), edgeFlag);
  const int32_t base = penX;
  const int64_t offset = AlignOffset(pass);
  const int64_t drawOffset = pass.natural ? offset : Trunc(pass.zoomX * offset);

  // The next unit up to `end`: false at the end mark or the end of the text (the mark is passed over).
  // Control codes inside the ruby are passed over whole and not applied.
  auto nextUnit = [&](char end, std::string* unit) {
    while (static_cast<size_t>(position) < size) {
      const size_t at = static_cast<size_t>(position);
      const size_t length = TextUnitLength(text, at);
      position += static_cast<int32_t>(length);
      if (length == 1 && text[at] == end) return false;
      if (text[at] == kControlByte && length >= 2) continue;
      *unit = text.substr(at, length);
      return true;
    }
    return false;
  };

  // The base text, as ordinary characters without the visibility limits and the reveal check.
  std::string unit;
  while (nextUnit(',', &unit)) {
    if (pass.drawing) {
      int64_t gx, gy;
      if (pass.natural) {
        gx = int64_t{x} + penX;
        gy = int64_t{y} + lineTop + pass.h - fontSize;
      } else {
        gx = int64_t{x} + Trunc(pass.zoomX * penX);
        gy = int64_t{y} + Trunc(pass.zoomY * (double(lineTop) + pass.h - fontSize));
      }
      DrawGlyph(pass, gx + drawOffset, gy, unit, baseFont);
    }
    const int64_t bytes = static_cast<int64_t>(unit.size());
    int64_t w = GetTextWidthWithFont(unit.data(), static_cast<int>(bytes), baseFont, 0) -
                int64_t{pass.reduction} * s - bytes * pass.letterSpacing * s / 2;
    if (w < 0) w = 0;
    penX = SaturateToInt(penX + w);
  }

  const int32_t rubySize = pass.cellTile == 32 ? 10 : 5;
  const int rubyFont = TextResources.GetFont(face, SaturateToInt(rubySize * s), FontThickness(), edgeFlag);
  const int64_t rubyY =
      int64_t{y} + Trunc(pass.zoomY * (double(pass.h) + lineTop - savedSize - double(rubySize) * s));
  std::vector<std::string> characters;
  std::string ruby;
  while (nextUnit(']', &unit)) {
    characters.push_back(unit);
    ruby += unit;
  }
  const int64_t rubyWidth = std::max(GetTextWidthWithFont(ruby.data(), static_cast<int>(ruby.size()), rubyFont, 0), 0);
  colorIndex = 13;

  if (pass.drawing && !characters.empty()) {
    const int64_t span = int64_t{penX} - base;
    auto drawAt = [&](int64_t p, const std::string& rubyChar) {
      const int64_t gx = int64_t{x} + (pass.natural ? p : Trunc(pass.zoomX * double(p))) + drawOffset;
      DrawGlyph(pass, gx, rubyY, rubyChar, rubyFont);
    };
    // A ruby wider than its base is centred over it as one string. Otherwise each ruby character
    // is centred in an equal share of the base: a base of 60 with three 10-wide characters gives
    // shares of 20 and x offsets of 5, 25 and 45.
    if (span < rubyWidth) {
      drawAt((int64_t{base} + penX) / 2 - rubyWidth / 2, ruby);
    } else {
      const int64_t k = static_cast<int64_t>(characters.size());
      for (int64_t j = 0; j < k; ++j) {
        const std::string& rubyChar = characters[static_cast<size_t>(j)];
        const int64_t wj = std::max(GetTextWidthWithFont(rubyChar.data(), static_cast<int>(rubyChar.size()), rubyFont, 0), 0);
        drawAt(span * j / k + base + (span / k - wj) / 2, rubyChar);
      }
    }
  }
  // Once drawn, the whole ruby group counts as revealed, so the reveal jumps past it.
  if (pass.drawing) progress = std::max(progress, static_cast<double>(position));
  colorIndex = savedColor;
  fontSize = savedSize;
}
