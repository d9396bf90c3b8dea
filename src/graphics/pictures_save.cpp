// The numbered pictures in a save: a 16-bit count, then per picture its number, erase flags, anchor,
// kind flags, text or file name (16-bit length counting a NUL), targets, split, pattern, opacity, blend,
// the running change's ticks, zoom, angle and the colour's target and start. Start values, image handles,
// pieces and delayed operations are not saved.
#include <algorithm>
#include <limits>

#include "data/byte_cursor.h"
#include "graphics/pictures.h"
#include "interpreter/system_state.h"

namespace {

// The bytes of a picture record with an empty name (the NUL alone).
constexpr int64_t kMinPictureBytes = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 1 + 8 + 8 + 12 + 8 + 12 + 24;
// The longest name or text the 16-bit length can carry with its NUL.
constexpr size_t kMaxSavedNameLength = std::numeric_limits<uint16_t>::max() - 1;

}  // namespace

bool PictureSlot::WriteState() const {
  ByteCursor& c = SaveCursor;
  c.WriteI32(number);
  c.WriteU8(erasing);
  c.WriteU8(erased);
  c.WriteI16(anchorTarget);
  c.WriteU8(stringFlag);
  c.WriteU8(windowFlag);
  const std::string& name = stringFlag ? textBox.sourceText : fileName;
  const std::string_view text(name.data(), std::min(name.find('\0'), std::min(name.size(), kMaxSavedNameLength)));
  c.WriteU16(static_cast<uint16_t>(text.size() + 1));
  c.WriteBytes(text.data(), static_cast<int64_t>(text.size()));
  c.WriteU8(0);
  for (int32_t v : {xTarget, yTarget, splitX, splitY, patternTarget, opacityTarget, blendTarget, remaining, total,
                    zoomXTarget, zoomYTarget, angleTarget})
    c.WriteI32(v);
  for (int32_t v : colourTarget) c.WriteI32(v);
  for (int32_t v : colourStart) c.WriteI32(v);
  return !c.Overrun();
}

bool PictureSlot::ReadState(bool reload) {
  ByteCursor& c = SaveCursor;
  uint16_t length = 0;
  std::string name;
  if (!c.ReadI32(number) || !c.ReadU8(erasing) || !c.ReadU8(erased) || !c.ReadI16(anchorTarget) ||
      !c.ReadU8(stringFlag) || !c.ReadU8(windowFlag) || !c.ReadU16(length) || !c.ReadText(length, name) ||
      !c.ReadI32(xTarget) || !c.ReadI32(yTarget) || !c.ReadI32(splitX) || !c.ReadI32(splitY))
    return false;
  if (stringFlag) {
    textBox.sourceText = name;
  } else {
    fileName = name;
    releasedName = name;
  }
  if (!c.ReadI32(patternTarget) || !c.ReadI32(opacityTarget) || !c.ReadI32(blendTarget) || !c.ReadI32(remaining) ||
      !c.ReadI32(total) || !c.ReadI32(zoomXTarget) || !c.ReadI32(zoomYTarget) || !c.ReadI32(angleTarget))
    return false;
  for (int32_t& v : colourTarget)
    if (!c.ReadI32(v)) return false;
  for (int32_t& v : colourStart)
    if (!c.ReadI32(v)) return false;
  // The fields after the split are not touched by the reload.
  if (reload) ShowAfterRead();
  return true;
}

void PictureSlot::ShowAfterRead() {
  if (stringFlag) {
    hidden = 0;
    textBox.speed = MainInterpreter.pictureTextSpeed;
    textBox.Measure(&pieceWidth, &pieceHeight);
    return;
  }
  if (windowFlag) {
    const int32_t width = splitX, height = splitY;
    PictureControl(fileName, 3, 3);
    splitX = width;
    splitY = height;
  } else {
    PictureControl(fileName, splitX, splitY);
  }
  if (image != 0) hidden = 0;
}

bool PictureList::WriteState() const {
  ByteCursor& c = SaveCursor;
  const size_t count = std::min<size_t>(slots.size(), std::numeric_limits<int16_t>::max());
  c.WriteU16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) slots[i].WriteState();
  return !c.Overrun();
}

bool PictureList::ReadState(bool reload) {
  ByteCursor& c = SaveCursor;
  int16_t count = 0;
  if (!c.ReadI16(count)) return false;
  if (count < 0) return false;
  if (!c.CheckCount(count, kMinPictureBytes)) return false;
  std::vector<PictureSlot> read(static_cast<size_t>(count));
  for (PictureSlot& slot : read)
    if (!slot.ReadState(reload)) return false;
  slots = std::move(read);
  return true;
}

void PictureList::ShowAfterRead() {
  for (PictureSlot& slot : slots) slot.ShowAfterRead();
}
