/*
 * Sets up the main interpreter's system state, derives the message and text-entry positions from
 * the tile size, and writes and reads the state through SaveCursor. WriteState emits all fields in
 * one fixed order. ReadState reads them back in the same order, but it reads the later fields only
 * from saves whose version is high enough, so both must change together. Floats travel as their
 * raw 32-bit pattern.
 */
#include "interpreter/system_state.h"

#include <cstring>

#include "core/globals.h"
#include "data/byte_cursor.h"

SystemState::SystemState() {
  interpreter.Init(0, 1);
  ResetTileSizeDefaults();
}

// 22 when TileSize is 32, 12 for any other tile size.
int32_t SystemState::DefaultMessageFontSize() { return TileSize == 32 ? 22 : 12; }

void SystemState::ResetTileSizeDefaults() {
  // For t = 32: cursor x 320, y offset 1376 / 10 = 137, entry x 1504 / 10 = 150, entry y 400; for
  // t = 16: 160, 68, 75, 200.
  const int32_t t = TileSize;
  messageFontSize = DefaultMessageFontSize();
  messageCursorX = static_cast<int16_t>(t * 10);
  // T x 4.3, T x 4.7 and T x 12.5 truncated toward zero, in whole numbers.
  messageCursorYOffset = static_cast<int16_t>(t * 43 / 10);
  textEntryX = static_cast<int16_t>(t * 47 / 10);
  textEntryY = static_cast<int16_t>(t * 125 / 10);
}

namespace {

// memcpy carries the bits without conversion, so ReadFloat gives back exactly the value written.
void WriteFloat(ByteCursor& cursor, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  cursor.WriteU32(bits);
}

bool ReadFloat(ByteCursor& cursor, float& value) {
  uint32_t bits = 0;
  // On a failed read value is left as it was.
  if (!cursor.ReadU32(bits)) return false;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace

bool SystemState::WriteState(const MusicNumbers& music) const {
  // No write result is checked and true is returned in every case.
  ByteCursor& c = SaveCursor;
  c.WriteU8(reserved1);
  c.WriteU8(reserved2);
  c.WriteI32(playSeconds);
  c.WriteI32(reserved3);
  // The music numbers come from the caller, not from this state, and ReadState hands them back the
  // same way.
  c.WriteI32(music.bgmNumber);
  c.WriteI32(music.bgsNumber);
  WriteFloat(c, drawRate);
  c.WriteI32(frameSkipLevel);
  c.WriteI32(messageTagNumber);
  c.WriteI32(messageX);
  c.WriteI32(messageY);
  c.WriteI32(choiceX);
  c.WriteI32(choiceY);
  c.WriteI32(choiceConfirmSe);
  c.WriteI32(choiceCursorSe);
  c.WriteI32(choiceCancelSe);
  c.WriteI32(choiceInitialCursor);
  for (int16_t v : toneCurrent) c.WriteI16(v);
  for (int16_t v : toneTarget) c.WriteI16(v);
  for (int16_t v : toneStart) c.WriteI16(v);
  c.WriteI16(toneFramesLeft);
  c.WriteI16(toneFramesTotal);
  for (int16_t v : flashColour) c.WriteI16(v);
  c.WriteI16(flashFramesLeft);
  c.WriteI16(flashFramesTotal);
  c.WriteI32(messageFontSize);
  c.WriteI32(panoramaNumber);
  c.WriteI32(panoramaScrollX);
  c.WriteI32(panoramaScrollY);
  c.WriteI32(fogNumber);
  c.WriteI32(fogScrollX);
  c.WriteI32(fogScrollY);
  c.WriteI32(fogBlend);
  c.WriteI32(fogOpacity);
  c.WriteU8(moveDuringEvents);
  c.WriteI16(partyOptionValue);
  c.WriteI32(keyRepeatDelay);
  c.WriteI32(keyRepeatInterval);
  c.WriteI16(messageCursorX);
  c.WriteI16(messageCursorYOffset);
  c.WriteI16(textEntryX);
  c.WriteI16(textEntryY);
  c.WriteI32(messageSpeed);
  c.WriteI32(pictureTextSpeed);
  c.WriteI32(messageOpenDelay);
  c.WriteU8(choiceMode);
  c.WriteI32(cameraLocked);
  c.WriteI32(textShadow);
  c.WriteI32(clickAdvancesMessages);
  c.WriteI32(transitionImage);
  c.WriteI32(transitionFrames);
  c.WriteU8(transitionWait);
  // Names go out as a 32-bit count, then each one as a 32-bit length followed by its bytes;
  // follower values go out as a count followed by 32-bit values.
  c.WriteU32(static_cast<uint32_t>(savedPartyGraphics.size()));
  for (const auto& name : savedPartyGraphics) {
    c.WriteU32(static_cast<uint32_t>(name.size()));
    c.WriteBytes(name.data(), static_cast<int64_t>(name.size()));
  }
  c.WriteU32(static_cast<uint32_t>(followerOptionValues.size()));
  for (int32_t v : followerOptionValues) c.WriteI32(v);
  c.WriteI32(choiceBlend);
  c.WriteI32(panoramaDivisor);
  c.WriteI32(fogDivisor);
  c.WriteI32(keyInputConfirmRepeat);
  c.WriteI32(keyInputCancelRepeat);
  c.WriteI32(confirmKeyCode);
  c.WriteI32(confirmPadMask);
  c.WriteI32(cancelKeyCode);
  c.WriteI32(cancelPadMask);
  c.WriteI32(subKeyCode);
  c.WriteI32(subPadMask);
  // Written last; ReadState reads it only from saves of version 102 or later.
  c.WriteI16(followerSpacing);
  return true;
}

// Fields that an older save lacks are not reset: they keep the values they held before the read.
bool SystemState::ReadState(int32_t saveVersion, MusicNumbers& music) {
  ByteCursor& c = SaveCursor;
  // Every read tests its bound first; the first that does not fit marks the cursor and ends the read.
  if (!c.ReadU8(reserved1) || !c.ReadU8(reserved2) || !c.ReadI32(playSeconds) || !c.ReadI32(reserved3) ||
      !c.ReadI32(music.bgmNumber) || !c.ReadI32(music.bgsNumber) || !ReadFloat(c, drawRate) || !c.ReadI32(frameSkipLevel) ||
      !c.ReadI32(messageTagNumber) || !c.ReadI32(messageX) || !c.ReadI32(messageY) || !c.ReadI32(choiceX) ||
      !c.ReadI32(choiceY) || !c.ReadI32(choiceConfirmSe) || !c.ReadI32(choiceCursorSe) ||
      !c.ReadI32(choiceCancelSe) || !c.ReadI32(choiceInitialCursor))
    return false;
  for (auto* tone : {&toneCurrent, &toneTarget, &toneStart})
    for (int16_t& v : *tone)
      if (!c.ReadI16(v)) return false;
  if (!c.ReadI16(toneFramesLeft) || !c.ReadI16(toneFramesTotal)) return false;
  for (int16_t& v : flashColour)
    if (!c.ReadI16(v)) return false;
  if (!c.ReadI16(flashFramesLeft) || !c.ReadI16(flashFramesTotal) || !c.ReadI32(messageFontSize) ||
      !c.ReadI32(panoramaNumber) || !c.ReadI32(panoramaScrollX) || !c.ReadI32(panoramaScrollY) ||
      !c.ReadI32(fogNumber) || !c.ReadI32(fogScrollX) || !c.ReadI32(fogScrollY) || !c.ReadI32(fogBlend) ||
      !c.ReadI32(fogOpacity) || !c.ReadU8(moveDuringEvents) || !c.ReadI16(partyOptionValue) ||
      !c.ReadI32(keyRepeatDelay) || !c.ReadI32(keyRepeatInterval) || !c.ReadI16(messageCursorX) ||
      !c.ReadI16(messageCursorYOffset) || !c.ReadI16(textEntryX) || !c.ReadI16(textEntryY) ||
      !c.ReadI32(messageSpeed) || !c.ReadI32(pictureTextSpeed) || !c.ReadI32(messageOpenDelay) ||
      !c.ReadU8(choiceMode))
    return false;
  // Saves of version 96 or older hold one extra 32-bit value before cameraLocked; it is read and
  // dropped.
  if (saveVersion <= 96) {
    int32_t discarded = 0;
    if (!c.ReadI32(discarded)) return false;
  }
  if (!c.ReadI32(cameraLocked)) return false;
  // Version 98 adds the text shadow and click-advance settings; before it, both keep their current
  // values.
  if (saveVersion >= 98) {
    if (!c.ReadI32(textShadow) || !c.ReadI32(clickAdvancesMessages)) return false;
  }
  // Version 100 adds the transition settings, the party graphic names, the follower values, the
  // blend and divisors, and the repeat settings.
  if (saveVersion >= 100) {
    if (!c.ReadI32(transitionImage) || !c.ReadI32(transitionFrames) || !c.ReadU8(transitionWait)) return false;
    uint32_t nameCount = 0;
    if (!c.ReadU32(nameCount)) return false;
    // Each name takes at least its 4-byte length: a count the data cannot hold is an overrun before the
    // list is grown.
    if (static_cast<int64_t>(nameCount) * 4 > c.Remaining()) {
      c.Fail();
      return false;
    }
    // The list only grows: a saved count of 1 over three held names replaces the first name and
    // leaves the other two as they were.
    if (savedPartyGraphics.size() < nameCount) savedPartyGraphics.resize(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
      uint32_t length = 0;
      if (!c.ReadU32(length)) return false;
      std::string name;
      // The length is checked against the bytes left before the string is resized, so an oversized
      // length fails without allocating.
      if (static_cast<int64_t>(length) > c.Remaining()) {
        c.Fail();
        return false;
      }
      name.resize(length);
      if (!c.ReadBytes(name.data(), static_cast<int64_t>(length))) return false;
      savedPartyGraphics[i] = std::move(name);
    }
    uint32_t valueCount = 0;
    if (!c.ReadU32(valueCount)) return false;
    // The same bound as for the names, exact here because each value takes 4 bytes.
    if (static_cast<int64_t>(valueCount) * 4 > c.Remaining()) {
      c.Fail();
      return false;
    }
    // Grows only, like the name list.
    if (followerOptionValues.size() < valueCount) followerOptionValues.resize(valueCount);
    for (uint32_t i = 0; i < valueCount; ++i)
      if (!c.ReadI32(followerOptionValues[i])) return false;
    if (!c.ReadI32(choiceBlend) || !c.ReadI32(panoramaDivisor) || !c.ReadI32(fogDivisor) ||
        !c.ReadI32(keyInputConfirmRepeat) || !c.ReadI32(keyInputCancelRepeat))
      return false;
  }
  // Before version 101 the key and pad settings keep their current values.
  if (saveVersion >= 101) {
    if (!c.ReadI32(confirmKeyCode) || !c.ReadI32(confirmPadMask) || !c.ReadI32(cancelKeyCode) ||
        !c.ReadI32(cancelPadMask) || !c.ReadI32(subKeyCode) || !c.ReadI32(subPadMask))
      return false;
  }
  if (saveVersion >= 102) {
    if (!c.ReadI16(followerSpacing)) return false;
  }
  // True means every field this version holds was read; after a false, the fields read before the
  // failure have already been overwritten.
  return true;
}
