#pragma once
// Shift-JIS (code page 932) helpers. Game text is Shift-JIS bytes in std::string everywhere inside the
// player; conversion to UTF-8 happens only at the edges (file names, window title, glyphs, typed text).
#include <cstddef>
#include <string>
#include <string_view>

enum class SjisByteKind { Single, Lead, Trail };

// True for bytes that start a two-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// What byte `index` of `text` is, reading from the start (a lead byte's next byte is its trail byte).
SjisByteKind ClassifySjisByte(std::string_view text, size_t index);
// Length in bytes of the character that starts at `index` (1 or 2; 1 at a lone lead byte at the end).
size_t SjisCharLength(std::string_view text, size_t index);
// The first position at or after `from` where `needle` starts on a character boundary, or npos.
size_t SjisFind(std::string_view text, std::string_view needle, size_t from = 0);
// Replaces every occurrence of `from` found on character boundaries.
std::string SjisReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Conversions through iconv's CP932. Bytes that do not convert are kept as they are (SjisToUtf8) or become
// '?' (Utf8ToSjis, which then sets `exact`, when given, to false).
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8, bool* exact = nullptr);

// The length of the well-formed UTF-8 sequence at `index` (1 to 4), or 0 when it is malformed or cut short.
size_t Utf8SequenceLength(std::string_view text, size_t index);
bool IsValidUtf8(std::string_view text);
// Text from the host (a file name, a command-line argument) as the game spells it: UTF-8 converted to
// Shift-JIS, anything that is not UTF-8 taken as Shift-JIS bytes as it is. `exact`, when given, is set to
// false when the text held a character that Shift-JIS lacks.
std::string HostTextToSjis(std::string_view text, bool* exact = nullptr);
// Decodes one character at `index` to a Unicode code point; sets `length` to its byte count.
char32_t SjisDecodeChar(std::string_view text, size_t index, size_t* length);
