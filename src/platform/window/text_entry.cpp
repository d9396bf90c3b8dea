// The keyboard text entry over SDL's text input: committed text (SDL_TEXTINPUT), the input method's text
// being composed (SDL_TEXTEDITING and its long form) and the editing keys (SDL_KEYDOWN) reach the active
// entry through the window's event pump.
#include "platform/text_entry.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <utility>

#include "common/sjis.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/text/font_store.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"
#include "platform/window/text_entry_internal.h"

namespace {

constexpr uint32_t kNoColor = 0xFFFFFFFFu;

struct Entry {
  int maxBytes = 0;
  bool escapeCancels = false;
  int state = 0;           // 0 typing, 1 finished, 2 cancelled
  std::string text;        // Shift-JIS
  size_t caret = 0;        // byte offset on a character boundary
  std::string composing;   // the input method's text, Shift-JIS
  int composeCursor = 0;   // in characters of `composing`
  int composeSelection = 0;
};

constexpr std::array<uint32_t, 12> kDefaultColors{
    0xFFFFFF, 0xFFFF80, 0xFFFFFF, 0xFFFFFF, 0xFFFF80, 0xFFFFFF,
    0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x3050A0, kNoColor,
};

struct TextEntries {
  std::map<int, Entry> entries;
  int nextHandle = 1;
  int active = 0;
  bool textInputOn = false;
  // An entry was finished or cancelled by its key since TakeTextEntryEnd last asked.
  bool endedByKey = false;
  // The keys that went down while the active entry was open and are still down: only these act on it, so
  // that a key held from before (the Enter that ended the last entry) and its repeats do nothing.
  std::bitset<SDL_NUM_SCANCODES> pressedInside;
  // The keys that were down when the window lost the focus and have not been let go since while it had it.
  // SDL lets every held key up as the focus goes, and when the focus comes back while one is still held,
  // its next key-down (the keyboard's repeat, with its text) comes as a new press: such a key is held from
  // before, in an entry open then or later, until it is let go.
  std::bitset<SDL_NUM_SCANCODES> heldAcrossFocus;
  // The keys let go in this pump of the events since the last event of another kind: SDL sends the key-ups
  // of the focus going all together, right before the focus-lost event.
  std::bitset<SDL_NUM_SCANCODES> justReleased;
  // The last event was a key-down (or a repeat) of a key held from before: SDL sends the text of a key right
  // after its key-down, so the text event that comes next is that key's and is dropped with it.
  bool dropKeyText = false;
  std::array<uint32_t, 12> colors = kDefaultColors;
  SDL_Rect inputRect{-1, -1, 0, 0};
};

TextEntries& Entries() {
  static TextEntries* entries = new TextEntries;
  return *entries;
}

Entry* Find(int handle) {
  auto& map = Entries().entries;
  auto it = map.find(handle);
  return it == map.end() ? nullptr : &it->second;
}

void SetTextInput(bool on) {
  TextEntries& e = Entries();
  if (e.textInputOn == on) return;
  e.textInputOn = on;
  if (!windowkit::IsRunning()) return;
  if (on) {
    // Long compositions arrive whole, and the input method may show its own candidate list.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

// Ends typing into the active entry (finished or cancelled).
void Deactivate() {
  TextEntries& e = Entries();
  e.active = 0;
  SetTextInput(false);
}

Entry* ActiveRecord() { return Entries().active ? Find(Entries().active) : nullptr; }

bool KnownScancode(SDL_Scancode scancode) { return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES; }

// Byte offset of the character before `offset`.
size_t PreviousCharacter(const std::string& text, size_t offset) {
  size_t previous = 0;
  for (size_t i = 0; i < offset; i += SjisCharLength(text, i)) previous = i;
  return previous;
}

// Each character of a UTF-8 text that Shift-JIS can hold, as Shift-JIS; control characters are dropped.
std::string ToSjisCharacters(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, utf8.size() - i);
    const std::string character = utf8.substr(i, length);
    i += length;
    if (length == 1 && lead < 0x20) continue;
    if (lead == 0x7F) continue;
    const std::string sjis = Utf8ToSjis(character);
    if (sjis.empty() || (sjis == "?" && character != "?")) continue;
    out += sjis;
  }
  return out;
}

void Insert(Entry& entry, const std::string& utf8) {
  const std::string sjis = ToSjisCharacters(utf8);
  const size_t room = entry.maxBytes > 0 && static_cast<size_t>(entry.maxBytes) > entry.text.size()
                          ? static_cast<size_t>(entry.maxBytes) - entry.text.size()
                          : 0;
  size_t take = 0;
  for (size_t i = 0; i < sjis.size();) {
    const size_t length = SjisCharLength(sjis, i);
    if (take + length > room) break;
    take += length;
    i += length;
  }
  entry.text.insert(entry.caret, sjis, 0, take);
  entry.caret += take;
}

void Compose(Entry& entry, const std::string& utf8, int cursor, int selection) {
  entry.composing = ToSjisCharacters(utf8);
  entry.composeCursor = std::max(cursor, 0);
  entry.composeSelection = std::max(selection, 0);
}

void PressKey(Entry& entry, int key) {
  // While the input method composes, the keys are its own.
  if (!entry.composing.empty()) return;
  switch (key) {
    case KEY_RETURN:
    case KEY_NUMPADENTER:
      entry.state = 1;
      Entries().endedByKey = true;
      Deactivate();
      break;
    case KEY_ESCAPE:
      if (!entry.escapeCancels) break;
      entry.state = 2;
      Entries().endedByKey = true;
      Deactivate();
      break;
    case KEY_BACK:
      if (entry.caret > 0) {
        const size_t start = PreviousCharacter(entry.text, entry.caret);
        entry.text.erase(start, entry.caret - start);
        entry.caret = start;
      }
      break;
    case KEY_DELETE:
      if (entry.caret < entry.text.size()) entry.text.erase(entry.caret, SjisCharLength(entry.text, entry.caret));
      break;
    case KEY_LEFT:
      if (entry.caret > 0) entry.caret = PreviousCharacter(entry.text, entry.caret);
      break;
    case KEY_RIGHT:
      if (entry.caret < entry.text.size()) entry.caret += SjisCharLength(entry.text, entry.caret);
      break;
    case KEY_HOME:
      entry.caret = 0;
      break;
    case KEY_END:
      entry.caret = entry.text.size();
      break;
    default:
      break;
  }
}

// Byte offset of character `n` of a Shift-JIS text (its end when it has fewer).
size_t CharacterOffset(const std::string& text, int n) {
  size_t offset = 0;
  for (int k = 0; k < n && offset < text.size(); ++k) offset += SjisCharLength(text, offset);
  return offset;
}

int Width(const std::string& text) {
  return text.empty() ? 0 : GetTextWidth(text.data(), static_cast<int>(text.size()));
}

uint32_t Color(int slot) { return Entries().colors[static_cast<size_t>(slot)]; }

// Tells the input method where the caret is (window coordinates), so that its own window sits beside it.
void PlaceInputMethod(int x, int y, int height) {
  SDL_Window* window = windowkit::Window();
  if (!window || !Entries().textInputOn) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const SDL_Rect screen = windowkit::ScreenRectIn(w, h);
  SDL_Rect rect{screen.x + x * screen.w / 640, screen.y + y * screen.h / 480, 1, std::max(1, height * screen.h / 480)};
  SDL_Rect& last = Entries().inputRect;
  if (rect.x == last.x && rect.y == last.y && rect.h == last.h) return;
  last = rect;
  SDL_SetTextInputRect(&rect);
}

}  // namespace

int CreateTextEntry(int maxLength, int escapeCancels, int, int) {
  TextEntries& e = Entries();
  const int handle = e.nextHandle++;
  Entry entry;
  entry.maxBytes = maxLength;
  entry.escapeCancels = escapeCancels != 0;
  e.entries.emplace(handle, std::move(entry));
  return handle;
}

int ActivateTextEntry(int handle) {
  Entry* entry = Find(handle);
  if (!entry) return -1;
  entry->state = 0;
  entry->composing.clear();
  Entries().active = handle;
  Entries().pressedInside.reset();
  SetTextInput(true);
  return 0;
}

int GetTextEntryState(int handle) {
  const Entry* entry = Find(handle);
  return entry ? entry->state : -1;
}

std::string GetTextEntryText(int handle) {
  const Entry* entry = Find(handle);
  return entry ? entry->text : std::string();
}

int DeleteTextEntry(int handle) {
  TextEntries& e = Entries();
  if (!Find(handle)) return -1;
  e.entries.erase(handle);
  if (e.active == handle) Deactivate();
  return 0;
}

bool IsTextEntryActive() { return ActiveRecord() != nullptr; }

bool TakeTextEntryEnd() { return std::exchange(Entries().endedByKey, false); }

int DrawTextEntry(int x, int y, int handle) {
  const Entry* entry = Find(handle);
  if (!entry) return -1;
  text_internal::Font* font = text_internal::DefaultFont();
  const int height = font ? font->size : 16;
  const bool active = Entries().active == handle;

  const std::string before = entry->text.substr(0, entry->caret);
  const std::string after = entry->text.substr(entry->caret);
  int pen = x;
  DrawTextAt(pen, y, before, Color(0), Color(7));
  pen += Width(before);

  int caretX = pen;
  if (!entry->composing.empty()) {
    const std::string& c = entry->composing;
    const size_t selStart = CharacterOffset(c, entry->composeCursor);
    const size_t selEnd = std::max(selStart, CharacterOffset(c, entry->composeCursor + entry->composeSelection));
    const int fullWidth = Width(c);
    if (Color(11) != kNoColor) DrawRectangle(pen, y, pen + fullWidth, y + height, Color(11), true);
    const std::string head = c.substr(0, selStart);
    const std::string selected = c.substr(selStart, selEnd - selStart);
    const std::string tail = c.substr(selEnd);
    DrawTextAt(pen, y, head, Color(1), Color(8));
    const int selX = pen + Width(head);
    if (!selected.empty() && Color(10) != kNoColor)
      DrawRectangle(selX, y, selX + Width(selected), y + height, Color(10), true);
    DrawTextAt(selX, y, selected, Color(2), Color(9));
    DrawTextAt(selX + Width(selected), y, tail, Color(1), Color(8));
    DrawRectangle(pen, y + height - 1, pen + fullWidth, y + height, Color(4), true);
    caretX = selX;
    pen += fullWidth;
  }
  DrawTextAt(pen, y, after, Color(0), Color(7));

  if (active) {
    PlaceInputMethod(caretX, y, height);
    // The caret blinks: shown for half a second, hidden for the next.
    if ((GetClockMilliseconds() / 500) % 2 == 0) DrawRectangle(caretX, y, caretX + 2, y + height, Color(3), true);
  }
  return 0;
}

int SetTextEntryColors(const std::array<int32_t, 12>& colors) {
  for (size_t i = 0; i < colors.size(); ++i)
    if (colors[i] != -1) Entries().colors[i] = static_cast<uint32_t>(colors[i]) & 0xFFFFFFu;
  return 0;
}

namespace windowkit {

void BeginTextEntryEvents() { Entries().justReleased.reset(); }

void HandleTextEntryEvent(const SDL_Event& event) {
  TextEntries& e = Entries();
  // Only the event right after a held key's key-down is that key's text; any other text (the input method's
  // commit, the keys pressed here) is taken.
  const bool afterHeldKey = std::exchange(e.dropKeyText, false);
  if (event.type != SDL_KEYUP) {
    const std::bitset<SDL_NUM_SCANCODES> released = std::exchange(e.justReleased, {});
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
      e.heldAcrossFocus |= released;
  }
  switch (event.type) {
    case SDL_TEXTINPUT:
      if (Entry* entry = ActiveRecord(); entry && !afterHeldKey) {
        entry->composing.clear();
        Insert(*entry, event.text.text);
      }
      break;
    case SDL_TEXTEDITING:
      if (Entry* entry = ActiveRecord()) Compose(*entry, event.edit.text, event.edit.start, event.edit.length);
      break;
    case SDL_TEXTEDITING_EXT:
      if (Entry* entry = ActiveRecord())
        Compose(*entry, event.editExt.text ? event.editExt.text : "", event.editExt.start, event.editExt.length);
      SDL_free(event.editExt.text);
      break;
    case SDL_KEYDOWN:
      if (Entry* entry = ActiveRecord(); entry && KnownScancode(event.key.keysym.scancode)) {
        const auto key = static_cast<size_t>(event.key.keysym.scancode);
        // A key-down that is no repeat went down here, unless it is a key held since the focus went; a
        // repeat acts only for a key that went down here.
        if (!event.key.repeat && !e.heldAcrossFocus.test(key)) e.pressedInside.set(key);
        if (e.pressedInside.test(key)) {
          PressKey(*entry, KeyCodeFor(event.key.keysym.scancode, event.key.keysym.sym));
        } else {
          e.dropKeyText = true;
        }
      }
      break;
    case SDL_KEYUP:
      // Let go (with the focus, or as it goes: then the focus-lost event that follows holds it again).
      if (KnownScancode(event.key.keysym.scancode)) {
        const auto key = static_cast<size_t>(event.key.keysym.scancode);
        e.pressedInside.reset(key);
        e.heldAcrossFocus.reset(key);
        e.justReleased.set(key);
      }
      break;
    default:
      break;
  }
}

}  // namespace windowkit

namespace text_entry_testing {

void TypeText(const std::string& utf8) {
  if (Entry* entry = ActiveRecord()) {
    entry->composing.clear();
    Insert(*entry, utf8);
  }
}

void Compose(const std::string& utf8, int cursor, int selectionLength) {
  if (Entry* entry = ActiveRecord()) ::Compose(*entry, utf8, cursor, selectionLength);
}

void PressKey(int keyCode) {
  if (Entry* entry = ActiveRecord()) ::PressKey(*entry, keyCode);
}

int ActiveEntry() { return Entries().active; }

int Caret(int handle) {
  const Entry* entry = Find(handle);
  return entry ? static_cast<int>(entry->caret) : -1;
}

std::string Composition(int handle) {
  const Entry* entry = Find(handle);
  return entry ? entry->composing : std::string();
}

bool TextInputOn() { return Entries().textInputOn; }

void Reset() {
  TextEntries& e = Entries();
  if (e.active) Deactivate();
  e.entries.clear();
  e.endedByKey = false;
  e.pressedInside.reset();
  e.heldAcrossFocus.reset();
  e.justReleased.reset();
  e.dropKeyText = false;
  e.colors = kDefaultColors;
  e.inputRect = SDL_Rect{-1, -1, 0, 0};
}

}  // namespace text_entry_testing
