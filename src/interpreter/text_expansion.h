#pragma once
// Message text expansion. Texts written in the editor hold value escapes (variables, self variables,
// database cells, string variables) and display escapes (colour, size, speed, ...). Pass 1 replaces the
// value escapes by text; pass 2 (unless raw) turns the display escapes into in-text control codes: the
// byte 0x01, the code byte and its parameter bytes. The text renderer consumes the codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TextControlCode : uint8_t {
  Backslash = 0x01,      // a literal backslash
  Color = 0x02,          // one biased byte
  FontSize = 0x03,       // one biased byte
  LineHeight = 0x04,     // one biased byte
  EdgeOn = 0x05,
  EdgeOff = 0x06,
  LetterSpacing = 0x07,  // one raw byte
  Ruby = 0x09,           // base text, ",", ruby text and "]" follow as plain text
  InstantOn = 0x0A,
  InstantOff = 0x0B,
  Speed = 0x0C,          // two biased bytes
  ShortWait = 0x0E,
  WaitForKey = 0x0F,
  AutoClose = 0x10,
  FontFace = 0x11,       // one raw byte
  LineSpacing = 0x12,    // two biased bytes
  AlignLeft = 0x13,
  AlignCenter = 0x14,
  AlignRight = 0x15,
  Icon = 0x16,           // two biased bytes
};

// The byte that starts every control code.
constexpr char kControlByte = '\x01';
// Biased parameter bytes hold value + 14 (modulo 256); a two-byte parameter holds value / 256 + 14, then
// value % 256 + 14.
constexpr int kParameterBias = 14;

// The number of parameter bytes that follow a control code's code byte (0 for unknown codes). Parameter
// bytes wrap modulo 256 and may take any value, 0x00, 0x0A, 0x0D and 0x5C included: readers of an expanded
// text step over whole codes (TextUnitLength) before they look for line ends, blanks or escapes, and decode
// a biased byte b as (b - 14) & 0xFF. The expansion itself never removes or matches inside them.
int ControlCodeParameterCount(uint8_t code);
// The length of the unit of text at index: a control code with its parameter bytes, a two-byte Shift-JIS
// character, or one byte.
size_t TextUnitLength(std::string_view text, size_t index);

// Replacements per text. A value that brings its own escape back (a string variable
// holding "\s[1]") would otherwise be expanded without end; past this many the expansion is reported once
// and the remaining escapes are left as they stand.
constexpr int kMaxValueReplacements = 10000;
// Values that bring back an escape of their own kind (resolved again) per text; past this many the
// expansion is reported and stopped the same way.
constexpr int kMaxReentrantValues = 100;
// Nor may the replacements make the text longer than this (or than it was, when it was longer): past it the
// expansion is reported and stopped the same way.
constexpr size_t kMaxExpandedTextBytes = 1 << 20;

// A database reference of a text ("\udb[t:d:c]", "\cdb[...]", "\sdb[...]") as the expansion parses it.
struct DatabaseReference {
  size_t begin = 0;  // the backslash
  size_t end = 0;    // the last byte the reference spans: its "]", or the stand-in for a missing one
  int32_t base = 0;  // the first ID of the database's range
  int32_t type = 0;
  int32_t data = 0;
  int32_t content = 0;
  // The variable ID of the cell.
  int32_t Id() const;
};
// The first "\udb[" at or after from, else the first "\cdb[", else the first "\sdb[" (or, with leftmost, the
// one of the three that starts first); false when there is none. A missing ":" or "]" is reported and stood
// in for (the position after the opening's backslash, after the first ":", after the second ":").
bool FindDatabaseReference(std::string_view text, size_t from, DatabaseReference& reference, bool leftmost = false);

// eventId, commonEventId and originMapId are those of the calling interpreter.
std::string ExpandMessageText(std::string_view text, int32_t eventId, int32_t commonEventId, int32_t originMapId,
                              bool raw);
// Turns escaped backslashes back into "\" and edge codes back into "\E" and "\N", and drops colour codes.
std::string RevertControlCodes(const std::string& text);
