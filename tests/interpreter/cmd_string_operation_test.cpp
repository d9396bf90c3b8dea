// The string operation command: every source and kind with Shift-JIS text, text files (read, write,
// missing, outside the game folder), folder listings and the keyboard text entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interpreter/cmd_test_support.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/text_entry.h"
#include "support/test_data.h"

namespace interp_test {
namespace {

constexpr int32_t kIndirectTarget = 0x10;
// This option bit lets Esc cancel the keyboard entry of source 3.
constexpr int32_t kEscapeCancels = 0x1000;

// The integer and string variable IDs are built with the same offsets as CommandTest, e.g. V(5) =
// 2000005 and S(2) = 3000002.
constexpr int32_t V(int32_t index) { return 2000000 + index; }
constexpr int32_t S(int32_t index) { return 3000000 + index; }
// Flags go in the high bits, the kind from bit 8 and the source in the low byte, e.g. Options(3,
// 1) = 0x301 and Options(1, 3, kEscapeCancels) = 0x1103.
constexpr int32_t Options(int32_t kind, int32_t source, int32_t flags = 0) { return flags | kind << 8 | source; }

// Command 122 takes the target in operand 1, the packed options in operand 2 and the source
// reference in operand 3; the literal is the line's only string.
EventCommand StrOp(int32_t target, int32_t options, int32_t operand3 = 0, std::string literal = std::string()) {
  return Line(0, {122, target, options, operand3}, {std::move(literal)});
}

// テキスト, 表示 and ソ in Shift-JIS: 表 and ソ end in the backslash byte 0x5C.
const std::string kText = "\x83" "e\x83L\x83X\x83g";
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

class StringOperationTest : public CommandTest {
 protected:
  // The game root is pointed at the temporary folder and the text entry is reset; TearDown undoes
  // both in reverse order.
  void SetUp() override {
    CommandTest::SetUp();
    savedRoot_ = GetGameRoot();
    SetGameRoot(dir_.path().string());
    text_entry_testing::Reset();
  }
  void TearDown() override {
    text_entry_testing::Reset();
    SetGameRoot(savedRoot_);
    CommandTest::TearDown();
  }
  // The file is read in binary, so CR LF pairs written by the command are seen exactly as stored.
  std::string ReadHostFile(const std::string& relative) {
    std::ifstream in(dir_.path() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testsupport::TempDir dir_;
  std::string savedRoot_;
};

TEST_F(StringOperationTest, SetAndAppendFromEachSource) {
  Run({StrOp(S(1), Options(0, 0), 0, kText)});
  EXPECT_EQ(Str(1), kText);
  // Kind 1 appends to the target, while kind 0 replaces it.
  Run({StrOp(S(1), Options(1, 0), 0, kHyou)});
  EXPECT_EQ(Str(1), kText + kHyou);
  // Source 1: the string of the variable operand 3 names.
  SetStr(2, kSo);
  Run({StrOp(S(3), Options(0, 1), S(2))});
  EXPECT_EQ(Str(3), kSo);
  // Source 1 naming no string gives the error text.
  Run({StrOp(S(3), Options(0, 1), V(1))});
  EXPECT_EQ(Str(3), "<<ERROR>>");
  // Source 2: operand 3 names a string, or a variable that holds a string's ID.
  Run({StrOp(S(4), Options(0, 2), S(2))});
  EXPECT_EQ(Str(4), kSo);
  SetVar(5, S(1));
  // V(5) holds S(1)'s ID, so source 2 reads string 1 through it.
  Run({StrOp(S(4), Options(0, 2), V(5))});
  EXPECT_EQ(Str(4), kText + kHyou);
  // Kinds 8-15 set.
  Run({StrOp(S(4), Options(9, 0), 0, "x")});
  EXPECT_EQ(Str(4), "x");
  // An indirect target: variable 6 holds the target's ID.
  SetVar(6, S(7));
  Run({StrOp(V(6), Options(0, 0, kIndirectTarget), 0, "y")});
  EXPECT_EQ(Str(7), "y");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, TheStoredTextIsExpanded) {
  SetVar(1, 12);
  // The stored literal is expanded: \v[1] becomes 12 and the CR is dropped.
  Run({StrOp(S(1), Options(0, 0), 0, kSo + "\\v[1]\r")});
  EXPECT_EQ(Str(1), kSo + "12");
}

TEST_F(StringOperationTest, CuttingFirstLinesOfCrLfText) {
  SetStr(1, "a\r\nb\r\nc");
  const std::string expected[] = {"a", "b", "c"};
  for (const std::string& line : expected) {
    // Kind 3 moves the first line of string 1 into string 2; each pass removes one CR LF line, so
    // three passes give a, b and c and leave string 1 empty.
    Run({StrOp(S(2), Options(3, 1), S(1))});
    EXPECT_EQ(Str(2), line);
  }
  EXPECT_EQ(Str(1), "");
}

TEST_F(StringOperationTest, CuttingFirstLinesThroughAVariableHoldingTheId) {
  SetStr(1, "one\ntwo\n" + kText);
  SetVar(9, S(1));
  // Through V(9) the line is cut out of string 1, which variable 9 names, and variable 9 keeps its
  // value.
  Run({StrOp(S(2), Options(3, 2), V(9))});
  EXPECT_EQ(Str(2), "one");
  EXPECT_EQ(Str(1), "two\n" + kText);
  Run({StrOp(S(2), Options(3, 2), V(9))});
  // The third cut takes kText, the last line, which has no newline after it.
  Run({StrOp(S(2), Options(3, 2), V(9))});
  EXPECT_EQ(Str(2), kText);
  EXPECT_EQ(Str(1), "");
}

TEST_F(StringOperationTest, FirstLineLeavesTheSource) {
  SetStr(1, "a\r\nb");
  // Kind 2 copies the first line but leaves its source whole.
  Run({StrOp(S(2), Options(2, 1), S(1))});
  EXPECT_EQ(Str(2), "a");  // the CR goes in the expansion
  EXPECT_EQ(Str(1), "a\r\nb");
}

TEST_F(StringOperationTest, CuttingFirstCharacters) {
  SetStr(1, kHyou + kSo + "\x83" "e");
  // Kind 4 cuts one character, so a two-byte Shift-JIS character moves whole; an empty source
  // leaves both strings empty.
  Run({StrOp(S(2), Options(4, 1), S(1))});
  EXPECT_EQ(Str(2), kHyou);
  EXPECT_EQ(Str(1), kSo + "\x83" "e");
  SetStr(3, "ab");
  Run({StrOp(S(2), Options(4, 1), S(3))});
  EXPECT_EQ(Str(2), "a");
  EXPECT_EQ(Str(3), "b");
  SetStr(3, "");
  Run({StrOp(S(2), Options(4, 1), S(3))});
  EXPECT_EQ(Str(2), "");
  EXPECT_EQ(Str(3), "");
  // A literal source is not cut.
  Run({StrOp(S(2), Options(4, 0), 0, kText)});
  EXPECT_EQ(Str(2), "\x83" "e");
}

TEST_F(StringOperationTest, ReadingTextFiles) {
  dir_.Write("save/note.txt", "line1\r\nline2\r\n\\v[1]\rx");
  dir_.Write("nul.txt", std::string("ab\0cd", 5));
  dir_.Write("eof.txt", "ab\x1A" "cd");
  SetVar(1, 77);
  // Any case, backslashes.
  Run({StrOp(S(1), Options(5, 0), 0, "SAVE\\Note.TXT")});
  // CR LF becomes LF and the file text is expanded, so \v[1] gives 77 and the lone CR goes.
  EXPECT_EQ(Str(1), "line1\nline2\n77x");
  Run({StrOp(S(1), Options(5, 0), 0, "nul.txt")});
  // Reading stops at the NUL byte.
  EXPECT_EQ(Str(1), "ab");
  Run({StrOp(S(1), Options(5, 0), 0, "eof.txt")});
  // Reading stops at the 0x1A byte.
  EXPECT_EQ(Str(1), "ab");
  // The file name may come from a string variable.
  SetStr(9, "nul.txt");
  Run({StrOp(S(1), Options(5, 1), S(9))});
  EXPECT_EQ(Str(1), "ab");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, FilesThatCannotBeReadGiveNoFile) {
  const std::string outside = dir_.path().filename().string();
  const std::filesystem::path sibling = dir_.path().parent_path() / (outside + "-outside.txt");
  { std::ofstream(sibling) << "secret"; }
  dir_.Write("sub/a.txt", "a");
  // The names are missing, outside the root, a folder, empty, or contain "|" or "?"; each must
  // give "<NoFile>".
  const std::string names[] = {"missing.txt", "..\\" + outside + "-outside.txt", sibling.string(), "sub", "",
                               "a|b.txt", "sub\\a.txt?"};
  for (const std::string& name : names) {
    Run({StrOp(S(1), Options(5, 0), 0, name)});
    EXPECT_EQ(Str(1), "<NoFile>") << name;
  }
  // The sibling lies outside dir_, so it is removed here.
  std::filesystem::remove(sibling);
}

TEST_F(StringOperationTest, WritingTextFiles) {
  SetStr(1, "a\nb" + kSo);
  Run({StrOp(S(1), Options(6, 0), 0, "out.txt")});
  // Kind 6 writes the target's text with each LF turned into CR LF.
  EXPECT_EQ(ReadHostFile("out.txt"), "a\r\nb" + kSo);
  EXPECT_EQ(Str(1), "a\nb" + kSo);  // the target is not changed
  // Replaced whole.
  SetStr(1, "c");
  SetStr(2, "out.txt");
  Run({StrOp(S(1), Options(6, 1), S(2))});
  // The old file is replaced, not partly overwritten.
  EXPECT_EQ(ReadHostFile("out.txt"), "c");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, AnEmptyFileNameIsReportedOnlyInATestPlay) {
  SetStr(1, "x");
  Run({StrOp(S(1), Options(6, 0), 0, "")});
  EXPECT_TRUE(TakeReports().empty());
  TestPlayFlag = 1;
  Run({StrOp(S(1), Options(6, 0), 0, "")});
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0],
            "[\x95\xB6\x8E\x9A\x97\xF1\x91\x80\x8D\xEC] \x83" "e\x83X\x83g\x90\xEA\x97p\x83G\x83\x89\x81[:\x8F\x91\x82\xAB"
            "\x8D\x9E\x82\xDD\x90\xE6\x82\xAA\x8B\xF3\x97\x93\x82\xC5\x82\xB7\x81" "B\x83t\x83@\x83" "C\x83\x8B\x8Fo\x97\xCD"
            "\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B");
  EXPECT_EQ(reports[0][2], "");
  EXPECT_EQ(Str(1), "x");
  // Nothing is created in the game folder and the string keeps "x".
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(StringOperationTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLost) {
  dir_.Write("keep.txt", "old");
  std::filesystem::create_directory(dir_.path() / "folder");
  SetStr(1, "new");
  // The names are a folder, a path through a missing folder, an escape, a bad character, a colon
  // stream, and an absolute path; each gives one report with the name as entry 1.
  const std::string names[] = {"folder", "missing\\x.txt", "..\\escape.txt", "a|b.txt", "keep.txt:x", "/tmp/abs.txt"};
  for (const std::string& name : names) {
    Run({StrOp(S(1), Options(6, 0), 0, name)});
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u) << name;
    EXPECT_EQ(reports[0][0], "\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8Fo\x97\xCD\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5"
                             "\x82\xB5\x82\xBD\x81" "A\x83" "A\x83N\x83Z\x83X\x90\xA7\x8C\xC0\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
                             "\x82\xE9\x89\xC2\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7");
    EXPECT_EQ(reports[0][1], name);
    EXPECT_EQ(reports[0][2], "");
  }
  // After the failures, the existing file, the folder and the parent of the game folder are as
  // before.
  EXPECT_EQ(ReadHostFile("keep.txt"), "old");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "folder"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "escape.txt"));
}

TEST_F(StringOperationTest, ListingAFolder) {
  dir_.Write("Data/b.txt", "");
  dir_.Write("Data/A.png", "");
  dir_.Write("Data/sub/inner.txt", "");
  // What a player killed while writing left is never listed.
  dir_.Write("Data/b.txt.tarv-tmp", "");
  // Leftovers with either suffix form are left out of the listing.
  dir_.Write("Data/A.png.tarv-tmp-4242-7", "");
  Run({StrOp(S(1), Options(7, 0), 0, "data")});
  // The entries, folders included, are joined by LF with no trailing LF, and the folder name
  // "data" matches "Data".
  EXPECT_EQ(Str(1), "A.png\nb.txt\nsub");
  // Backslash separators and a trailing backslash are accepted.
  Run({StrOp(S(1), Options(7, 0), 0, "Data\\sub\\")});
  EXPECT_EQ(Str(1), "inner.txt");
  // An empty folder lists nothing.
  std::filesystem::create_directory(dir_.path() / "empty");
  Run({StrOp(S(1), Options(7, 0), 0, "empty")});
  EXPECT_EQ(Str(1), "");
  // A folder that cannot be entered lists the game folder.
  const std::string gameFolder = "Data\nempty";
  const std::string unenterable[] = {"nowhere", "..", "Data\\b.txt", ""};
  for (const std::string& name : unenterable) {
    Run({StrOp(S(1), Options(7, 0), 0, name)});
    EXPECT_EQ(Str(1), gameFolder) << name;
  }
}

TEST_F(StringOperationTest, ListingNeverChangesTheCurrentDirectory) {
  const auto before = std::filesystem::current_path();
  dir_.Write("Data/x.txt", "");
  Run({StrOp(S(1), Options(7, 0), 0, "Data")});
  // Listing must leave the process working directory as it found it.
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// --- the keyboard text entry ---

using TextEntryCommandTest = StringOperationTest;

TEST_F(TextEntryCommandTest, TypedTextIsAppendedWhenTheEntryFinishes) {
  map.AddProbes(2);
  SetStr(1, "abc");
  // Operand 3 is the length limit; the Probe line runs only after Return, so probeLog stays empty
  // while the player types.
  Run({StrOp(S(1), Options(1, 3), 10), Probe(0, 1)});
  // The variable is emptied at once; every interpreter waits while the player types.
  EXPECT_EQ(Str(1), "");
  // The handle is positive while the entry is open; when it finishes, the handle and result go to
  // 0 and the entry is deleted (state -1).
  const int handle = MainInterpreter.textEntryHandle;
  ASSERT_GT(handle, 0);
  EXPECT_EQ(text_entry_testing::ActiveEntry(), handle);
  EXPECT_EQ(map.probeLog.size(), 0u);
  text_entry_testing::TypeText("de");
  Frame();
  EXPECT_EQ(map.probeLog.size(), 0u);
  text_entry_testing::PressKey(KEY_RETURN);
  Frame();
  EXPECT_EQ(Str(1), "abcde");
  EXPECT_EQ(map.probeLog.size(), 1u);
  EXPECT_EQ(MainInterpreter.textEntryHandle, 0);
  EXPECT_EQ(MainInterpreter.textEntryResult, 0);
  EXPECT_EQ(GetTextEntryState(handle), -1);  // deleted
}

TEST_F(TextEntryCommandTest, EscCancelsOnlyWhenAllowed) {
  SetStr(1, "abc");
  Run({StrOp(S(1), Options(1, 3, kEscapeCancels), 10)});
  text_entry_testing::TypeText("de");
  text_entry_testing::PressKey(KEY_ESCAPE);
  Frame();
  // Cancelling restores "abc", though the entry emptied the variable at the start, and sets the
  // result to -1.
  EXPECT_EQ(Str(1), "abc");
  EXPECT_EQ(MainInterpreter.textEntryResult, -1);
  EXPECT_EQ(MainInterpreter.textEntryHandle, 0);

  // Without the bit Esc does nothing; kind 0 replaces the text.
  Run({StrOp(S(1), Options(0, 3), 10)});
  text_entry_testing::TypeText("x");
  text_entry_testing::PressKey(KEY_ESCAPE);
  Frame();
  // Without the bit the entry stays open after Esc.
  EXPECT_NE(MainInterpreter.textEntryHandle, 0);
  text_entry_testing::PressKey(KEY_RETURN);
  Frame();
  EXPECT_EQ(Str(1), "x");
  EXPECT_EQ(MainInterpreter.textEntryResult, 0);
}

TEST_F(TextEntryCommandTest, TheLengthIsCountedInShiftJisBytesAndBackslashesAreDoubled) {
  SetVar(1, 5);
  // Variable 1 gives a limit of 5 bytes: the backslash takes 1 and "テ" and "ス" 2 each, so "ト" is
  // refused.
  Run({StrOp(S(1), Options(0, 3), V(1))});
  // "テ" and "ス" are two bytes each; "ト" would make 6.
  text_entry_testing::TypeText("\\テスト");
  text_entry_testing::PressKey(KEY_RETURN);
  Frame();
  // The typed backslash is stored doubled.
  EXPECT_EQ(Str(1), "\\\\\x83" "e\x83X");
}

}  // namespace
}  // namespace interp_test
