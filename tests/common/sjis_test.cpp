// Shift-JIS helpers: byte classes, searching on character boundaries and CP932 conversions.
#include <gtest/gtest.h>

#include <string>

#include "common/sjis.h"

namespace {

TEST(SjisTest, ClassifiesBytesFromTheStart) {
  // "aソ\表" : 61 | 83 5C | 5C | 95 5C
  const std::string text = "a\x83\x5C\\\x95\x5C";
  struct Case {
    size_t index;
    SjisByteKind kind;
  } cases[] = {
      {0, SjisByteKind::Single}, {1, SjisByteKind::Lead},   {2, SjisByteKind::Trail},
      {3, SjisByteKind::Single}, {4, SjisByteKind::Lead},   {5, SjisByteKind::Trail},
      {6, SjisByteKind::Single},  // past the end
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySjisByte(text, c.index), c.kind) << c.index;
  // A lone lead byte at the end is a single byte; half-width katakana are single bytes.
  EXPECT_EQ(ClassifySjisByte("a\x83", 1), SjisByteKind::Single);
  EXPECT_EQ(ClassifySjisByte("\xB1\x5C", 1), SjisByteKind::Single);
  EXPECT_EQ(SjisCharLength("\x83\x5C", 0), 2u);
  EXPECT_EQ(SjisCharLength("\x83", 0), 1u);
}

TEST(SjisTest, FindMatchesOnlyOnCharacterBoundaries) {
  const std::string text = "\x83\x5C\x95\x5C\\n";  // ソ表\n
  EXPECT_EQ(SjisFind(text, "\\"), 4u);
  EXPECT_EQ(SjisFind(text, "\\n"), 4u);
  EXPECT_EQ(SjisFind(text, "\x5C\x95"), std::string::npos);  // across a character
  EXPECT_EQ(SjisFind(text, "\x95\x5C"), 2u);
  EXPECT_EQ(SjisFind(text, "\x95\x5C", 3), std::string::npos);
  EXPECT_EQ(SjisFind(text, ""), 0u);
  EXPECT_EQ(SjisFind("@@", "@", 1), 1u);
  // "\x81\x40" (ideographic space) holds "@" (0x40) as its trail byte.
  EXPECT_EQ(SjisFind("\x81\x40@", "@"), 2u);
  EXPECT_EQ(SjisReplaceAll("\x83\x5C\\n\\n", "\\n", "|"), "\x83\x5C||");
  EXPECT_EQ(SjisReplaceAll("\x83\x5C\x83\x5C", "\\", "/"), "\x83\x5C\x83\x5C");
}

TEST(SjisTest, Cp932RoundTrips) {
  struct Case {
    const char* sjis;
    const char* utf8;
  } cases[] = {
      {"\x5C", "\x5C"},                          // backslash, not the yen sign
      {"\x7E", "\x7E"},                          // tilde, not the overline
      {"\x87\x40", "\xE2\x91\xA0"},              // ① (NEC special row)
      {"\xFB\xFC", "\xE9\xAB\x99"},              // 髙 (IBM extension)
      {"\x81\x5F", "\xEF\xBC\xBC"},              // full-width backslash
      {"\x81\x60", "\xEF\xBD\x9E"},              // full-width tilde
      {"\xB1", "\xEF\xBD\xB1"},                  // half-width ｱ
      {"\x83\x5C\x95\x5C", "\xE3\x82\xBD\xE8\xA1\xA8"},  // ソ表
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SjisToUtf8(c.sjis), c.utf8) << c.sjis;
    EXPECT_EQ(Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
  }
  // The NEC-selected copy of 髙 reads as the same character and is written back in the IBM form.
  EXPECT_EQ(SjisToUtf8("\xEE\xE0"), "\xE9\xAB\x99");
}

TEST(SjisTest, BytesThatDoNotConvert) {
  // Kept as they are towards UTF-8.
  EXPECT_EQ(SjisToUtf8(std::string("a\x80" "b")), std::string("a\x80" "b"));
  EXPECT_EQ(SjisToUtf8(std::string("a\x83")), std::string("a\x83"));  // a lone lead byte at the end
  // '?' towards Shift-JIS, one per broken or unmapped character; the bytes after a broken sequence count.
  EXPECT_EQ(Utf8ToSjis("\xF0\x9F\x98\x80"), "?");  // an emoji
  EXPECT_EQ(Utf8ToSjis("\xE3" "AB"), "?AB");
  EXPECT_EQ(Utf8ToSjis("\xE3\x82"), "?");
  EXPECT_EQ(Utf8ToSjis("\x80x"), "?x");
}

// Host text (file names, arguments): UTF-8 is converted, anything else is taken as Shift-JIS bytes; a UTF-8
// character that Shift-JIS lacks makes the result inexact.
TEST(SjisTest, HostTextInShiftJis) {
  struct Case {
    std::string host;
    bool utf8;
    std::string sjis;
    bool exact;
  };
  const Case cases[] = {
      {"plain.txt", true, "plain.txt", true},
      {"\xE8\xA1\xA8.txt", true, "\x95\x5C.txt", true},       // 表.txt in UTF-8
      {"\x95\x5C.txt", false, "\x95\x5C.txt", true},            // 表.txt in Shift-JIS
      {"\xC0\x80", false, "\xC0\x80", true},                    // an overlong sequence
      {"a\xE3\x82", false, "a\xE3\x82", true},                  // a cut one
      {"\xF0\x9F\x98\x80.txt", true, "?.txt", false},           // an emoji
      {"\xED\x95\x9C", true, "?", false},                        // Hangul
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.host), c.utf8) << c.host;
    bool exact = !c.exact;
    EXPECT_EQ(HostTextToSjis(c.host, &exact), c.sjis) << c.host;
    EXPECT_EQ(exact, c.exact) << c.host;
  }
}

TEST(SjisTest, DecodesOneCharacter) {
  size_t len = 0;
  EXPECT_EQ(SjisDecodeChar("\x83\x5C", 0, &len), U'\u30BD');
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(SjisDecodeChar("a", 0, &len), U'a');
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(SjisDecodeChar("\xB1", 0, &len), U'\uFF71');
  EXPECT_EQ(SjisDecodeChar("\x87\x40", 0, &len), U'\u2460');
  EXPECT_EQ(SjisDecodeChar("\x85\x40", 0, &len), U'\uFFFD');  // unassigned
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(SjisDecodeChar("\x80", 0, &len), U'\uFFFD');
}

}  // namespace
