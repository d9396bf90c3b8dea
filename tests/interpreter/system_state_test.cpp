// The system state record: constructed defaults, the tile-size defaults and the save section at several
// versions.
#include <gtest/gtest.h>

#include <cstring>

#include "data/byte_cursor.h"
#include "interpreter/interpreter_test_support.h"

namespace interp_test {
namespace {

class SystemStateTest : public InterpreterTest {
 protected:
  void TearDown() override {
    TileSize = 32;
    SaveCursor.Clear();
    InterpreterTest::TearDown();
  }
};

std::vector<uint8_t> Write(const SystemState& state, const MusicNumbers& music = MusicNumbers()) {
  std::vector<uint8_t> bytes;
  SaveCursor.SetBuffer(&bytes);
  EXPECT_TRUE(state.WriteState(music));
  SaveCursor.Clear();
  return bytes;
}

bool Read(SystemState& state, const std::vector<uint8_t>& bytes, int32_t version, MusicNumbers* music = nullptr) {
  SaveCursor.SetImage(bytes);
  MusicNumbers read;
  const bool ok = state.ReadState(version, read);
  if (music) *music = read;
  return ok;
}

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return static_cast<int32_t>(v);
}
int16_t I16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// A section assembled field by field from the layout, at a given version.
struct SectionBuilder {
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void I16(int16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    I32(static_cast<int32_t>(v));
  }
  // Offsets 0 to 161: every field gets the value of its offset (bytes: the offset modulo 256).
  void Common() {
    U8(0);          // 0 reserved1
    U8(1);          // 1 reserved2
    I32(2);         // 2 play seconds
    I32(6);         // 6 reserved3
    I32(10);        // 10 BGM
    I32(14);        // 14 BGS
    F32(0.5f);      // 18 draw rate
    for (int at = 22; at <= 58; at += 4) I32(at);  // frame skip .. choice initial cursor
    for (int at = 62; at <= 92; at += 2) I16(static_cast<int16_t>(at));  // tones, flash
    for (int at = 94; at <= 126; at += 4) I32(at);  // font size .. fog opacity
    U8(130);        // move during events
    I16(131);       // party option value
    I32(133);       // key repeat delay
    I32(137);       // key repeat interval
    for (int at = 141; at <= 147; at += 2) I16(static_cast<int16_t>(at));  // cursor and entry positions
    I32(149);       // message speed
    I32(153);       // picture text speed
    I32(157);       // message open delay
    U8(161);        // choice mode
  }
};

TEST_F(SystemStateTest, ConstructedDefaults) {
  SystemState state;
  EXPECT_EQ(state.interpreter.autoFetch, 1);
  EXPECT_EQ(state.interpreter.depth, 0);
  EXPECT_EQ(MusicNumbers().bgmNumber, -1);
  EXPECT_EQ(MusicNumbers().bgsNumber, -1);
  EXPECT_EQ(state.drawRate, 1.0f);
  EXPECT_EQ(state.messageX, -1);
  EXPECT_EQ(state.choiceY, -1);
  EXPECT_EQ(state.choiceConfirmSe, -1);
  EXPECT_EQ(state.toneFramesLeft, -1);
  EXPECT_EQ(state.flashFramesTotal, -1);
  EXPECT_EQ(state.fogOpacity, 255);
  EXPECT_EQ(state.keyRepeatDelay, 16);
  EXPECT_EQ(state.keyRepeatInterval, 5);
  EXPECT_EQ(state.drawMap, 1);
  EXPECT_EQ(state.followerSpacing, 2);
  EXPECT_EQ(state.messageSpeed, 120);
  EXPECT_EQ(state.pictureTextSpeed, 1000000);
  EXPECT_EQ(state.messageOpenDelay, 1);
  EXPECT_EQ(state.choiceMode, 1);
  EXPECT_EQ(state.transitionImage, -1);
  EXPECT_EQ(state.transitionFrames, 20);
  EXPECT_EQ(state.followerOptionValues, std::vector<int32_t>(5, -1));
  EXPECT_EQ(state.confirmKeyCode, 144);
  EXPECT_EQ(state.cancelKeyCode, 145);
  EXPECT_EQ(state.subKeyCode, 146);
  EXPECT_EQ(state.confirmPadMask, 16);
  EXPECT_EQ(state.cancelPadMask, 32);
  EXPECT_EQ(state.subPadMask, 64);
}

TEST_F(SystemStateTest, TileSizeDefaults) {
  struct Case {
    int tile;
    int fontSize, cursorX, cursorY, entryX, entryY;
  };
  for (const Case& c : {Case{32, 22, 320, 137, 150, 400}, Case{16, 12, 160, 68, 75, 200}}) {
    TileSize = c.tile;
    SystemState state;
    EXPECT_EQ(state.messageFontSize, c.fontSize);
    EXPECT_EQ(state.messageCursorX, c.cursorX);
    EXPECT_EQ(state.messageCursorYOffset, c.cursorY);
    EXPECT_EQ(state.textEntryX, c.entryX);
    EXPECT_EQ(state.textEntryY, c.entryY);
  }
  TileSize = 16;
  SystemState state;
  TileSize = 32;
  state.ResetTileSizeDefaults();
  EXPECT_EQ(state.messageCursorX, 320);
}

TEST_F(SystemStateTest, AFreshSectionIs257Bytes) {
  const std::vector<uint8_t> bytes = Write(SystemState());
  ASSERT_EQ(bytes.size(), 257u);
  EXPECT_EQ(I16At(bytes, 141), 320);
  EXPECT_EQ(I16At(bytes, 143), 137);
  EXPECT_EQ(I16At(bytes, 145), 150);
  EXPECT_EQ(I16At(bytes, 147), 400);
  EXPECT_EQ(I32At(bytes, 10), -1);   // BGM
  EXPECT_EQ(I32At(bytes, 94), 22);   // font size
  EXPECT_EQ(bytes[161], 1);          // choice mode
  EXPECT_EQ(I32At(bytes, 178), 20);  // transition frames
  EXPECT_EQ(I32At(bytes, 183), 0);   // no party graphics
  EXPECT_EQ(I32At(bytes, 187), 5);   // five follower values
  EXPECT_EQ(I32At(bytes, 191), -1);
  EXPECT_EQ(I32At(bytes, 231), 144);  // confirm key
  EXPECT_EQ(I32At(bytes, 235), 16);   // confirm pad
  EXPECT_EQ(I16At(bytes, 255), 2);    // follower spacing
  SystemState withNames;
  withNames.savedPartyGraphics = {"hero.png", ""};
  EXPECT_EQ(Write(withNames).size(), 257u + 4 + 8 + 4);
}

TEST_F(SystemStateTest, ReadsAHandMadeVersion102Section) {
  SectionBuilder s;
  s.Common();
  s.I32(162);   // camera locked
  s.I32(166);   // text shadow
  s.I32(170);   // clicks
  s.I32(174);   // transition image
  s.I32(178);   // transition frames
  s.U8(182);    // transition wait
  s.I32(2);     // two party graphic names
  s.I32(3);
  s.bytes.insert(s.bytes.end(), {'a', 'b', 'c'});
  s.I32(0);     // an empty name
  s.I32(3);     // three follower values
  s.I32(7);
  s.I32(8);
  s.I32(9);
  for (int v = 1; v <= 5; ++v) s.I32(1000 + v);  // choice blend .. cancel repeat
  for (int v = 1; v <= 6; ++v) s.I32(2000 + v);  // key fields
  s.I16(3);     // follower spacing

  SystemState state;
  MusicNumbers music;
  ASSERT_TRUE(Read(state, s.bytes, 102, &music));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(state.reserved2, 1);
  EXPECT_EQ(state.playSeconds, 2);
  EXPECT_EQ(music.bgmNumber, 10);
  EXPECT_EQ(music.bgsNumber, 14);
  EXPECT_EQ(state.drawRate, 0.5f);
  EXPECT_EQ(state.frameSkipLevel, 22);
  EXPECT_EQ(state.choiceInitialCursor, 58);
  EXPECT_EQ(state.toneCurrent, (std::array<int16_t, 3>{62, 64, 66}));
  EXPECT_EQ(state.toneStart, (std::array<int16_t, 3>{74, 76, 78}));
  EXPECT_EQ(state.toneFramesTotal, 82);
  EXPECT_EQ(state.flashFramesTotal, 92);
  EXPECT_EQ(state.messageFontSize, 94);
  EXPECT_EQ(state.fogOpacity, 126);
  EXPECT_EQ(state.moveDuringEvents, 130);
  EXPECT_EQ(state.partyOptionValue, 131);
  EXPECT_EQ(state.textEntryY, 147);
  EXPECT_EQ(state.messageOpenDelay, 157);
  EXPECT_EQ(state.choiceMode, 161);
  EXPECT_EQ(state.cameraLocked, 162);
  EXPECT_EQ(state.transitionWait, 182);
  EXPECT_EQ(state.savedPartyGraphics, (std::vector<std::string>{"abc", ""}));
  // A count of 3 leaves entries 3 and 4 as they were.
  EXPECT_EQ(state.followerOptionValues, (std::vector<int32_t>{7, 8, 9, -1, -1}));
  EXPECT_EQ(state.choiceBlend, 1001);
  EXPECT_EQ(state.keyInputCancelRepeat, 1005);
  EXPECT_EQ(state.confirmKeyCode, 2001);
  EXPECT_EQ(state.confirmPadMask, 2002);
  EXPECT_EQ(state.cancelKeyCode, 2003);
  EXPECT_EQ(state.subPadMask, 2006);
  EXPECT_EQ(state.followerSpacing, 3);
  // Written back, the same bytes.
  EXPECT_EQ(Write(state).size(), s.bytes.size() + 8);  // the writer always stores five follower values
}

TEST_F(SystemStateTest, OlderVersionsKeepTheFieldsTheyLack) {
  // Version 97: no discarded word, nothing from the text shadow on.
  SectionBuilder v97;
  v97.Common();
  v97.I32(5);  // camera locked
  SystemState state97;
  ASSERT_TRUE(Read(state97, v97.bytes, 97));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(state97.cameraLocked, 5);
  EXPECT_EQ(state97.textShadow, 0);
  EXPECT_EQ(state97.transitionFrames, 20);
  EXPECT_EQ(state97.confirmKeyCode, 144);
  EXPECT_EQ(state97.followerSpacing, 2);

  // Version 96: four more bytes before the camera lock.
  SectionBuilder v96;
  v96.Common();
  v96.I32(0x7777);
  v96.I32(6);
  SystemState state96;
  ASSERT_TRUE(Read(state96, v96.bytes, 96));
  EXPECT_EQ(state96.cameraLocked, 6);

  // Version 98: the text shadow and the click switch; version 100 adds the transition and party fields.
  SectionBuilder v100;
  v100.Common();
  v100.I32(1);
  v100.I32(1);
  v100.I32(1);
  v100.I32(9);
  v100.I32(30);
  v100.U8(1);
  v100.I32(0);
  v100.I32(0);
  for (int v = 0; v < 5; ++v) v100.I32(2);
  SystemState state100;
  ASSERT_TRUE(Read(state100, v100.bytes, 100));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(state100.textShadow, 1);
  EXPECT_EQ(state100.transitionImage, 9);
  EXPECT_EQ(state100.keyInputCancelRepeat, 2);
  EXPECT_EQ(state100.confirmKeyCode, 144);
  EXPECT_EQ(state100.followerOptionValues, std::vector<int32_t>(5, -1));

  // Version 101: the key fields, but no follower spacing.
  SectionBuilder v101 = v100;
  for (int v = 1; v <= 6; ++v) v101.I32(100 + v);
  SystemState state101;
  ASSERT_TRUE(Read(state101, v101.bytes, 101));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(state101.subPadMask, 106);
  EXPECT_EQ(state101.followerSpacing, 2);
}

TEST_F(SystemStateTest, RoundTripAtTheNewestVersion) {
  SystemState state;
  state.playSeconds = 3600;
  state.toneTarget = {-255, 0, 255};
  state.savedPartyGraphics = {"\x8E\xE5\x90\x6C\x8C\xF6.png"};
  state.followerOptionValues = {1, 2, 3, 4, 5};
  state.subKeyCode = 150;
  state.followerSpacing = 4;
  SystemState copy;
  MusicNumbers music;
  ASSERT_TRUE(Read(copy, Write(state, MusicNumbers{7, 9}), SystemStateSaveVersion, &music));
  EXPECT_EQ(music.bgmNumber, 7);
  EXPECT_EQ(music.bgsNumber, 9);
  EXPECT_EQ(copy.playSeconds, 3600);
  EXPECT_EQ(copy.toneTarget, state.toneTarget);
  EXPECT_EQ(copy.savedPartyGraphics, state.savedPartyGraphics);
  EXPECT_EQ(copy.followerOptionValues, state.followerOptionValues);
  EXPECT_EQ(copy.subKeyCode, 150);
  EXPECT_EQ(copy.followerSpacing, 4);
}

TEST_F(SystemStateTest, ASectionCutShortKeepsWhatWasRead) {
  SystemState written;
  written.keyRepeatDelay = 30;
  written.confirmKeyCode = 200;
  written.cancelKeyCode = 201;
  std::vector<uint8_t> bytes = Write(written);
  bytes.resize(239);  // inside the key fields: confirm key and confirm pad fit, cancel key does not
  SystemState state;
  EXPECT_FALSE(Read(state, bytes, 102));
  EXPECT_TRUE(SaveCursor.Overrun());
  EXPECT_EQ(state.keyRepeatDelay, 30);
  EXPECT_EQ(state.confirmKeyCode, 200);
  EXPECT_EQ(state.cancelKeyCode, 145);
}

TEST_F(SystemStateTest, CountsBeyondTheDataAreRefusedBeforeGrowing) {
  SectionBuilder s;
  s.Common();
  for (int v = 0; v < 5; ++v) s.I32(0);
  s.U8(0);
  s.I32(0x40000000);  // party graphic names
  SystemState state;
  EXPECT_FALSE(Read(state, s.bytes, 102));
  EXPECT_TRUE(SaveCursor.Overrun());
  EXPECT_TRUE(state.savedPartyGraphics.empty());

  SectionBuilder t;
  t.Common();
  for (int v = 0; v < 5; ++v) t.I32(0);
  t.U8(0);
  t.I32(1);
  t.I32(-1);  // a name longer than the data
  SystemState state2;
  EXPECT_FALSE(Read(state2, t.bytes, 102));
  EXPECT_TRUE(SaveCursor.Overrun());

  SectionBuilder u;
  u.Common();
  for (int v = 0; v < 5; ++v) u.I32(0);
  u.U8(0);
  u.I32(0);
  u.I32(1000000);  // follower values
  SystemState state3;
  EXPECT_FALSE(Read(state3, u.bytes, 102));
  EXPECT_EQ(state3.followerOptionValues.size(), 5u);
}

TEST_F(SystemStateTest, CopiesCarryTheirInterpreter) {
  SystemState state;
  state.interpreter.Start(std::vector<EventCommand>{Line(0, {0})}, 4, 2);
  SystemState copy = state;
  EXPECT_TRUE(copy.interpreter.HasCommands());
  EXPECT_EQ(copy.interpreter.eventId, 4);
  EXPECT_EQ(copy.interpreter.commonEventId, 2);
}

}  // namespace
}  // namespace interp_test
