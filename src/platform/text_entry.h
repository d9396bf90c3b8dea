#pragma once
// The keyboard text entry: one line of text typed by the player through SDL's text input, with the
// desktop's input method. While the input method composes a text it is shown at the caret; committed text
// is inserted there. Text comes and goes as Shift-JIS, and the maximum length is counted in Shift-JIS bytes
// (characters that Shift-JIS cannot hold are not taken).
//
// Keys of the active entry: Enter (either) finishes it, Esc cancels it when the entry allows that,
// Backspace and Delete remove a character, Left, Right, Home and End move the caret. While the input
// method composes, it has these keys to itself. A key acts only when it went down while the entry was
// active: one already held when the entry became active (the Enter that ended the entry before) does
// nothing, nor do its repeats, until it is let go; the repeats of a key pressed in the entry act (a held
// Backspace goes on deleting). A key still held when the window gets the focus back (SDL lets it up as the
// focus goes and then reports it down again as a new press) is held from before in the same way.
//
// Handles are positive and never reused; operations on an unknown handle do nothing and return -1. Entries
// are plain records: they can be made and fed before InitializeKit (typed text then comes only from the
// testing hooks below).
#include <array>
#include <cstdint>
#include <string>

// A new entry holding no text, not yet active. maxLength: the most Shift-JIS bytes it takes (0 or less:
// none). escapeCancels: 1 lets Esc cancel it. The two further options are accepted for compatibility; 0 is
// the only form this player offers. Returns the handle.
int CreateTextEntry(int maxLength, int escapeCancels, int option1 = 0, int option2 = 0);
// Gives the entry the keyboard (taking it from any other entry) and starts it typing again: SDL's text
// input is switched on. 0, or -1.
int ActivateTextEntry(int handle);
// 0 while typing (or not yet finished), 1 finished with Enter, 2 cancelled with Esc; -1 for an unknown
// handle.
int GetTextEntryState(int handle);
// The text typed so far, in Shift-JIS ("" for an unknown handle).
std::string GetTextEntryText(int handle);
// True while an entry has the keyboard: from ActivateTextEntry until it is finished, cancelled or deleted.
bool IsTextEntryActive();
// True once after an entry was finished or cancelled by its key (Enter or Esc, which is down at that
// moment), then false until another entry ends so. The input poll asks, so that the game takes that key as
// held rather than as a new press.
bool TakeTextEntryEnd();
// Removes the entry; text input is switched off when it was the active one. 0, or -1.
int DeleteTextEntry(int handle);
// Draws the entry with the default font (SetDefaultFontSize and friends), the top-left corner of its
// first character at (x, y): the typed text, the input method's text with its underline and its selected
// part, and a blinking caret while the entry is active. 0, or -1.
int DrawTextEntry(int x, int y, int handle);
// The colours of every entry, 0x00RRGGBB (MakeColor); -1 leaves a colour unchanged:
//   0 typed text, 1 the input method's text, 2 its selected part (the part being converted), 3 the caret,
//   4 the underline of the input method's text, 5 and 6 kept for candidate lists (the input method draws
//   its own), 7, 8 and 9 the edges of 0, 1 and 2 (drawn by edged default fonts), 10 the background of the
//   selected part, 11 the background of the input method's text (none until set).
int SetTextEntryColors(const std::array<int32_t, 12>& colors);

namespace text_entry_testing {
// Feeds the active entry the way the window's events do.
void TypeText(const std::string& utf8);
// The input method's text being composed; cursor and selection in characters of it.
void Compose(const std::string& utf8, int cursor, int selectionLength);
// A key press by key code (KEY_RETURN, KEY_ESCAPE, KEY_BACK, ...).
void PressKey(int keyCode);
// The active entry's handle (0 none), its caret (a byte offset) and its composed text in Shift-JIS.
int ActiveEntry();
int Caret(int handle);
std::string Composition(int handle);
// Whether SDL's text input is on (tracked, so that headless runs can check it).
bool TextInputOn();
// Forgets every entry (and an end that TakeTextEntryEnd has not told yet) and sets the colours back to
// their defaults.
void Reset();
}  // namespace text_entry_testing
