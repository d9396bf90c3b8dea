/*
 * Tests the tile set list's loading and its writer. The inputs are hand-made fixtures in both flag
 * widths, images built byte by byte that break each marker and count in turn, every truncation of
 * a fixture, and round trips through BuildTileSetFile. Each load first drains the recorded message
 * boxes, so only that load's boxes are compared, while ErrorRecorder collects error reports and
 * exit codes. TileSetFlagWidth is global state that a load sets from the file's version, so tests
 * reset it or check it after each load.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/record_messages.h"
#include "data/tile_set.h"
#include "data_test_support.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "record_bytes.h"
#include "support/test_data.h"
#include "writers/tile_set_writer.h"

namespace {

using recordtest::ByteBuilder;

// The box raised for a refused file: caption and text joined by a tab, as TakeMessageBoxes returns
// them.
const std::string kFileBox = std::string(kFileReadErrorCaption) + "\t" + kTileSetFileFailed;
// A bad record's box has an empty caption before its tab.
const std::string kRecordBox = std::string("\t") + kTileSetRecordFailed;

std::vector<uint8_t> Fixture(const char* name) {
  return testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures" / name);
}

// One tile set with the given check byte, tags and flags (already in the file's width).
ByteBuilder& TileSetRecord(ByteBuilder& b, int check, std::vector<int> tags, const std::vector<uint8_t>& flagBytes,
                           int flagCount) {
  // Name "t", then eight empty file names. The check byte follows, and only 0xFF passes without a
  // record box (Markers shows 0xFE reported).
  b.S32("t");
  for (int i = 0; i < 8; ++i) b.S32("");
  b.U8(check).I32(static_cast<int64_t>(tags.size()));
  for (int t : tags) b.U8(t);
  // A zero byte separates tags from flags. flagCount need not match the byte count: in the 0xD0
  // version one flag reads four bytes, so 78 56 34 12 with a count of 1 loads as 0x12345678.
  return b.U8(0).I32(flagCount).Append(flagBytes);
}

// Ten zero bytes, then the version byte, the set count, the records and the end marker. Both
// versions expect 0xCF as the end.
std::vector<uint8_t> PlainFile(int version, int count, const std::vector<uint8_t>& records, int end = 0xCF) {
  return ByteBuilder().Append(std::vector<uint8_t>(10, 0)).U8(version).I32(count).Append(records).U8(end).bytes;
}

TEST(TileSets, HandMadeFixturesOfBothFlagWidths) {
  struct Case {
    const char* file;
    int width;
    std::vector<int32_t> flags;
  };
  const Case cases[] = {
      // One byte per flag: 0x8F is 143, not a negative number.
      {"tile_sets_bytes_hand.dat", 1, {0, 0x0F, 0x10, 0x8F, 0xFF, 0x40}},
      {"tile_sets_words_hand.dat", 2, {0, 0x0F, 0x10, 0x8F, 0x1234, -1}},
  };
  for (const Case& c : cases) {
    datatest::ErrorRecorder errors;
    platform_testing::TakeMessageBoxes();
    // Cleared so the width check below proves that this load set it.
    TileSetFlagWidth = 0;
    TileSetList list;
    ASSERT_TRUE(list.LoadImage(Fixture(c.file), "TileSetData.dat")) << c.file;
    EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_EQ(TileSetFlagWidth, c.width);
    ASSERT_EQ(list.sets.size(), 2u);
    const TileSet& set = list.sets[0];
    EXPECT_EQ(set.name, "\x8A\xEE\x96{");
    EXPECT_EQ(set.fileNames[0], "tiles.png");
    EXPECT_EQ(set.fileNames[7], "auto7.png");
    EXPECT_EQ(set.tags, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 9, 1}));
    // In the byte file 0xFF comes back as 255; the word file's last flag comes back as -1.
    EXPECT_EQ(set.flags, c.flags) << c.file;
    // A tag count of 0 leaves no tags, although a constructed tile set holds eight.
    EXPECT_TRUE(list.sets[1].tags.empty());
    EXPECT_TRUE(list.sets[1].flags.empty());
  }
}

TEST(TileSets, Construction) {
  TileSetList list;
  ASSERT_EQ(list.sets.size(), 1u);
  EXPECT_EQ(list.sets[0].tags, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(list.sets[0].flags, std::vector<int32_t>(8, 0));
}

TEST(TileSets, Markers) {
  ByteBuilder good;
  TileSetRecord(good, 0xFF, {1}, {0x11}, 1);
  ByteBuilder wrongCheck;
  TileSetRecord(wrongCheck, 0xFE, {1}, {0x11}, 1);
  ByteBuilder word;
  TileSetRecord(word, 0xFF, {}, {0x78, 0x56, 0x34, 0x12}, 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool result;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"byte flags", PlainFile(0xCF, 1, good.bytes), true, {}},
      {"word flags", PlainFile(0xD0, 1, word.bytes), true, {}},
      {"unknown version: refused without a message", PlainFile(0xCE, 1, good.bytes), false, {}},
      {"a version 0xD0 file must end with 0xCF", PlainFile(0xD0, 1, word.bytes, 0xD0), false, {kFileBox}},
      {"end marker wrong", PlainFile(0xCF, 1, good.bytes, 0x00), false, {kFileBox}},
      {"record check byte wrong: reported, reading goes on", PlainFile(0xCF, 1, wrongCheck.bytes), true,
       {kRecordBox}},
      {"negative count", PlainFile(0xCF, -1, {}), false, {kFileBox}},
      {"count past the file", PlainFile(0xCF, 50, good.bytes), false, {kFileBox}},
      {"shorter than its header", std::vector<uint8_t>(4, 0), false, {kFileBox}},
  };
  for (const Case& c : cases) {
    platform_testing::TakeMessageBoxes();
    TileSetList list;
    // An unknown version fails with no box; a bad check byte raises a record box but the load
    // still succeeds.
    EXPECT_EQ(list.LoadImage(c.file, "t"), c.result) << c.what;
    EXPECT_EQ(platform_testing::TakeMessageBoxes(), c.boxes) << c.what;
  }
  TileSetList list;
  ASSERT_TRUE(list.LoadImage(PlainFile(0xD0, 1, word.bytes), "t"));
  EXPECT_EQ(list.sets[0].flags, std::vector<int32_t>{0x12345678});
}

TEST(TileSets, TruncatedFilesAreRefused) {
  std::vector<uint8_t> file = Fixture("tile_sets_bytes_hand.dat");
  // Cut 11 keeps the ten leading bytes and the version but not the count. Every image from there
  // up to one byte short of the whole must fail with exactly one file box.
  for (size_t cut = 11; cut < file.size(); ++cut) {
    std::vector<uint8_t> shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    platform_testing::TakeMessageBoxes();
    TileSetList list;
    EXPECT_FALSE(list.LoadImage(shorter, "t")) << cut;
    EXPECT_EQ(platform_testing::TakeMessageBoxes(), std::vector<std::string>{kFileBox}) << cut;
  }
}

TEST(TileSets, CheckByte) {
  std::vector<uint8_t> file = Fixture("tile_sets_words_hand.dat");
  // One bit changed in the leading bytes makes the load fail. It records exit code 1 rather than a
  // message box.
  file[2] ^= 0x10;
  datatest::ErrorRecorder errors;
  TileSetList list;
  EXPECT_FALSE(list.LoadImage(file, "Data\\BasicData\\TileSetData.dat"));
  EXPECT_EQ(errors.exits, std::vector<int>{1});
}

TileSetList SampleList() {
  TileSetList list;
  list.sets.resize(3);
  list.sets[1].name = "\x83^\x83\x43\x83\x8B";
  for (int i = 0; i < 8; ++i) list.sets[1].fileNames[i] = "f" + std::to_string(i);
  // With 300 tags and flags, the counts exceed one byte. The last flag, 0xFF, is the largest value
  // the byte version can store.
  list.sets[1].tags.assign(300, 2);
  list.sets[1].flags.assign(300, 0x40);
  list.sets[1].flags[299] = 0xFF;
  list.sets[2].tags.clear();
  list.sets[2].flags.clear();
  return list;
}

TEST(TileSets, WriterRoundTripInBothWidths) {
  TileSetList list = SampleList();
  for (uint8_t version : {TileSetByteFlagsVersion, TileSetWordFlagsVersion}) {
    for (bool plain : {false, true}) {
      std::optional<std::vector<uint8_t>> file = BuildTileSetFile(list, version, DataFileScramble{plain, 77});
      ASSERT_TRUE(file);
      // Plain output keeps zeros at bytes 0, 3 and 9, and scrambled output with key 77 does not,
      // which tells the two apart.
      EXPECT_EQ((*file)[0] == 0 && (*file)[3] == 0 && (*file)[9] == 0, plain);
      datatest::ErrorRecorder errors;
      TileSetList back;
      ASSERT_TRUE(back.LoadImage(*file, "t"));
      EXPECT_TRUE(errors.reports.empty());
      EXPECT_EQ(back, list);
      // The load sets the width from the version: 1 for byte flags, 2 for word flags.
      EXPECT_EQ(TileSetFlagWidth, version == TileSetByteFlagsVersion ? 1 : 2);
    }
  }
  // A flag that needs more than a byte cannot be stored in the byte version.
  list.sets[0].flags[0] = 0x100;
  EXPECT_FALSE(BuildTileSetFile(list, TileSetByteFlagsVersion));
  EXPECT_TRUE(BuildTileSetFile(list, TileSetWordFlagsVersion));
}

TEST(TileSets, LoadReadsBelowTheDataFolder) {
  testsupport::TempDir game;
  std::string previousRoot = GetGameRoot();
  SetGameRoot(game.path().string());
  platform_testing::TakeMessageBoxes();
  TileSetList list;
  // Nothing has been written yet, so the file is missing and Load returns false without a box.
  EXPECT_FALSE(list.Load("BasicData\\TileSetData.dat"));
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());  // missing: no message
  TileSetList written = SampleList();
  // Load's backslash path is relative to the Data folder under the game root, so the file is
  // written at game/Data/BasicData.
  ASSERT_TRUE(WriteTileSetFile(game.path() / "Data" / "BasicData" / "TileSetData.dat", written));
  EXPECT_TRUE(list.Load("BasicData\\TileSetData.dat"));
  EXPECT_EQ(list, written);
  // The game root is global, so it is restored for the tests that follow.
  SetGameRoot(previousRoot);
}

}  // namespace
