// The game-path resolver: separators, Shift-JIS names, letter case and confinement to the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/test_data.h"

namespace {

// SetUp writes the files before moving the game root onto dir; on disk every name is UTF-8.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Data/BasicData/Title.png", "png");
    dir.Write("Data/Map/Map001.mps", "map");
    // "ソフト表示" on disk in UTF-8; both ソ (83 5C) and 表 (95 5C) end in a backslash byte.
    dir.Write("Data/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8\xE7\xA4\xBA/a.txt", "a");
    // "データ.txt"
    dir.Write("\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt", "d");
    dir.Write("Save/README", "r");
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
  }
  void TearDown() override { SetGameRoot(savedRoot); }
  // Host joins a relative host path onto dir, giving the spelling the resolver is expected to
  // return.
  std::string Host(const std::string& relative) { return (dir.path() / relative).string(); }
  std::string savedRoot;
  testsupport::TempDir dir;
};

TEST_F(ResolverTest, FindsFilesWhateverTheSeparatorsAndCase) {
  // The cases mix slash kinds, letter case, ".", doubled separators and ".."; a trailing separator
  // resolves to the folder, the empty path to the root, and a path going on past a file is not
  // found.
  struct Case {
    const char* game;
    const char* host;  // nullptr: not found
  } cases[] = {
      {"Data\\BasicData\\Title.png", "Data/BasicData/Title.png"},
      {"data\\basicdata\\TITLE.PNG", "Data/BasicData/Title.png"},
      {"Data/BasicData/Title.png", "Data/BasicData/Title.png"},
      {"Data\\BasicData/title.png", "Data/BasicData/Title.png"},
      {".\\Data\\Map\\Map001.mps", "Data/Map/Map001.mps"},
      {"Data\\\\Map\\Map001.mps", "Data/Map/Map001.mps"},
      {"Data\\Map\\..\\BasicData\\Title.png", "Data/BasicData/Title.png"},
      {"Data\\Map\\", "Data/Map"},
      {"", ""},
      {"Data\\BasicData\\Missing.png", nullptr},
      {"Data\\BasicData\\Title.png\\x", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ResolveGamePath(c.game);
    if (!c.host) {
      EXPECT_FALSE(got.has_value()) << c.game;
    } else {
      ASSERT_TRUE(got.has_value()) << c.game;
      // An empty host string means the root itself, since joining "" onto dir would add a trailing
      // separator.
      std::string want = *c.host ? Host(c.host) : dir.path().string();
      EXPECT_EQ(std::filesystem::path(*got), std::filesystem::path(want)) << c.game;
    }
  }
}

TEST_F(ResolverTest, ShiftJisNamesFindTheirUtf8Spelling) {
  // "データ.txt" in Shift-JIS
  auto got = ResolveGamePath("\x83\x66\x81\x5B\x83\x5E.txt");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Host("\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt"));
}

TEST_F(ResolverTest, TrailByte5CInsideANameIsNotASeparator) {
  // "Data\ソフト表示\a.txt": the 5C bytes of ソ and 表 belong to their characters.
  auto got = ResolveGamePath("Data\\\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6\\a.txt");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Host("Data/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8\xE7\xA4\xBA/a.txt"));
  // ReadWholeDataFile goes through the same resolution, so the 5C bytes do not split the name here
  // either.
  auto bytes = ReadWholeDataFile("Data\\\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6\\a.txt");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "a");
}

TEST_F(ResolverTest, PathsLeavingTheGameFolderAreRefused) {
  dir.Write("inside/x.txt", "x");
  // With the root moved into "inside", Save/README sits one level above it, so "..\\Save\\README"
  // would reach a real file if it were let through.
  SetGameRoot((dir.path() / "inside").string());
  // The list covers parent escapes, paths rooted by either separator, a network share, drive
  // letters with and without a separator, and a colon inside a name.
  const char* refused[] = {
      "..\\Save\\README",
      "..",
      "a\\..\\..\\Save\\README",
      "\\Save\\README",
      "/etc/passwd",
      "\\\\server\\share\\x.txt",
      "C:\\x.txt",
      "c:x.txt",
      "x.txt:stream",
  };
  for (const char* path : refused) {
    EXPECT_FALSE(ResolveGamePath(path).has_value()) << path;
    EXPECT_FALSE(ResolveGamePathForWrite(path).has_value()) << path;
    // OpenDataFile refuses each of them the same way, with 0.
    EXPECT_EQ(OpenDataFile(path), 0) << path;
  }
  // A plain name inside the new root still resolves.
  EXPECT_TRUE(ResolveGamePath("x.txt").has_value());
  // ".." is applied to the text, as Windows does: "sub" need not exist.
  EXPECT_TRUE(ResolveGamePath("sub\\..\\x.txt").has_value());
  // Write resolution applies ".." the same way, so "new" need not exist either.
  EXPECT_TRUE(ResolveGamePathForWrite("new\\..\\x.txt").has_value());
}

TEST_F(ResolverTest, WritePathsKeepExistingFoldersAndConvertNewNames) {
  // The existing "Save" folder is matched from "save" and kept as spelled on disk, while the new
  // file name is converted from Shift-JIS to UTF-8.
  auto got = ResolveGamePathForWrite("save\\\x83\x5C.sav");  // "save\ソ.sav"
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Host("Save/\xE3\x82\xBD.sav"));
  // An existing file keeps its disk spelling "README" rather than taking the case that was asked
  // for.
  auto existing = ResolveGamePathForWrite("SAVE\\readme");
  ASSERT_TRUE(existing.has_value());
  EXPECT_EQ(*existing, Host("Save/README"));
  // An empty path cannot be written, though ResolveGamePath("") resolves to the root.
  EXPECT_FALSE(ResolveGamePathForWrite("").has_value());
}

TEST_F(ResolverTest, FilesCreatedAfterALookupAreFound) {
  // The failed lookup does not stick: the file written next, in another case, is found by the same
  // call without ForgetPathCache.
  EXPECT_FALSE(ResolveGamePath("Save\\New.sav").has_value());
  dir.Write("Save/new.SAV", "n");
  auto got = ResolveGamePath("Save\\New.sav");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Host("Save/new.SAV"));
}

TEST_F(ResolverTest, ExactCaseWinsOverAnotherCase) {
  dir.Write("Data/Map/map001.mps", "lower");
  // Called after a second spelling of an existing name appears in Data/Map, so the lookups below
  // see both files.
  ForgetPathCache();
  // Each spelling asked exactly gets its own file; for a spelling matching neither, 'M' (0x4D)
  // sorts before 'm' (0x6D), so Map001.mps is picked.
  EXPECT_EQ(*ResolveGamePath("Data\\Map\\map001.mps"), Host("Data/Map/map001.mps"));
  EXPECT_EQ(*ResolveGamePath("Data\\Map\\Map001.mps"), Host("Data/Map/Map001.mps"));
  // Neither spelling matches exactly: the first in byte order.
  EXPECT_EQ(*ResolveGamePath("Data\\Map\\MAP001.MPS"), Host("Data/Map/Map001.mps"));
}

TEST_F(ResolverTest, GameRootIsAbsolute) {
  // A relative root is made absolute against the current directory when it is set.
  SetGameRoot(".");
  EXPECT_TRUE(std::filesystem::path(GetGameRoot()).is_absolute());
  EXPECT_EQ(std::filesystem::path(GetGameRoot()), std::filesystem::current_path());
}

}  // namespace
