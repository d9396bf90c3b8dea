// The key input command: the play keys sampled once and waited for, with repeats; any keyboard key and any
// pad button, with keys held when the wait starts ignored until released.
#include <gtest/gtest.h>

#include "core/input_state.h"
#include "interpreter/cmd_test_support.h"
#include "platform/input.h"
#include "platform/testing.h"

namespace interp_test {
namespace {

// Tests the key input command (code 123), which stores a code for the input it finds into variable
// 1: 10 for confirm, 11 for cancel, 12 for sub, the direction value, 100 plus a keyboard key
// index, or 300-odd for a pad button. Setup and teardown reset Input, the edge memory and injected
// platform input, so no press leaks between tests. Without the wait bit one sample is stored and
// the probe line runs in the same call. With it, the runner's keyInputWait stays set across Frame
// calls until a qualifying press, and the probe runs one call later.
constexpr int32_t kTarget = 2000001;
// The low two bits choose the direction form: 1 reads dir4 and 2 reads dir8; 3 selects neither.
constexpr int32_t kFour = 1;
constexpr int32_t kEight = 2;
constexpr int32_t kConfirm = 0x10;
constexpr int32_t kCancel = 0x20;
constexpr int32_t kSub = 0x40;
constexpr int32_t kWait = 0x80;
// Bits 8-9 choose the device; 0x300 stores 0 at once and, with the wait bit, never ends the wait.
constexpr int32_t kKeyboard = 0x100;
constexpr int32_t kPad = 0x200;

// The command stores into kTarget, variable 1.
EventCommand Key(int32_t options) { return Line(0, {123, kTarget, options}); }

class KeyInputTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Input = InputState();
    input_testing::ForgetEdgeMemory();
    platform_testing::ClearInjectedInput();
    map.AddProbes(1);
    // -99 is a sentinel, so a test can tell a stored 0 from no store at all.
    SetVar(1, -99);
  }
  void TearDown() override {
    Input = InputState();
    input_testing::ForgetEdgeMemory();
    platform_testing::ClearInjectedInput();
    CommandTest::TearDown();
  }
  // A fresh frame of input: nothing held, nothing pressed.
  void ClearInput() { Input = InputState(); }
  void Hold(int key) { Input.keys[static_cast<size_t>(key)] = 1; }
  // The line after the command ran (it runs in the call after the one that ends a wait).
  bool Finished() { return map.probeLog.size() == 1; }
  // Reset clears keyInputWait without storing.
  bool Waiting() const { return runner.keyInputWait != 0; }
};

struct SampleCase {
  const char* name;
  int32_t options;
  void (*press)(InputState&);
  int32_t expected;
};

// The press function sets Input before a run without the wait bit. The order of checks shows in
// the cases: confirm wins over cancel, keys come before directions, and the keyboard scan skips
// return and space.
const SampleCase kSampleCases[] = {
    {"nothing held", kConfirm | kCancel | kSub | kFour, [](InputState&) {}, 0},
    {"confirm held", kConfirm, [](InputState& i) { i.confirm = 1; }, 10},
    {"confirm wins over cancel", kConfirm | kCancel, [](InputState& i) { i.confirm = i.cancel = 1; }, 10},
    {"cancel", kConfirm | kCancel, [](InputState& i) { i.cancel = 1; }, 11},
    {"sub", kSub, [](InputState& i) { i.sub = 1; }, 12},
    {"a key not selected", kCancel, [](InputState& i) { i.confirm = 1; }, 0},
    {"four directions", kFour, [](InputState& i) { i.dir4 = 6; i.dir8 = 9; }, 6},
    {"eight directions: up and right", kEight, [](InputState& i) { i.dir4 = 6; i.dir8 = 9; }, 9},
    {"keys before directions", kConfirm | kEight, [](InputState& i) { i.confirm = 1; i.dir8 = 2; }, 10},
    {"directions value 3 select none", 3, [](InputState& i) { i.dir4 = 2; i.dir8 = 2; }, 0},
    {"held keys in the immediate form", kConfirm, [](InputState& i) { i.confirm = 1; i.confirmPressed = 0; }, 10},
    {"keyboard", kKeyboard, [](InputState& i) { i.keys[KEY_A] = 1; }, 100 + KEY_A},
    {"keyboard skips the fixed keys", kKeyboard, [](InputState& i) { i.keys[KEY_RETURN] = i.keys[KEY_SPACE] = 1; }, 0},
    {"right control alone", kKeyboard, [](InputState& i) { i.keys[KEY_RCONTROL] = 1; }, 157},
    {"device 3 stores 0", 0x300 | kConfirm, [](InputState& i) { i.confirm = 1; }, 0},
};

class SampleTable : public KeyInputTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleTable, StoresOnce) {
  GetParam().press(Input);
  Run({Key(GetParam().options), Probe(0, 0)});
  EXPECT_EQ(Var(1), GetParam().expected);
  EXPECT_TRUE(Finished());
}

// Non-alphanumeric characters become underscores, because gtest parameter names allow only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SampleTable, ::testing::ValuesIn(kSampleCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST_F(KeyInputTest, PadButtons) {
  // The bit two places above PAD_BUTTON_1 stores 303, where PAD_BUTTON_1 itself stores 301.
  platform_testing::InjectPadState(PAD_BUTTON_1 << 2);
  Run({Key(kPad)});
  EXPECT_EQ(Var(1), 303);
  platform_testing::InjectPadState(0);
  Run({Key(kPad)});
  EXPECT_EQ(Var(1), 0);
}

// A held confirm is not enough; a new confirmPressed edge ends the wait. The value is stored in
// that frame, and the probe runs in the next.
TEST_F(KeyInputTest, WaitingForConfirmNeedsANewPress) {
  Input.confirm = 1;  // held from the previous message
  Run({Key(kWait | kConfirm), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(Var(1), -99);  // nothing is stored while waiting
  Frame();
  EXPECT_TRUE(Waiting());
  Input.confirmPressed = 1;
  Frame();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Var(1), 10);
  EXPECT_FALSE(Finished());
  Frame();
  EXPECT_TRUE(Finished());
}

// Repeat pulses end a wait only while MainInterpreter allows them for that key. With only cancel's
// repeat allowed, the wait ends with 11 even though confirm is also held.
TEST_F(KeyInputTest, RepeatPulsesEndAWaitOnlyWhenAllowed) {
  Input.confirm = 1;
  Input.confirmRepeat = 1;
  Input.cancel = 1;
  Input.cancelRepeat = 1;
  Run({Key(kWait | kConfirm | kCancel), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  MainInterpreter.keyInputCancelRepeat = 1;
  Frame();
  EXPECT_EQ(Var(1), 11);
  EXPECT_FALSE(Waiting());
  MainInterpreter.keyInputCancelRepeat = 0;
  MainInterpreter.keyInputConfirmRepeat = 1;
  Run({Key(kWait | kConfirm | kCancel)});
  EXPECT_EQ(Var(1), 10);
}

// Direction waits read the dir4Repeat and dir8Repeat forms, while sub needs a fresh subPressed.
TEST_F(KeyInputTest, WaitingForDirectionsUsesTheRepeatForms) {
  Input.dir4 = 8;
  Input.dir8 = 9;
  Run({Key(kWait | kFour), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  Input.dir4Repeat = 8;
  Frame();
  EXPECT_EQ(Var(1), 8);
  ClearInput();
  Input.dir8Repeat = 7;
  Run({Key(kWait | kEight)});
  EXPECT_EQ(Var(1), 7);
  ClearInput();
  Input.sub = 1;
  Run({Key(kWait | kSub), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  Input.subPressed = 1;
  Frame();
  EXPECT_EQ(Var(1), 12);
}

// Z is held when the wait starts, so it is ignored until released; the later A, scanned before Z,
// ends the wait.
TEST_F(KeyInputTest, WaitingForAnyKeyIgnoresAKeyHeldAtTheStart) {
  Hold(KEY_Z);
  Run({Key(kWait | kKeyboard), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  Frame();
  EXPECT_TRUE(Waiting());
  // Another key pressed meanwhile (scanned before Z) ends the wait.
  Hold(KEY_A);
  Frame();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Var(1), 100 + KEY_A);

  // Released and pressed again, the first key counts.
  ClearInput();
  Hold(KEY_Z);
  Run({Key(kWait | kKeyboard)});
  EXPECT_TRUE(Waiting());
  ClearInput();
  Frame();
  EXPECT_TRUE(Waiting());
  Hold(KEY_Z);
  Frame();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Var(1), 100 + KEY_Z);
}

// A pad button held at the start counts only after a frame with it released.
TEST_F(KeyInputTest, WaitingForAPadButtonIgnoresOneHeldAtTheStart) {
  platform_testing::InjectPadState(PAD_BUTTON_1);
  Run({Key(kWait | kPad), Probe(0, 0)});
  EXPECT_TRUE(Waiting());
  platform_testing::InjectPadState(0);
  Frame();
  EXPECT_TRUE(Waiting());
  platform_testing::InjectPadState(PAD_BUTTON_1);
  Frame();
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Var(1), 301);
}

// Even confirm pressed and a held key leave the unknown device waiting.
TEST_F(KeyInputTest, AnUnknownDeviceNeverEndsAWait) {
  Input.confirm = Input.confirmPressed = 1;
  Hold(KEY_A);
  Run({Key(kWait | 0x300 | kConfirm), Probe(0, 0)});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(Waiting());
  EXPECT_FALSE(Finished());
  EXPECT_EQ(Var(1), -99);
  // A reset ends it without storing.
  runner.Reset();
  EXPECT_FALSE(Waiting());
}

// While GameLoadedFlag is set, PollKeyInput samples nothing; the first frame after clearing it
// stores confirm's 10.
TEST_F(KeyInputTest, NothingIsSampledRightAfterALoad) {
  Input.confirm = 1;
  Run({Key(kWait | kConfirm)});
  Input.confirmPressed = 1;
  GameLoadedFlag = 1;
  runner.PollKeyInput();
  EXPECT_TRUE(Waiting());
  GameLoadedFlag = 0;
  Frame();
  EXPECT_EQ(Var(1), 10);
}

}  // namespace
}  // namespace interp_test
