// The keyboard text entry: typed text, the input method's composition, editing keys, the Shift-JIS length
// limit, Enter and Esc, SDL's text events through the window's pump, and drawing.
#include "platform/text_entry.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "platform/draw.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_test_support.h"

namespace {

using namespace text_entry_testing;

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  int Open(int maxLength, int escapeCancels = 0) {
    const int handle = CreateTextEntry(maxLength, escapeCancels, 0, 0);
    EXPECT_EQ(ActivateTextEntry(handle), 0);
    return handle;
  }
};

TEST_F(TextEntryTest, HandlesAreFreshAndUnknownOnesAreRefused) {
  const int a = CreateTextEntry(10, 0);
  const int b = CreateTextEntry(10, 0);
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(GetTextEntryState(a), 0);
  EXPECT_EQ(DeleteTextEntry(a), 0);
  EXPECT_EQ(DeleteTextEntry(a), -1);
  for (int bad : {0, -1, a, 9999}) {
    EXPECT_EQ(GetTextEntryState(bad), -1);
    EXPECT_EQ(GetTextEntryText(bad), "");
    EXPECT_EQ(ActivateTextEntry(bad), -1);
    EXPECT_EQ(DrawTextEntry(0, 0, bad), -1);
  }
  EXPECT_NE(CreateTextEntry(10, 0), a);
}

TEST_F(TextEntryTest, TypedTextComesBackInShiftJis) {
  const int h = Open(20);
  TypeText("ab");
  TypeText("テスト");
  EXPECT_EQ(GetTextEntryText(h), "ab\x83" "e\x83X\x83g");
  EXPECT_EQ(GetTextEntryState(h), 0);
  PressKey(KEY_RETURN);
  EXPECT_EQ(GetTextEntryState(h), 1);
  EXPECT_EQ(ActiveEntry(), 0);
  EXPECT_FALSE(TextInputOn());
  // Once finished it takes nothing more.
  TypeText("c");
  EXPECT_EQ(GetTextEntryText(h), "ab\x83" "e\x83X\x83g");
}

TEST_F(TextEntryTest, TheLimitCountsShiftJisBytesAndKeepsWholeCharacters) {
  struct Case {
    int max;
    const char* typed;
    std::string expected;
  };
  const Case cases[] = {
      {4, "テスト", "\x83" "e\x83X"},
      {5, "テスト", "\x83" "e\x83X"},
      {5, "aテスト", "a\x83" "e\x83X"},
      {3, "abcd", "abc"},
      {0, "abc", ""},
      {-1, "abc", ""},
      {10, "ｱ", "\xB1"},          // a half-width kana is one byte
      {10, "a\x01\tb", "ab"},     // control characters are not taken
      {10, "a😀b", "ab"},         // nor characters Shift-JIS lacks
      {10, "¥~\\", "\\~\\"},       // the yen sign is the backslash byte of code page 932
  };
  for (const Case& c : cases) {
    const int h = Open(c.max);
    TypeText(c.typed);
    EXPECT_EQ(GetTextEntryText(h), c.expected) << c.typed << " max " << c.max;
    DeleteTextEntry(h);
  }
}

TEST_F(TextEntryTest, EditingKeysWorkByCharacters) {
  const int h = Open(30);
  TypeText("aテb");
  EXPECT_EQ(Caret(h), 4);
  PressKey(KEY_LEFT);
  EXPECT_EQ(Caret(h), 3);
  PressKey(KEY_LEFT);
  EXPECT_EQ(Caret(h), 1);
  TypeText("ス");
  EXPECT_EQ(GetTextEntryText(h), "a\x83X\x83" "eb");
  PressKey(KEY_BACK);
  EXPECT_EQ(GetTextEntryText(h), "a\x83" "eb");
  PressKey(KEY_DELETE);
  EXPECT_EQ(GetTextEntryText(h), "ab");
  PressKey(KEY_HOME);
  PressKey(KEY_BACK);
  EXPECT_EQ(GetTextEntryText(h), "ab");
  PressKey(KEY_END);
  PressKey(KEY_RIGHT);
  PressKey(KEY_DELETE);
  EXPECT_EQ(Caret(h), 2);
  PressKey(KEY_BACK);
  PressKey(KEY_BACK);
  PressKey(KEY_BACK);
  EXPECT_EQ(GetTextEntryText(h), "");
}

// Each end by a key is told once to the input poll; an Esc that does not cancel is no end.
TEST_F(TextEntryTest, EscCancelsOnlyWhenAllowed) {
  const int keep = Open(10, 0);
  TypeText("x");
  PressKey(KEY_ESCAPE);
  EXPECT_EQ(GetTextEntryState(keep), 0);
  EXPECT_FALSE(TakeTextEntryEnd());
  PressKey(KEY_NUMPADENTER);
  EXPECT_EQ(GetTextEntryState(keep), 1);
  EXPECT_TRUE(TakeTextEntryEnd());
  EXPECT_FALSE(TakeTextEntryEnd());

  const int cancel = Open(10, 1);
  TypeText("y");
  PressKey(KEY_ESCAPE);
  EXPECT_EQ(GetTextEntryState(cancel), 2);
  EXPECT_EQ(GetTextEntryText(cancel), "y");
  EXPECT_EQ(ActiveEntry(), 0);
  EXPECT_TRUE(TakeTextEntryEnd());
}

TEST_F(TextEntryTest, TheInputMethodHasTheKeysWhileItComposes) {
  const int h = Open(20, 1);
  Compose("てすと", 1, 2);
  EXPECT_EQ(Composition(h), "\x82\xC4\x82\xB7\x82\xC6");
  PressKey(KEY_RETURN);
  PressKey(KEY_ESCAPE);
  PressKey(KEY_BACK);
  EXPECT_EQ(GetTextEntryState(h), 0);
  // Committing ends the composition.
  TypeText("テスト");
  EXPECT_EQ(Composition(h), "");
  EXPECT_EQ(GetTextEntryText(h), "\x83" "e\x83X\x83g");
  // An empty composition gives the keys back.
  Compose("x", 1, 0);
  Compose("", 0, 0);
  PressKey(KEY_RETURN);
  EXPECT_EQ(GetTextEntryState(h), 1);
}

TEST_F(TextEntryTest, ActivatingTakesTheKeyboardFromAnotherEntry) {
  const int a = Open(10);
  const int b = Open(10);
  TypeText("z");
  EXPECT_EQ(GetTextEntryText(a), "");
  EXPECT_EQ(GetTextEntryText(b), "z");
  EXPECT_EQ(DeleteTextEntry(b), 0);
  EXPECT_EQ(ActiveEntry(), 0);
  EXPECT_FALSE(TextInputOn());
}

// --- through the window's events ---

class TextEntryEventTest : public windowtest::KitTest {
 protected:
  void SetUp() override {
    windowtest::KitTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    windowtest::KitTest::TearDown();
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowtest::WindowId();
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushComposition(const char* utf8, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = windowtest::WindowId();
    std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    e.edit.start = start;
    e.edit.length = length;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_F(TextEntryEventTest, TextEventsReachTheActiveEntry) {
  const int h = CreateTextEntry(20, 1);
  PushText("no");  // nothing is active yet
  ProcessMessage();
  ASSERT_EQ(ActivateTextEntry(h), 0);
  EXPECT_TRUE(TextInputOn());
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
  PushComposition("にほん", 0, 3);
  ProcessMessage();
  EXPECT_EQ(Composition(h), "\x82\xC9\x82\xD9\x82\xF1");
  PushText("日本");
  windowtest::PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  windowtest::PushKey(false, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  PushText("a");
  windowtest::PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  ProcessMessage();
  EXPECT_EQ(GetTextEntryText(h), "\x93\xFA" "a");
  EXPECT_EQ(GetTextEntryState(h), 1);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
  // The keys still reach the key state.
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_RETURN], 1);
}

// The key that ended one entry (or an Esc held from before), still down when the next entry opens, does not
// act on that one, nor do its repeats; once let go, the next entry takes its text and its Enter.
TEST_F(TextEntryEventTest, AKeyHeldFromBeforeTheEntryAndItsRepeatsDoNothing) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    int firstEnd;  // the state that key gives the first entry
  };
  const Case cases[] = {
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 1},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 2},
  };
  using windowtest::PushKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int first = CreateTextEntry(20, 1);
    ASSERT_EQ(ActivateTextEntry(first), 0);
    PushText("abc");
    PushKey(true, c.scancode, c.symbol);
    ProcessMessage();
    ASSERT_EQ(GetTextEntryState(first), c.firstEnd);

    const int second = CreateTextEntry(20, 1);
    ASSERT_EQ(ActivateTextEntry(second), 0);
    for (int i = 0; i < 3; ++i) PushKey(true, c.scancode, c.symbol, true);
    ProcessMessage();
    EXPECT_EQ(GetTextEntryState(second), 0);
    EXPECT_EQ(ActiveEntry(), second);
    PushKey(false, c.scancode, c.symbol);
    PushText("de");
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
    ProcessMessage();
    EXPECT_EQ(GetTextEntryState(second), 1);
    EXPECT_EQ(GetTextEntryText(second), "de");
    DeleteTextEntry(first);
    DeleteTextEntry(second);
  }
}

// SDL sends a key's text right after its key-down, and a repeat's after the repeat, while text input is on
// (only while an entry is open). A key held from before the entry opened (the confirm key that closed a
// message, a walking key held across a wait) types nothing, nor do its repeats, until it is let go; a letter
// pressed in the entry types, and so do its repeats. The input method's text comes with no key-down of its
// own: it is taken while a key from before is held.
TEST_F(TextEntryEventTest, AKeyHeldFromBeforeTheEntryTypesNothing) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    const char* text;
    bool pressedInside;
    const char* entered;
  };
  const Case cases[] = {
      {"Z held from before", SDL_SCANCODE_Z, SDLK_z, "z", false, "Bob"},
      {"Space held from before", SDL_SCANCODE_SPACE, SDLK_SPACE, " ", false, "Bob"},
      {"D held from before", SDL_SCANCODE_D, SDLK_d, "d", false, "Bob"},
      {"a letter pressed in the entry", SDL_SCANCODE_X, SDLK_x, "x", true, "xxxxBob"},
  };
  using windowtest::PushKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto press = [&c](bool repeat) {
      PushKey(true, c.scancode, c.symbol, repeat);
      if (SDL_IsTextInputActive()) PushText(c.text);
    };
    const int h = CreateTextEntry(20, 0);
    if (!c.pressedInside) {
      press(false);
      ProcessMessage();
    }
    ASSERT_EQ(ActivateTextEntry(h), 0);
    if (c.pressedInside) press(false);
    for (int i = 0; i < 3; ++i) press(true);
    PushText("B");  // committed by the input method
    PushKey(false, c.scancode, c.symbol);
    for (const auto& [scancode, symbol, text] :
         {std::tuple{SDL_SCANCODE_O, SDLK_o, "o"}, std::tuple{SDL_SCANCODE_B, SDLK_b, "b"}}) {
      PushKey(true, scancode, symbol);
      PushText(text);
      PushKey(false, scancode, symbol);
    }
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
    ProcessMessage();
    EXPECT_EQ(GetTextEntryState(h), 1);
    EXPECT_EQ(GetTextEntryText(h), c.entered);
    DeleteTextEntry(h);
  }
}

// What SDL sends when the window loses the focus under a held key and gets it back while the key is still
// held: the key's key-up and then the focus-lost event; the focus-gained event, then the keyboard's next
// repeat of the key as a new key-down (no repeat) with its text, and its repeats with theirs. The key is
// held from before: it types nothing and does not end the entry until it is let go with the focus, be it
// held from before the entry opened or pressed in it; then "ok" typed is taken.
TEST_F(TextEntryEventTest, AKeyHeldWhileTheFocusGoesAndComesBackTypesNothingUntilLetGo) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    const char* text;  // what the key types ("" none)
    bool pressedInside;
    const char* typedFirst;  // committed by the input method before the key goes down
    const char* entered;
  };
  const Case cases[] = {
      {"A held from before", SDL_SCANCODE_A, SDLK_a, "a", false, "", "ok"},
      {"Enter held from before", SDL_SCANCODE_RETURN, SDLK_RETURN, "", false, "", "ok"},
      {"a letter pressed in the entry", SDL_SCANCODE_X, SDLK_x, "x", true, "", "xxok"},
      {"Backspace pressed in the entry", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "", true, "abcd", "abok"},
  };
  using windowtest::PushKey;
  using windowtest::PushWindowEvent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto press = [&c](bool repeat) {
      PushKey(true, c.scancode, c.symbol, repeat);
      if (*c.text && SDL_IsTextInputActive()) PushText(c.text);
    };
    const int h = CreateTextEntry(20, 0);
    if (!c.pressedInside) {
      press(false);
      ProcessMessage();
    }
    ASSERT_EQ(ActivateTextEntry(h), 0);
    if (*c.typedFirst) PushText(c.typedFirst);
    if (c.pressedInside) press(false);
    press(true);
    ProcessMessage();
    // Another window takes the focus and gives it back; the key is held all along.
    PushKey(false, c.scancode, c.symbol);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ProcessMessage();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    press(false);
    for (int i = 0; i < 3; ++i) press(true);
    ProcessMessage();
    EXPECT_EQ(GetTextEntryState(h), 0);
    PushKey(false, c.scancode, c.symbol);
    ProcessMessage();
    for (const auto& [scancode, symbol, text] :
         {std::tuple{SDL_SCANCODE_O, SDLK_o, "o"}, std::tuple{SDL_SCANCODE_K, SDLK_k, "k"}}) {
      PushKey(true, scancode, symbol);
      PushText(text);
      PushKey(false, scancode, symbol);
    }
    ProcessMessage();
    EXPECT_EQ(GetTextEntryState(h), 0);
    EXPECT_EQ(ActiveEntry(), h);
    EXPECT_EQ(GetTextEntryText(h), c.entered);
    DeleteTextEntry(h);
  }
}

// Only the key-ups that come with the focus-lost event hold a key across it: a key let go a frame before
// the focus went, and pressed again once it is back, types.
TEST_F(TextEntryEventTest, AKeyLetGoBeforeTheFocusWentTypesOnceItIsBack) {
  using windowtest::PushKey;
  using windowtest::PushWindowEvent;
  const int h = CreateTextEntry(20, 0);
  ASSERT_EQ(ActivateTextEntry(h), 0);
  auto tap = [] {
    PushKey(true, SDL_SCANCODE_A, SDLK_a);
    PushText("a");
    PushKey(false, SDL_SCANCODE_A, SDLK_a);
  };
  tap();
  ProcessMessage();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ProcessMessage();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  tap();
  ProcessMessage();
  EXPECT_EQ(GetTextEntryText(h), "aa");
}

// The repeats of a key pressed in the entry act as in any text field.
TEST_F(TextEntryEventTest, ABackspaceHeldInTheEntryGoesOnDeleting) {
  const int h = CreateTextEntry(20, 0);
  ASSERT_EQ(ActivateTextEntry(h), 0);
  PushText("abcd");
  windowtest::PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  windowtest::PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
  windowtest::PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
  ProcessMessage();
  EXPECT_EQ(GetTextEntryText(h), "a");
}

TEST_F(TextEntryEventTest, DrawsTextCompositionAndCaret) {
  platform_testing::FakeClock clock;
  clock.Install();
  SetDefaultFontSize(16);
  const int h = CreateTextEntry(20, 0);
  ActivateTextEntry(h);
  TypeText("AB");
  std::array<int32_t, 12> colors;
  colors.fill(-1);
  colors[0] = 0xFF0000;  // typed text
  colors[1] = 0x00FF00;  // composition
  colors[3] = 0x0000FF;  // caret
  colors[4] = 0xFFFF00;  // underline
  ASSERT_EQ(SetTextEntryColors(colors), 0);
  ClearScreen();
  ASSERT_EQ(DrawTextEntry(100, 200, h), 0);
  auto count = [](int x1, int y1, int x2, int y2, uint32_t rgb) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += (platform_testing::ReadBackBufferPixel(x, y) & 0xFFFFFF) == rgb;
    return n;
  };
  EXPECT_GT(count(100, 200, 116, 216, 0xFF0000), 10);
  // The caret stands after the two half-width characters, the whole cell high.
  EXPECT_EQ(count(116, 200, 118, 216, 0x0000FF), 32);
  // Half a second later it is hidden.
  clock.Advance(500);
  ClearScreen();
  DrawTextEntry(100, 200, h);
  EXPECT_EQ(count(116, 200, 118, 216, 0x0000FF), 0);

  // The composition sits at the caret, underlined, and the typed text after the caret moves on.
  clock.Advance(500);
  PressKey(KEY_LEFT);
  Compose("x", 1, 0);
  ClearScreen();
  DrawTextEntry(100, 200, h);
  EXPECT_GT(count(108, 200, 116, 215, 0x00FF00), 3);
  EXPECT_EQ(count(108, 215, 116, 216, 0xFFFF00), 8);
  EXPECT_GT(count(116, 200, 124, 216, 0xFF0000), 3);
  EXPECT_EQ(count(116, 200, 118, 216, 0x0000FF), 32);  // the caret at the composition's cursor
  platform_testing::SetClock({}, {});
}

}  // namespace
