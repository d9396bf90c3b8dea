#pragma once
// Numbered pictures: images, window frames or texts that event commands put on the screen below or above
// the message and choice windows, move, zoom, rotate, tint, fade and erase over a number of ticks. The
// global Pictures holds them as PictureSlot records in ascending picture number.
//
// Every operation has a delay: 1 or more queues it in the picture (the picture's update runs it when the
// delay has run out); 0 or less applies it at once. Every value-setting operation has a duration: the
// picture goes from its current values to the new targets over that many ticks. The current value of an
// interpolated property is target + (start - target) * max(remaining, 0) / max(total, 1).
//
// Keep values leave a target unchanged: -1000000 for integer parameters, 15 for the blend, bit 0x1000000
// of the packed colour. Pictures numbered below 100000 are drawn before the message window (pass 0), the
// others after the choice window (pass 1). Positions are logical pixels, drawn times DrawScale.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/text_box.h"

inline constexpr int32_t kPictureKeep = -1000000;
inline constexpr int32_t kPictureKeepBlend = 15;
inline constexpr int32_t kPictureKeepColourBit = 0x1000000;
// Three colour percentages of 100 packed as R * 65536 + G * 256 + B: the picture drawn as it is.
inline constexpr int32_t kPictureNeutralColour = 100 * 65536 + 100 * 256 + 100;
// Pictures numbered from here on are drawn by pass 1.
inline constexpr int32_t kPicturePassOneStart = 100000;

// The values of one show or move, as the picture command hands them over. zoomX and zoomY are per axis
// (SetZoom splits a zoom by its zoom mode).
struct PictureArgs {
  int32_t splitX = 1;  // a window picture: its width in pixels
  int32_t splitY = 1;  // a window picture: its height in pixels
  int32_t x = 0;
  int32_t y = 0;
  int32_t pattern = 1;
  int32_t opacity = 255;
  int32_t blend = 0;  // 0 alpha, 1 additive, 2 subtractive, 3 multiplicative
  int32_t duration = 0;
  int32_t zoomX = 100;
  int32_t zoomY = 100;
  int32_t angle = 0;   // tenths of a degree
  int32_t anchor = 0;  // 0 top-left, 1 centre, 2 bottom-left, 3 top-right, 4 bottom-right
  int32_t colour = kPictureNeutralColour;
  int32_t delay = 0;
  bool relative = false;  // x and y are added to the picture's position

  // Zoom mode 1: the zoom applies only vertically; 2: only horizontally; else on both axes. The keep value
  // keeps both axes whatever the mode.
  void SetZoom(int32_t zoom, int32_t zoomMode);
};

// One colour percentage (100 unchanged) as a component: trunc((percent - 100) * 2.55).
int32_t PictureColourComponent(int32_t percent);
// The three components of a packed colour R * 65536 + G * 256 + B.
std::array<int32_t, 3> UnpackPictureColour(int32_t packed);

class PictureSlot {
 public:
  // Kinds of the operations (also element 1 of a queued operation).
  static constexpr int32_t kShowFile = 0;
  static constexpr int32_t kShowText = 1;
  static constexpr int32_t kMoveOp = 2;
  static constexpr int32_t kEraseOp = 3;
  static constexpr int32_t kShowWindow = 4;

  // The text box at (0, 0), then ResetDefaults.
  PictureSlot();

  // Number -1, no images, position 0, pattern 1, opacity 0, blend 0, no change, zooms 100, angle 0, piece
  // sizes 0, split 1 x 1, colours 0, anchor 0, not a string or window picture, not erasing, hidden, no
  // queued operations.
  void ResetDefaults();

  // Gives this picture the images of the file (from the picture cache, loaded when needed). False (after a
  // message box) when the file is missing or not an image: the picture keeps what it had.
  bool PictureControl(const std::string& name, int32_t splitX, int32_t splitY);

  // A file picture (kind kShowFile) or a window picture (kind kShowWindow) of the named file.
  void Set(const std::string& name, const PictureArgs& args, int32_t kind);
  // A string picture of an expanded text (the split of args is not used).
  void SetText(const std::string& text, const PictureArgs& args);
  // New targets without a new file or anchor.
  void Move(const PictureArgs& args);
  // Fades the picture out over duration ticks (tinting it towards the colour) and removes it.
  void Erase(int32_t duration, int32_t delay, int32_t colour);
  // One tick count of the running change: remaining -= TicksPerFrame, below 0 it becomes -1.
  void CountDown();

  // One frame: the due delayed operations, the text reveal, the change or the erase.
  void Update();
  // The erase ended: the file is let go and the list removes the picture.
  void FinishErase();
  // Draws the picture in its current state.
  void Draw();

  // The picture's record in a save, on SaveCursor. ReadState fills a fresh slot; with reload the picture's
  // file is loaded (or its text measured) again so that it shows at once, without it the picture stays
  // hidden and no graphic is touched. False on a short record (the cursor is marked).
  bool WriteState() const;
  bool ReadState(bool reload);
  // The reload of ReadState for a picture read without it: its file is loaded again (a window keeps its
  // saved size) and shown once it has an image, or its text is measured and shown.
  void ShowAfterRead();

  // The current values.
  int32_t CurrentX() const { return Current(xTarget, xStart); }
  int32_t CurrentY() const { return Current(yTarget, yStart); }
  int32_t CurrentOpacity() const { return Current(opacityTarget, opacityStart); }
  int32_t CurrentZoomX() const { return Current(zoomXTarget, zoomXStart); }
  int32_t CurrentZoomY() const { return Current(zoomYTarget, zoomYStart); }
  int32_t CurrentAngle() const { return Current(angleTarget, angleStart); }
  int32_t CurrentColour(int c) const {
    return Current(colourTarget[static_cast<size_t>(c)], colourStart[static_cast<size_t>(c)]);
  }
  int32_t Current(int32_t target, int32_t start) const;

  // --- the record, in its order ---
  int image = 0;          // the whole image of the shown file (0: none)
  int previousImage = 0;  // the image before the last show (0: the last show was the first)
  TextBox textBox;        // the text of a string picture
  std::vector<int> pieces;          // the pattern cells, row by row
  std::vector<int> previousPieces;  // the pieces before the last show
  std::string releasedName;         // the file handed to ReleasePictureFile when the file changes
  std::string fileName;             // data-folder relative; "" for a string picture
  int32_t xTarget = 0;
  int32_t xStart = 0;
  int32_t yTarget = 0;
  int32_t yStart = 0;
  int32_t patternTarget = 1;  // 1-based piece number
  int32_t patternStart = 1;
  int32_t opacityTarget = 0;
  int32_t opacityStart = 0;
  int32_t blendTarget = 0;  // drawn with the platform blend mode blend + 1
  int32_t blendStart = 0;
  int32_t remaining = 0;  // ticks left of the current change; -1 finished
  int32_t total = 0;
  int32_t zoomXTarget = 100;
  int32_t zoomXStart = 100;
  int32_t zoomYTarget = 100;
  int32_t zoomYStart = 100;
  int32_t angleTarget = 0;
  int32_t angleStart = 0;
  int32_t pieceWidth = 0;  // a string picture: the measured text size (logical pixels)
  int32_t previousPieceWidth = 0;
  int32_t pieceHeight = 0;
  int32_t previousPieceHeight = 0;
  std::array<int32_t, 3> colourTarget{};  // -255..255 per component, 0 unchanged
  std::array<int32_t, 3> colourStart{};
  std::vector<std::string> queuedNames;       // the file name or text of each queued operation
  std::vector<std::vector<int32_t>> queue;    // [delay, kind, operands...]
  uint8_t stringFlag = 0;
  uint8_t windowFlag = 0;
  int16_t anchorTarget = 0;
  int16_t anchorStart = 0;
  int32_t number = -1;
  int32_t splitX = 1;  // a window picture: its width in pixels
  int32_t splitY = 1;  // a window picture: its height in pixels
  uint8_t erasing = 0;
  uint8_t erased = 0;
  uint8_t hidden = 1;

  // Not part of the record: the pattern whose too-large report was shown last (0: none), so that a pattern
  // beyond the pieces is reported once rather than every frame.
  int32_t reportedPattern = 0;

 private:
  // Steps shared by the value-setting operations.
  void SettleStarts();
  void ApplyTargets(const PictureArgs& args, bool withAnchor);
  void ApplyFirstShowStarts(const PictureArgs& args);
  void RunQueued(const std::vector<int32_t>& entry, const std::string& name);
};

class PictureList {
 public:
  // In ascending picture number; numbers are unique.
  std::vector<PictureSlot> slots;

  // The picture with that number, or null.
  PictureSlot* Find(int32_t number);
  const PictureSlot* Find(int32_t number) const;

  // A file picture, or a window picture when window is set (args.splitX and args.splitY: its size). A
  // fresh picture is inserted in number order when none has the number.
  void Show(int32_t number, const std::string& name, const PictureArgs& args, bool window);
  // A string picture of an expanded text.
  void ShowText(int32_t number, const std::string& text, const PictureArgs& args);
  // Nothing when no picture has the number.
  void Move(int32_t number, const PictureArgs& args);
  void Erase(int32_t number, int32_t duration, int32_t delay, int32_t colour);
  // Empties the queue of delayed operations of that picture.
  void CancelDelayed(int32_t number);
  // -1 when no picture has the number; kind 0 x, 1 y, 2 width, 3 height, 4 pattern, 5 opacity, 6 angle,
  // 7 zoom; another kind -1.
  int32_t GetProperty(int32_t number, int32_t kind) const;

  // Every picture's update; finished erases (and shows whose file was missing) leave the list.
  void Update();
  // Pass 0: the pictures numbered below 100000; pass 1: the others; in ascending number.
  void DrawPass(int pass);

  // Removes every picture; with release set also releases the whole picture cache.
  void Clear(bool release);
  // Rebuilds every cache entry from its file in place, then gives every picture its images again. Stops
  // (after a message box) at the first file that is missing.
  void RePictureControl();

  // The pictures' section of a save, on SaveCursor: a 16-bit count and each picture's record. ReadState
  // replaces the list only when the whole section was read.
  bool WriteState() const;
  bool ReadState(bool reload);
  // PictureSlot::ShowAfterRead for every picture.
  void ShowAfterRead();
};

extern PictureList Pictures;
