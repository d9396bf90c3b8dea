// Folder listings, folder and file services, safe replacement, message boxes and the C runtime generator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;

// Reads a host file whole into a string for comparison with expected text.
std::string Contents(const fs::path& p) {
  auto bytes = testsupport::ReadFileBytes(p);
  return std::string(bytes.begin(), bytes.end());
}

// Names in a folder, to see that no temporary file was left behind.
std::vector<std::string> HostNames(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator's order is unspecified, so the names are sorted before comparing.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// As in the other fixtures, the game root is dir's folder during each test and the earlier root
// comes back afterwards.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
  }
  void TearDown() override { SetGameRoot(savedRoot); }
  std::string savedRoot;
  testsupport::TempDir dir;
};

TEST_F(ServicesTest, ListFolderFollowsWindowsPatternsAndSorts) {
  for (const char* name : {"Map001.mps", "map002.MPS", "b.txt", "a.tx", "c.txt1", "noext",
                           "\xE3\x82\xBD.txt" /* ソ.txt */})
    dir.Write(std::string("Data/") + name, "x");
  // Sub is a folder, so it is listed only when the second argument asks for folders.
  fs::create_directories(dir.path() / "Data" / "Sub");
  using Names = std::vector<std::string>;
  // The want lists are sorted ignoring case, so "Map001.mps" follows "c.txt1" and "Sub" follows
  // "noext"; ソ.txt, UTF-8 on disk, comes back in its Shift-JIS bytes and sorts last.
  struct Case {
    const char* pattern;
    bool folders;
    Names want;
  } cases[] = {
      {"Data\\*", true, {"a.tx", "b.txt", "c.txt1", "Map001.mps", "map002.MPS", "noext", "Sub", "\x83\x5C.txt"}},
      {"Data\\*", false, {"a.tx", "b.txt", "c.txt1", "Map001.mps", "map002.MPS", "noext", "\x83\x5C.txt"}},
      {"data\\*.MPS", true, {"Map001.mps", "map002.MPS"}},
      {"Data\\*.tx?", true, {"a.tx", "b.txt", "\x83\x5C.txt"}},
      {"Data\\MAP00?.mps", true, {"Map001.mps", "map002.MPS"}},
      {"Data\\?.txt", true, {"b.txt", "\x83\x5C.txt"}},  // "?" takes a double-byte character whole
      {"Data\\b?.txt", true, {"b.txt"}},
      {"Data\\*.*", true, {"a.tx", "b.txt", "c.txt1", "Map001.mps", "map002.MPS", "noext", "Sub", "\x83\x5C.txt"}},
      {"Data\\\x83\x5C*", true, {"\x83\x5C.txt"}},  // ソ: its 5C byte is no separator
      {"Data\\?.txt?", true, {"b.txt", "c.txt1", "\x83\x5C.txt"}},
      {"Data\\*.t", true, {}},
      {"Data\\Missing\\*", true, {}},
      {"..\\*", true, {}},
      {"\\*", true, {}},
      {"Data\\", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListFolder(c.pattern, c.folders), c.want) << c.pattern;
  // At the root "*" sees only Data, the one entry this test created there.
  EXPECT_EQ(ListFolder("*", true), Names({"Data"}));
}

TEST_F(ServicesTest, PatternsWithManyStarsMatchWithoutBacktrackingWithoutEnd) {
  // Tried naively, forty stars against forty letters take longer than the universe has.
  const std::string name(40, 'a');
  dir.Write(name + ".txt", "x");
  std::string stars;
  // stars is forty "*a" pairs, 80 pattern characters.
  for (int i = 0; i < 40; ++i) stars += "*a";
  // The name ends in "txt", not "b", so nothing matches.
  EXPECT_TRUE(ListFolder(stars + "b").empty());
  // The name's only dot is followed by three characters, and ".?x?t" needs four after it, so
  // nothing matches.
  EXPECT_TRUE(ListFolder(stars + "*?.?x?t").empty());
  EXPECT_EQ(ListFolder(stars + "*.txt"), std::vector<std::string>{name + ".txt"});
  // substr(0, 40) keeps twenty "*a" pairs; "t?t" takes "txt".
  EXPECT_EQ(ListFolder(stars.substr(0, 40) + "*?.t?t"), std::vector<std::string>{name + ".txt"});
}

TEST_F(ServicesTest, CreateFolderCopyAndDelete) {
  // CreateFolder makes one level only, so "No\\Parent" fails without No; an existing folder in any
  // case counts as success, while a path outside the root or a name taken by a file fails.
  EXPECT_TRUE(CreateFolder("Save"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Save"));
  EXPECT_TRUE(CreateFolder("save"));  // exists already, in another case
  EXPECT_FALSE(CreateFolder("..\\Outside"));
  EXPECT_FALSE(CreateFolder("No\\Parent"));
  dir.Write("file", "f");
  EXPECT_FALSE(CreateFolder("FILE"));

  dir.Write("Save/SaveData01.sav", "slot one");
  EXPECT_TRUE(CopyGameFile("Save\\SaveData01.sav", "Save\\SaveData.sav"));
  EXPECT_EQ(Contents(dir.path() / "Save" / "SaveData.sav"), "slot one");
  dir.Write("Save/SaveData02.sav", "slot two");
  // The target resolves to the existing SaveData.sav, so its bytes are replaced under its current
  // name; the final listing shows no second spelling.
  EXPECT_TRUE(CopyGameFile("save\\savedata02.sav", "SAVE\\SAVEDATA.SAV"));  // replaces, keeping the name
  EXPECT_EQ(Contents(dir.path() / "Save" / "SaveData.sav"), "slot two");
  // A missing source fails, and so does a target outside the root.
  EXPECT_FALSE(CopyGameFile("Save\\Missing.sav", "Save\\x.sav"));
  EXPECT_FALSE(CopyGameFile("Save\\SaveData01.sav", "..\\x.sav"));

  // Deletion finds the file whatever case is asked.
  EXPECT_TRUE(DeleteGameFile("Save\\savedata01.sav"));
  EXPECT_FALSE(fs::exists(dir.path() / "Save" / "SaveData01.sav"));
  // The resolver does not return the deleted path afterwards.
  EXPECT_FALSE(ResolveGamePath("Save\\SaveData01.sav").has_value());
  EXPECT_FALSE(DeleteGameFile("Save\\SaveData01.sav"));
  // DeleteGameFile refuses a folder and leaves it in place.
  EXPECT_FALSE(DeleteGameFile("Save"));  // a folder
  EXPECT_TRUE(fs::is_directory(dir.path() / "Save"));
  EXPECT_EQ(HostNames(dir.path() / "Save"), (std::vector<std::string>{"SaveData.sav", "SaveData02.sav"}));
}

TEST_F(ServicesTest, ReplaceFileContentsWritesAndReplaces) {
  const char data[] = "new contents";
  // sizeof data - 1 leaves out the terminating NUL, so 12 bytes are written.
  EXPECT_TRUE(ReplaceFileContents("Log.txt", data, sizeof data - 1));
  EXPECT_EQ(Contents(dir.path() / "Log.txt"), "new contents");
  fs::permissions(dir.path() / "Log.txt", fs::perms::owner_read | fs::perms::owner_write);
  // Replacing through "LOG.TXT" writes into the existing Log.txt, and the owner-only mode set
  // above survives the replacement.
  EXPECT_TRUE(ReplaceFileContents("LOG.TXT", "x", 1));
  EXPECT_EQ(Contents(dir.path() / "Log.txt"), "x");
  EXPECT_EQ(fs::status(dir.path() / "Log.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A null pointer with size 0 makes an empty file.
  EXPECT_TRUE(ReplaceFileContents("empty", nullptr, 0));
  EXPECT_EQ(fs::file_size(dir.path() / "empty"), 0u);
  EXPECT_FALSE(ReplaceFileContents("..\\escape.txt", "x", 1));
  // A missing parent folder is not created.
  EXPECT_FALSE(ReplaceFileContents("Missing\\a.txt", "x", 1));
  // Only the two targets remain; no temporary file is left beside them.
  EXPECT_EQ(HostNames(dir.path()), (std::vector<std::string>{"Log.txt", "empty"}));
}

TEST_F(ServicesTest, AFailedRenameLeavesWhatWasThere) {
  // The target is a folder with a file in it: the rename over it fails.
  dir.Write("Target/keep.txt", "kept");
  // The replacement fails, the folder and its file are untouched, and nothing else appears beside
  // them.
  EXPECT_FALSE(ReplaceFileContents("Target", "data", 4));
  EXPECT_EQ(Contents(dir.path() / "Target" / "keep.txt"), "kept");
  EXPECT_EQ(HostNames(dir.path()), (std::vector<std::string>{"Target"}));
}

TEST_F(ServicesTest, AFailedWriteLeavesTheOldFile) {
  dir.Write("Save/SaveData01.sav", "old save");
  // Limit the size of files this process may write, so that the temporary file cannot be written whole.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it makes
  // the write fail with an error instead.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 4096 bytes against a 64 KiB write, so the temporary file cannot be completed.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<char> big(64 * 1024, 'n');
  bool ok = ReplaceFileContents("Save\\SaveData01.sav", big.data(), big.size());
  // The limit and handler are put back before any expectation, so a failure here cannot leave
  // later tests limited.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Contents(dir.path() / "Save" / "SaveData01.sav"), "old save");
  // The old save is intact and no temporary file remains.
  EXPECT_EQ(HostNames(dir.path() / "Save"), (std::vector<std::string>{"SaveData01.sav"}));
}

// A killed player leaves the temporary file of what it was replacing: one fixed name per target, or the
// numbered names of earlier players. Listings never show them; the next replacement of the target replaces
// its file; the first replacement in a folder, or start-up's sweep, deletes the rest.
TEST_F(ServicesTest, TemporaryFilesOfKilledReplacementsAreReplacedSweptAndNeverListed) {
  using Names = std::vector<std::string>;
  // Game.ini.tarv-tmp and SaveData01.sav.tarv-tmp use the fixed name and
  // SaveData02.sav.tarv-tmp-4242-7 a numbered one; "kept.tarv-tmp-x-1", whose "x" is not a number,
  // and ".tarv-tmp", which names no target, count as ordinary files.
  dir.Write("Game.ini.tarv-tmp", "half");
  dir.Write("Save/SaveData01.sav", "save");
  dir.Write("Save/SaveData01.sav.tarv-tmp", "half a save");
  dir.Write("Save/SaveData02.sav.tarv-tmp-4242-7", "older");
  dir.Write("Save/kept.tarv-tmp-x-1", "not a temporary name");
  dir.Write("Save/.tarv-tmp", "no target");
  dir.Write("Text/a.txt.tarv-tmp", "half");
  dir.Write("Text/b.txt", "b");
  // The two leftovers in Save are hidden; ignoring case, ".tarv-tmp" sorts first and "kept" before
  // "SaveData01".
  EXPECT_EQ(ListFolder("Save\\*"), (Names{".tarv-tmp", "kept.tarv-tmp-x-1", "SaveData01.sav"}));
  // Even a pattern spelling the suffix finds nothing, though Game.ini.tarv-tmp sits at the root.
  EXPECT_EQ(ListFolder("*.tarv-tmp"), Names{});
  ASSERT_TRUE(ListGameFolderEntries("Text").has_value());
  // Text holds b.txt and a leftover; only b.txt is counted.
  EXPECT_EQ(ListGameFolderEntries("Text")->size(), 1u);

  // The sweep deletes the two leftovers in Save and returns their count, keeping the two ordinary
  // names.
  EXPECT_EQ(SweepReplacementLeftovers("Save"), 2);
  // HostNames sorts by bytes, so "SaveData01.sav" ('S', 0x53) comes before "kept" ('k', 0x6B).
  EXPECT_EQ(HostNames(dir.path() / "Save"), (Names{".tarv-tmp", "SaveData01.sav", "kept.tarv-tmp-x-1"}));
  // Replacing Game.ini replaces its own fixed-name leftover, so none remains at the root.
  EXPECT_TRUE(ReplaceFileContents("Game.ini", "ini", 3));
  EXPECT_EQ(Contents(dir.path() / "Game.ini"), "ini");
  EXPECT_EQ(HostNames(dir.path()), (Names{"Game.ini", "Save", "Text"}));
  // The first replacement in Text also removes a.txt.tarv-tmp, the leftover of another target
  // there.
  EXPECT_TRUE(ReplaceFileContents("Text\\c.txt", "c", 1));
  EXPECT_EQ(HostNames(dir.path() / "Text"), (Names{"b.txt", "c.txt"}));
}

TEST_F(ServicesTest, AReplacementBeingWrittenKeepsItsTemporaryFileToItself) {
  dir.Write("Save/SaveData01.sav", "old");
  // The replacement's temporary file exists from here until Commit.
  GameFileReplacement first("Save\\SaveData01.sav");
  ASSERT_TRUE(first.IsOpen());
  EXPECT_TRUE(first.Write("new", 3));
  // Neither a sweep nor a second replacement of the same file touches it.
  EXPECT_EQ(SweepReplacementLeftovers("Save"), 0);
  // A second replacement object on the same target fails to open, and ReplaceFileContents fails
  // with it.
  EXPECT_FALSE(GameFileReplacement("Save\\SaveData01.sav").IsOpen());
  EXPECT_FALSE(ReplaceFileContents("Save\\SaveData01.sav", "other", 5));
  // Commit puts the written bytes in place of the old file.
  EXPECT_TRUE(first.Commit());
  EXPECT_EQ(Contents(dir.path() / "Save" / "SaveData01.sav"), "new");
  // After the commit the target is free again, and only the target itself is left in Save.
  EXPECT_TRUE(ReplaceFileContents("Save\\SaveData01.sav", "next", 4));
  EXPECT_EQ(HostNames(dir.path() / "Save"), std::vector<std::string>{"SaveData01.sav"});
}

TEST_F(ServicesTest, SystemFigures) {
  // Only the free space depends on the host; colour depth and version are compared with fixed
  // values.
  EXPECT_GT(GetFreeDiskSpace(), 0);
  EXPECT_EQ(GetDesktopColorDepth(), 32);
  OsVersionInfo v = GetOsVersion();
  EXPECT_EQ(v.platformId, 2);
  EXPECT_EQ(v.major, 6);
}

TEST(TickCountTest, CountsMillisecondsSinceBootAndCanBeReplaced) {
  // bootMs reads CLOCK_BOOTTIME in milliseconds cut to 32 bits, so it wraps after 2^32 ms, about
  // 49.7 days.
  auto bootMs = [] {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
  };
  const uint32_t before = bootMs();
  const uint32_t ticks = GetSystemTickCount();
  const uint32_t after = bootMs();
  // Unsigned differences, so that a wrap between the reads still compares.
  EXPECT_LE(ticks - before, after - before);

  // A supplied function replaces the tick source, and a value above 2^31 must come back unchanged;
  // an empty function restores the real clock.
  platform_testing::SetTickCount([] { return 4000000000u; });
  EXPECT_EQ(GetSystemTickCount(), 4000000000u);
  platform_testing::SetTickCount({});
  // Read in this order: the two reads of one expression may run either way round.
  const uint32_t real = GetSystemTickCount();
  const uint32_t later = bootMs();
  EXPECT_LE(real - before, later - before);
}

TEST(MessageBoxTest, HeadlessBoxesAnswerAndAreRecorded) {
  // The dummy video driver lets SDL run without opening a window.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Emptied first, so only boxes shown in this test are recorded.
  platform_testing::TakeMessageBoxes();
  // "ファイル読み込みエラー" / "ファイル a.png が見つかりません\n"
  const std::string caption = "\x83\x74\x83\x40\x83\x43\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x47\x83\x89\x81\x5B";
  const std::string text = "\x83\x74\x83\x40\x83\x43\x83\x8B a.png \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
  testing::internal::CaptureStderr();
  // Without a user, an OK/Cancel box answers OK.
  EXPECT_EQ(ShowMessageBox(text, caption, MB_KIND_OK_CANCEL), MB_ANSWER_OK);
  std::string err = testing::internal::GetCapturedStderr();
  // The echo converts caption and text from Shift-JIS to UTF-8 as "tarv-player: message: caption:
  // text", and the text's closing newline yields a single line end.
  EXPECT_EQ(err,
            "tarv-player: message: \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC"
            "\xE3\x81\xBF\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC: \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB a.png "
            "\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\n");
  testing::internal::CaptureStderr();
  // CR and LF each become a space in the echo, giving "two  lines".
  EXPECT_EQ(ShowMessageBox("two\r\nlines", "c", MB_KIND_OK), MB_ANSWER_OK);
  // A Yes/No box answers Yes.
  EXPECT_EQ(ShowMessageBox("q", "c", MB_KIND_YES_NO), MB_ANSWER_YES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarv-player: message: c: two  lines\ntarv-player: message: c: q\n");
  // The record keeps the bytes as passed, Shift-JIS and CRLF included, as caption, TAB, text.
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], caption + "\t" + text);
  EXPECT_EQ(boxes[1], "c\ttwo\r\nlines");
  // Taking the record empties it.
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
}

TEST(MessageBoxTest, WithoutTheEchoABoxIsOnlyRecorded) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform_testing::TakeMessageBoxes();
  // With the echo off a box is recorded but nothing is printed, until the echo is turned back on.
  platform_testing::EchoMessageBoxes(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("quiet", "c", MB_KIND_YES_NO), MB_ANSWER_YES);
  platform_testing::EchoMessageBoxes(true);
  EXPECT_EQ(ShowMessageBox("heard", "c", MB_KIND_OK), MB_ANSWER_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarv-player: message: c: heard\n");
  // Both boxes are recorded in order, though only the second was printed.
  EXPECT_EQ(platform_testing::TakeMessageBoxes(), (std::vector<std::string>{"c\tquiet", "c\theard"}));
}

TEST(CrtRandomTest, MatchesTheCRuntimeSequence) {
  CrtSeed(1);
  EXPECT_EQ(CrtGetState(), 1u);
  // With state 1: 1 × 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41, the first value.
  for (int want : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(CrtRand(), want);
  uint32_t saved = CrtGetState();
  int next = CrtRand();
  // Setting back the saved state replays the same next value.
  CrtSetState(saved);
  EXPECT_EQ(CrtRand(), next);
  // The state wraps modulo 2^32 and only bits 16-30 are handed out.
  CrtSetState(0xFFFFFFFFu);
  EXPECT_EQ(CrtRand(), static_cast<int>(((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF));
  // Reseeded, so the generator is left in the state CrtSeed(1) gives.
  CrtSeed(1);
}

}  // namespace
