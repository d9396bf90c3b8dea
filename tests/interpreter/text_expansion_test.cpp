// Message text expansion: value escapes, display escapes in their byte form, "@" lines, reports, the
// replacement cap, and turning codes back.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "interpreter/interpreter_test_support.h"
#include "interpreter/text_expansion.h"

namespace interp_test {
namespace {

std::string Sj(const char* utf8) { return Utf8ToSjis(utf8); }

class TextExpansionTest : public InterpreterTest {
 protected:
  std::string Expand(const std::string& text, bool raw = false) {
    return ExpandMessageText(text, eventId, commonEventId, originMapId, raw);
  }
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> messages;
    for (const Report& report : TakeReports()) messages.push_back(report[0]);
    return messages;
  }
  int32_t eventId = 3;
  int32_t commonEventId = 4;
  int32_t originMapId = 2;
};

// Bytes of a control code.
std::string C(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

TEST_F(TextExpansionTest, ValueEscapes) {
  Variables.SetInt(2000003, 42);
  Variables.SetInt(2100005, 15);
  Variables.SetInt(2000000 + 99999, -7);
  Variables.mapOverride = 2;
  Variables.SetInt(1000000 + 3 * 10 + 1, 31);
  Variables.SetInt(15000000 + 4 * 100 + 2, 402);
  Variables.SetString(15000000 + 4 * 100 + 6, "six");
  Variables.SetString(3000000 + 2, "str");
  UserDb = MakeDatabase(3, {1000, 2000}, 4);
  UserDb.SetInt(2, 3, 0, 230);
  UserDb.SetString(2, 3, 1, "u");
  SystemDb = MakeDatabase(3, {1000, 2000}, 4);
  SystemDb.SetInt(1, 1, 0, 110);
  VariableDb = MakeDatabase(3, {1000, 2000}, 4);
  VariableDb.SetString(0, 2, 1, "cv");
  const std::pair<std::string, std::string> cases[] = {
      {"HP\\v[3]", "HP42"},
      {"\\v1[5]", "15"},
      {"\\v[99999]", "-7"},
      {"\\v[ 3]", "42"},            // blanks before the number, as atoi reads it
      {"\\v[x]", "0"},              // no number
      {"\\self[1]", "31"},          // event 3 on map 2
      {"\\cself[2]", "402"},
      {"\\cself[6]", "six"},
      {"\\cself[7]", ""},
      {"\\s[2]!", "str!"},
      {"\\s[9]", ""},
      {"\\udb[2:3:0]", "230"},
      {"\\udb[2:3:1]", "u"},
      {"\\sdb[1:1:0]", "110"},
      {"\\cdb[0:2:1]", "cv"},
      {"a\\v[3]b\\v[3]c", "a42b42c"},
      {"\\\\v[3]", "\\42"},  // pass 1 finds \v[3] after the first backslash
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Expand(text), expected) << text;
    EXPECT_TRUE(TakeMessages().empty()) << text;
  }
}

TEST_F(TextExpansionTest, AStringThatBringsInAnEarlierKindIsNotGoneBackOver) {
  Variables.SetString(3000001, "\\v[3]");
  Variables.SetInt(2000003, 42);
  EXPECT_EQ(Expand("\\s[1]"), "\\v[3]");
  // A database string brings in a string-variable escape: it is resolved by the later kind.
  Variables.SetString(3000002, "two");
  UserDb = MakeDatabase(1, {2000}, 1);
  UserDb.SetString(0, 0, 0, "<\\s[2]>");
  EXPECT_EQ(Expand("\\udb[0:0:0]"), "<two>");
}

TEST_F(TextExpansionTest, MissingEndsAreReportedAndReplaceTwoCharacters) {
  Variables.SetInt(2000003, 42);
  EXPECT_EQ(Expand("\\v[3"), "42[3");
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\v[の「]」が見つかりません")}));
  Variables.SetString(3000000, "S");
  EXPECT_EQ(Expand("\\s[0", true), "S[0");
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\sの「]」が見つかりません")}));
  EXPECT_EQ(Expand("\\self[0", true), "0elf[0");
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\selfの「]」が見つかりません")}));
  UserDb = MakeDatabase(2, {1000}, 1);
  EXPECT_EQ(Expand("\\udb[1", true), "0[1");  // both colons and the bracket missing: up to colon2 + 1
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\?dbの「:」が見つかりません"),
                                                      Sj("エラー：\\?dbの「:」が見つかりません"),
                                                      Sj("エラー：\\?dbの「]」が見つかりません")}));
}

TEST_F(TextExpansionTest, DisplayEscapesInBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\\\c[2]", C({1, 1}) + "c[2]"},
      {"\\c[0]", C({1, 2, 14})},
      {"\\c[-5]", C({1, 2, 14})},
      {"\\f[0]", C({1, 3, 15})},
      {"\\f[240]", C({1, 3, 254})},
      {"\\f[999]", C({1, 3, 254})},
      {"\\m[20]", C({1, 4, 34})},
      {"\\E\\N", C({1, 5, 1, 6})},
      {"\\-[0]", C({1, 7, 255})},
      {"\\-[13]", C({1, 7, 12})},
      {"\\-[3]", C({1, 7, 3})},
      {"\\-[300]", C({1, 7, 44})},
      {"\\r[kanji,yomi]", C({1, 9}) + "kanji,yomi]"},
      {"\\>a\\<", C({1, 10}) + "a" + C({1, 11})},
      {"\\sp[5]", C({1, 12, 14, 19})},
      {"\\sp[70000]", C({1, 12, 234 + 14, 96 + 14})},  // capped at 60000 = 234 * 256 + 96
      {"\\.\\!\\^", C({1, 14, 1, 15, 1, 16})},
      {"\\font[2]", C({1, 17, 2})},
      {"\\space[0]", C({1, 18, 125 + 14, 0 + 14})},    // 32000 = 125 * 256
      {"\\space[-40000]", C({1, 18, 255 + 14 - 256, 255 + 14 - 256})},  // 65535, both bytes wrapped to 13
      {"<L><C><R>", C({1, 19, 1, 20, 1, 21})},
      {"<C>text", C({1, 20}) + "text"},
      {"\\i[1000]", C({1, 22, 0x11, 0xF5})},
      {"\\i[-1]", C({1, 22, 14, 14})},
      {"\\i[5]x", C({1, 22, 14, 19}) + "x"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Expand(text), expected) << text;
    EXPECT_TRUE(TakeMessages().empty()) << text;
  }
}

TEST_F(TextExpansionTest, WrappedParameterBytesSurviveTheLaterRounds) {
  // \sp[0] gives 65535: both bytes wrap to 0x0D, which the carriage-return removal of the following rounds
  // must not take for line ends; \sp[242] has a low byte of 0x00 and \sp[252] one of 0x0A.
  EXPECT_EQ(Expand("\\sp[0]\\E"), C({1, 12, 13, 13, 1, 5}));
  EXPECT_EQ(Expand("\\sp[242]a\r\nb"), C({1, 12, 14, 0}) + "a\nb");
  EXPECT_EQ(Expand("@4\n\\sp[252]"), C({1, 12, 14, 10}));
  // A parameter byte that is a backslash does not start an escape with the text after it.
  EXPECT_EQ(Expand("\\c[78]c[1]"), C({1, 2, 92}) + "c[1]");
  EXPECT_EQ(RevertControlCodes(Expand("\\sp[0]\\c[1]\\E")), C({1, 12, 13, 13}) + "\\E");
}

TEST_F(TextExpansionTest, ColourAbove200IsReportedWithItsLocation) {
  EXPECT_EQ(Expand("\\c[300]"), C({1, 2, 0xD6}));
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Sj("エラー：\\cの[]内は200以下までしか受け付けません"));
  EXPECT_EQ(reports[0][1], FormatErrorLocation());
  EXPECT_EQ(reports[0][2], Sj("指定色 > 300"));
}

TEST_F(TextExpansionTest, FontFaceAbove3IsReportedAndKept) {
  EXPECT_EQ(Expand("\\font[5]"), C({1, 17, 5}));
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\fontの[ ]内の値が0～3の範囲を超えています")}));
}

TEST_F(TextExpansionTest, DisplayEscapesWithoutTheirBracket) {
  const std::pair<std::string, const char*> cases[] = {
      {"\\c[3", "エラー：\\cの「]」が見つかりません"},
      {"\\font[1", "エラー：\\fの「]」が見つかりません"},
      {"\\f[3", "エラー：\\fの「]」が見つかりません"},
      {"\\m[3", "エラー：\\mの「]」が見つかりません"},
      {"\\-[3", "エラー：\\-の「]」が見つかりません"},
      {"\\sp[3", "エラー：\\spの「]」が見つかりません"},
      {"\\space[3", "エラー：\\spaceの「]」が見つかりません"},
      {"\\i[3", "エラー：\\iの「]」が見つかりません"},
  };
  for (const auto& [text, message] : cases) {
    Expand(text);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj(message)})) << text;
  }
  // Only the first two characters are replaced.
  EXPECT_EQ(Expand("\\c[3"), C({1, 2, 17}) + "[3");
  TakeReports();
}

TEST_F(TextExpansionTest, TagLines) {
  EXPECT_EQ(Expand("@12\nHello\nthere"), "Hello\nthere");
  EXPECT_EQ(MainInterpreter.messageTagNumber, 12);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Expand("@abcdefghijk\nrest"), "rest");
  EXPECT_EQ(MainInterpreter.messageTagNumber, 0);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("＠後に数字だけでなく、文字が入っている可能性があります")}));
  EXPECT_EQ(Expand("@7\r\n@8\r\nx"), "x");
  EXPECT_EQ(MainInterpreter.messageTagNumber, 8);
  EXPECT_EQ(Expand("@no line feed"), "no line feed");
  // Without a line feed, every leading "@" goes, however many there are; the rest keeps its own.
  EXPECT_EQ(Expand(std::string(3000, '@') + "\\E@x"), C({1, 5}) + "@x");
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Expand("@123456789\nnine digits"), "nine digits");
  EXPECT_EQ(MainInterpreter.messageTagNumber, 123456789);
  EXPECT_EQ(Expand("a\r\nb\rc"), "a\nbc");
  // A raw expansion stops after the value escapes.
  EXPECT_EQ(Expand("@5\n\\c[1]\\v[1]", true), "@5\n\\c[1]0");
}

TEST_F(TextExpansionTest, EscapesInsideTwoByteCharactersAreNotEscapes) {
  // ソ is 83 5C: its trail byte followed by "v[1]" or by a second backslash is no escape.
  Variables.SetInt(2000001, 9);
  EXPECT_EQ(Expand("\x83\x5Cv[1]"), "\x83\x5Cv[1]");
  EXPECT_EQ(Expand("\x83\x5C\\E"), "\x83\x5C" + C({1, 5}));
  EXPECT_EQ(Expand("\x83\x5C\\\\"), "\x83\x5C" + C({1, 1}));
}

TEST_F(TextExpansionTest, SelfReferencingValuesStopAtTheCap) {
  Variables.SetString(3000001, "\\s[1]");
  EXPECT_EQ(Expand("a\\s[1]b"), "a\\s[1]b");
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Sj("エラー：文章中の変数の置き換えが10000回を超えたため、置き換えを打ち切りました"));
  // The cap counts per text: the next expansion starts afresh.
  Variables.SetString(3000002, "ok");
  EXPECT_EQ(Expand("\\s[2]"), "ok");
  EXPECT_TRUE(TakeMessages().empty());
  // Parameter bytes are not read again as text: \sp[20069 without its bracket gives the parameter bytes
  // "\s", which with the rest "p[20069" would otherwise open the same escape again without end.
  EXPECT_EQ(Expand("\\sp[20069"), C({1, 12, 92, 115}) + "p[20069");
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{Sj("エラー：\\spの「]」が見つかりません")}));
}

TEST_F(TextExpansionTest, TheCapLetsTheFirstTenThousandDisplayEscapesThroughInTheirKindsOrder) {
  // 5,030 colours and 5,030 icons, interleaved, with a tag line and a carriage return: the colours (an
  // earlier kind) are all replaced first, then the icons from the start until the cap of 10,000.
  std::string text = "@7\n";
  std::string expected;
  for (int i = 0; i < 5030; ++i) {
    text += "\\c[2]x\\i[3]y\r";
    expected += C({1, 2, 16}) + "x" + (i < 4970 ? C({1, 22, 14, 17}) : std::string("\\i[3]")) + "y";
  }
  EXPECT_EQ(Expand(text), expected);
  EXPECT_EQ(Variables.GetInt(IdRange::SystemVariable), 7);
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Sj("エラー：文章中の変数の置き換えが10000回を超えたため、置き換えを打ち切りました"));
}

TEST_F(TextExpansionTest, GrowingTextsStopEarlyAndSkipTheDisplayEscapes) {
  const std::string capped = Sj("エラー：文章中の変数の置き換えが10000回を超えたため、置き換えを打ち切りました");
  // A value that puts its own escape back with more text each round stops after kMaxReentrantValues
  // rounds, reported once; the display escapes it brought are left as text.
  const std::string value = "\\s[0] \\c[2]\\f[20]\\i[3]\\sp[5]" + std::string(200, 'x');
  Variables.SetString(3000000, value);
  const std::string out = Expand(value);
  EXPECT_EQ(out.size(), value.size() + kMaxReentrantValues * (value.size() - 5));
  EXPECT_EQ(out.substr(0, 11), "\\s[0] \\c[2]");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{capped});
  // Many escapes of a long value that holds no escape: the text stops short of the length cap.
  Variables.SetString(3000001, std::string(4000, 'y'));
  std::string many;
  for (int i = 0; i < 300; ++i) many += "\\s[1]";
  const std::string grown = Expand(many);
  EXPECT_LE(grown.size(), kMaxExpandedTextBytes);
  EXPECT_GT(grown.size(), kMaxExpandedTextBytes - 4000);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{capped});
  // A text that starts out longer than the cap keeps what it has and can still be expanded.
  const std::string big = std::string(kMaxExpandedTextBytes + 10, 'y') + "\\v[1]";
  Variables.SetInt(2000001, 7);
  EXPECT_EQ(Expand(big, true), std::string(kMaxExpandedTextBytes + 10, 'y') + "7");
  EXPECT_TRUE(TakeMessages().empty());
}

// A 64-bit FNV-1a digest, to pin long expansions.
uint64_t Digest(const std::string& text) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3u;
  return hash;
}

TEST_F(TextExpansionTest, DatabaseReferencesThatValuesBringBackAreResolvedFirstKindFirst) {
  // Content 1 holds texts. The values bring references back: inside themselves, of another kind, joined
  // with the text before them, after a lone lead byte or a control code that swallows what follows.
  UserDb = MakeDatabase(1, {1000, 2000}, 8);
  VariableDb = MakeDatabase(1, {1000, 2000}, 8);
  SystemDb = MakeDatabase(1, {1000, 2000}, 8);
  UserDb.SetString(0, 0, 1, "db[0:1:1]");
  UserDb.SetString(0, 1, 1, "U");
  UserDb.SetString(0, 2, 1, "\\sdb[0:0:1]<");
  UserDb.SetString(0, 3, 1, "\\udb[0:3:1]\\udb[0:1:1]");
  UserDb.SetString(0, 4, 1, "\x83");
  UserDb.SetString(0, 5, 1, "\x01\x0C");
  VariableDb.SetString(0, 1, 1, "\\udb[0:2:1]c");
  VariableDb.SetString(0, 2, 1, "\\cdb[0:1:1]\\v[1]");
  SystemDb.SetString(0, 0, 1, "S");
  SystemDb.SetString(0, 1, 1, "\\u");
  const std::pair<std::string, std::string> cases[] = {
      {"\\u\\udb[0:0:1]", "U"},
      {"x\\sdb[0:1:1]\\udb[0:0:1]", "xU"},
      {"\\cdb[0:1:1]\\udb[0:1:1]", "S<cU"},
      {"\\sdb[0:0:1]\\cdb[0:2:1]", "SS<c\\v[1]"},
      {"\\udb[0:4:1]\\udb[0:1:1]\\udb[0:1:1]", "\x83\\udb[0:1:1]U"},
      {"\\udb[0:5:1]ab\\udb[0:1:1]\\udb[0:1:1]", "\x01\x0C" "abUU"},
      {"\\cdb[0]x\\udb[0:1", "0x0"},
      {"\\sdb[0:1:1]db[0:1:1]", "U"},
      {"\x83\\udb[0:1:1]\\cdb[0:1:1]", "\x83\\udb[0:1:1]S<c"},
      {"\\cdb[0:2:\x83\\udb[0:1:1", "0U"},  // the unclosed reference ends on a lead byte
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Expand(text, true), expected) << text;
    TakeReports();
  }
  const std::string many = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\\udb[0:3:1]\\cdb[0:1:1]\\sdb[0:1:1]" + std::to_string(i);
    return text;
  }();
  const std::string grown = Expand(many, true);
  EXPECT_EQ(grown.size(), 2490u);
  EXPECT_EQ(Digest(grown), 10092983253139432775u);
  EXPECT_EQ(TakeMessages().size(), 1u);  // the re-entries' bound
}

TEST_F(TextExpansionTest, DatabaseReferencesMadeOfRandomPiecesExpandAsPinned) {
  // Texts of random pieces: references whose values bring references back or complete a reference with the
  // text before them, broken references, lone lead bytes and control codes that swallow what follows. The
  // digest of all their expansions is pinned.
  UserDb = MakeDatabase(1, {1000, 2000}, 8);
  VariableDb = MakeDatabase(1, {1000, 2000}, 8);
  SystemDb = MakeDatabase(1, {1000, 2000}, 8);
  UserDb.SetString(0, 0, 1, "db[0:1:1]");
  UserDb.SetString(0, 1, 1, "U");
  UserDb.SetString(0, 2, 1, "\\sdb[0:0:1]<");
  UserDb.SetString(0, 3, 1, "\\cdb[0:1:1]");
  VariableDb.SetString(0, 1, 1, "\\udb[0:1:1]c\\u");
  SystemDb.SetString(0, 0, 1, "\\");
  SystemDb.SetString(0, 1, 1, "\x83");
  const char* const pieces[] = {"\\u", "db[0:0:1]", "\\udb[0:", "1:1]", "\\udb[0:2:1]", "\\udb[0:3:1]",
                                "\\cdb[0:1:1]", "\\sdb[0:0:1]", "\\sdb[0:1:1]", "\x83", "\x01\x0C", ":", "]", "xy"};
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  uint64_t digest = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (uint32_t n = 1 + next(12); n > 0; --n) text += pieces[next(std::size(pieces))];
    digest = digest * 31 + Digest(Expand(text, true));
    TakeReports();
  }
  EXPECT_EQ(digest, 12294974883056990790u);
}

TEST_F(TextExpansionTest, ATextThatHoldsItselfExpandsTheSameWhenExpandedAgain) {
  // String variable 0 holds the text itself: each "\s[0]" brings the text back until the bound on re-entries
  // stops it; the expanded text, expanded once more, holds some hundred references of each database.
  const std::string texts[] = {
      "\\v[1] \\s[0] \\c[2]\\f[20]\\font[1]\\i[3]\\m[1]\\r[x,y]\\sp[5]\\space[2]\\self[1]\\cself[2]\\udb[1:2:3]"
      "\\cdb[0:1:2]\\sdb[0:1:2]",
      std::string("\\v[1] \\s[0] \\c[2]\\f[22]\\font[\r]\\i[3]\\m[] \\s[5] \x01\0\0\0]]\\sp[5]\\s[0:1:2,y]\\sp[3]"
                  "\\bc\\-[:1:2]\\sdb[0:cs0:1:2]\\sdb[0:1:2]", 113),
  };
  const std::pair<size_t, uint64_t> expected[] = {{17370, 11591346897085596795u}, {19491, 405364463134332804u}};
  for (size_t i = 0; i < std::size(texts); ++i) {
    Variables.SetString(3000000, texts[i]);
    Variables.SetString(3000001, texts[i].substr(0, texts[i].size() / 2));
    Variables.SetInt(2000000, static_cast<int32_t>(texts[i].size() + 2));
    Variables.SetInt(2000001, 3000000);
    const std::string again = Expand(Expand(texts[i]));
    EXPECT_EQ(again.size(), expected[i].first) << i;
    EXPECT_EQ(Digest(again), expected[i].second) << i;
    TakeReports();
  }
}

TEST_F(TextExpansionTest, DatabaseIdsAreWorkedOutIn64Bits) {
  UserDb = MakeDatabase(1, {1000}, 1);
  // Type 5000 would wrap a 32-bit sum around to a negative literal.
  EXPECT_EQ(Expand("\\udb[5000:0:0]"), "0");
  EXPECT_EQ(Expand("\\v[2147483647]"), "0");
  EXPECT_EQ(Expand("\\v[-1999999]"), "1");  // 2000000 - 1999999: a literal
}

TEST_F(TextExpansionTest, RevertControlCodes) {
  EXPECT_EQ(RevertControlCodes(C({1, 1}) + "a" + C({1, 2, 20}) + "b" + C({1, 5}) + C({1, 6}) + C({1, 20})),
            "\\a" "b\\E\\N" + C({1, 20}));
}

TEST(SjisClassificationTest, ByteKinds) {
  EXPECT_EQ(ClassifySjisByte("\x83\x5C", 1), SjisByteKind::Trail);
  EXPECT_EQ(ClassifySjisByte("a\\", 1), SjisByteKind::Single);
  EXPECT_EQ(ClassifySjisByte("\x83\x5C", 0), SjisByteKind::Lead);
  EXPECT_EQ(ClassifySjisByte("\x83\x5C\x83\x5C", 2), SjisByteKind::Lead);
}

}  // namespace
}  // namespace interp_test
