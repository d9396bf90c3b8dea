/*
 * Tests GameSettingsRecord, which parses a Game.dat image into signed cells, 16-bit words and
 * strings and returns Ok or Damaged from ReadImage. Input comes from hand-made fixtures and from
 * images made by BuildGameDat, plain or scrambled, which shows that reader and writer agree.
 * Damaged-image tests patch single 32-bit fields of a known plain layout, or cut the image short,
 * and expect refusal. LoadGameDat reads from the game root, which the fixture points at a
 * temporary directory and restores afterwards; its errors appear as captured message boxes of
 * caption, tab and text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_settings.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "support/test_data.h"
#include "writers/game_dat_writer.h"

namespace {

const char kTitleDefault[] = "\x90V\x8BK\x83Q\x81[\x83\x80\x96\xBC";  // 新規ゲーム名
// kCaption and kDamaged are compared byte for byte with the captured message boxes.
const char kCaption[] = "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[";  // 読み込みエラー
const char kDamaged[] =
    "\x8A\xEE\x96{\x8F\xEE\x95\xF1\x83\x66\x81[\x83^ Game.dat \x82\xAA\x94j\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

std::filesystem::path HandmadeGame() { return testsupport::AssetsDir() / "fixtures" / "handmade_game"; }

// Copied into a uint8_t vector, the type ReadImage is given here.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  auto bytes = testsupport::ReadFileBytes(HandmadeGame() / name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(GameSettings, ConstructedDefaults) {
  GameSettingsRecord s;
  // A default record has 15 cells, one word of 0 and eight strings.
  const std::vector<int8_t> cells = {32, 8, 8, 1, 0, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0};
  EXPECT_EQ(s.cells, cells);
  EXPECT_EQ(s.words, std::vector<uint16_t>{0});
  ASSERT_EQ(s.strings.size(), 8u);
  EXPECT_EQ(s.strings[0], kTitleDefault);
  EXPECT_EQ(s.strings[1], "0000-0000");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(s.strings[i], "");
}

// The hand-made file: keys 0x11, 0x22, 0x33 at header bytes 0, 8, 6; 20 cells; 9 strings; the key
// string "Face" spread over the tables into the text of string 4.
TEST(GameSettings, ReadsHandmadeScrambledFile) {
  GameSettingsRecord s;
  auto image = ReadFixture("Game.dat");
  ASSERT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Ok);
  const std::vector<int8_t> cells = {16, 4, 4, 1, 30, 0, 1, 5, 1, 1, 2, 7, 8, 9, 1, 15, 16, 17, 18, 19};
  EXPECT_EQ(s.cells, cells);  // cell 3 is 1 after every load, whatever the file holds
  ASSERT_EQ(s.strings.size(), 9u);
  EXPECT_EQ(s.title(), "\x83\x65\x83X\x83g\x83Q\x81[\x83\x80");  // テストゲーム
  EXPECT_EQ(s.strings[1], "1234-5678");
  // archiveKey reads strings[2], as the plain-file tests also show.
  EXPECT_EQ(s.archiveKey(), "Face");
  EXPECT_EQ(s.fontFace(0), "\x82l\x82r \x83S\x83V\x83\x62\x83N");  // ＭＳ ゴシック
  EXPECT_EQ(s.fontFace(1), "Face2");
  EXPECT_EQ(s.heroGraphic(), "Hero.png");
  EXPECT_EQ(s.strings[8], "extra");
  EXPECT_EQ(s.words, (std::vector<uint16_t>{0x1234, 0xFFFF, 7}));
  // The accessors still reach cells 0 to 14.
  EXPECT_EQ(s.tileSize(), 16);
  EXPECT_EQ(s.framesPerSecond(), 30);
  EXPECT_EQ(s.fontSmoothingOff(), 1);
}

TEST(GameSettings, PlainFileWithFewCellsKeepsTheOthers) {
  GameSettingsRecord s;
  // Preset strings show which entries the file overwrites: strings[2] becomes empty while
  // strings[5] survives.
  s.strings[5] = "kept";
  s.strings[2] = "old key";
  auto image = ReadFixture("GamePlain.dat");
  ASSERT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Ok);
  // The file holds fewer cells, so only cell 4 changes, to 60, and the rest keep their defaults.
  const std::vector<int8_t> cells = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0};
  EXPECT_EQ(s.cells, cells);
  EXPECT_EQ(s.strings[0], "Plain");
  EXPECT_EQ(s.strings[1], "");
  EXPECT_EQ(s.strings[2], "");  // k = 0: the key string is empty
  EXPECT_EQ(s.strings[5], "kept");
  EXPECT_EQ(s.words, std::vector<uint16_t>{0});
}

GameSettingsRecord SampleSettings() {
  GameSettingsRecord s;
  // 17 cells including -3 and 100, a word of 65535 and a two-byte character in the key, to cover
  // signed, full-range and multibyte values.
  s.cells = {16, 8, 4, 0, 30, 1, 1, 5, 1, 0, 2, 7, 8, 0, 1, -3, 100};
  s.words = {1, 2, 65535};
  s.strings = {"Title", "0000-0000", "a longer archive key \x82\xA0", "F1", "F2", "F3", "F4", "hero.png", "x"};
  return s;
}

TEST(GameSettings, WriterRoundTrip) {
  for (bool scramble : {false, true}) {
    GameSettingsRecord in = SampleSettings();
    auto image = BuildGameDat(in, {.seed = 77, .scramble = scramble});
    ASSERT_FALSE(image.empty());
    // A plain image has zero at header bytes 0, 6 and 8, the key positions named for the fixture;
    // a scrambled one does not.
    EXPECT_EQ(image[0] == 0 && image[6] == 0 && image[8] == 0, !scramble);
    GameSettingsRecord out;
    ASSERT_EQ(out.ReadImage(image), GameSettingsRecord::ReadResult::Ok);
    // Cell 3 is forced to 1 on load, so the expected value is set to match.
    in.cells[3] = 1;
    EXPECT_EQ(out.cells, in.cells);
    EXPECT_EQ(out.words, in.words);
    EXPECT_EQ(out.strings, in.strings);
  }
}

TEST(GameSettings, UnusableFrameRateBecomes60) {
  // 0, -1, 61 and 127 each load as 60, while the fixture's 30 loads unchanged.
  for (int8_t rate : {0, -1, 61, 127}) {
    GameSettingsRecord in;
    in.cells[4] = rate;
    auto image = BuildGameDat(in, {.scramble = false});
    GameSettingsRecord out;
    ASSERT_EQ(out.ReadImage(image), GameSettingsRecord::ReadResult::Ok);
    EXPECT_EQ(out.framesPerSecond(), 60) << int(rate);
  }
}

// Offsets inside a plain image made by the writer from a default record: 10 header, 4 + 15 cells, 4 + the
// eight strings, then E, k, c (and one word), A, B.
struct PlainLayout {
  std::vector<uint8_t> image;
  size_t fieldE, fieldK, fieldC, fieldA, fieldB;
};

// After the 10-byte header and the count-prefixed 15 cells, each string takes 4 + length + 1
// bytes, except string 2, which adds no text bytes. So the strings after it start 5 bytes later,
// not 7. Field A lies past field C's 4 bytes and the single 2-byte word.
PlainLayout MakePlain() {
  GameSettingsRecord s;
  s.strings[2] = "KY";
  PlainLayout p;
  p.image = BuildGameDat(s, {.scramble = false});
  size_t at = 10 + 4 + 15 + 4;
  for (int i = 0; i < 8; ++i) at += 4 + (i == 2 ? 0 : s.strings[i].size()) + 1;
  p.fieldE = at;
  p.fieldK = at + 4;
  p.fieldC = at + 8;
  p.fieldA = p.fieldC + 4 + 2;
  p.fieldB = p.fieldA + 4;
  return p;
}

void Put32(std::vector<uint8_t>& image, size_t at, int32_t v) {
  // Little-endian: -1 becomes FF FF FF FF.
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(GameSettings, DamagedPositionsAndCountsAreRefused) {
  PlainLayout base = MakePlain();
  {
    GameSettingsRecord s;
    auto image = base.image;
    ASSERT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Ok);
    ASSERT_EQ(s.archiveKey(), "KY");
  }
  const int32_t size = static_cast<int32_t>(base.image.size());
  struct Case {
    const char* what;
    size_t field;
    int32_t value;
  };
  const Case cases[] = {
      {"E past the end", base.fieldE, size},
      {"E negative", base.fieldE, -1},
      {"k negative", base.fieldK, -1},
      {"k beyond the tables", base.fieldK, 1000},
      {"c beyond the file", base.fieldC, 0x7FFFFFFF},
      {"A past the end", base.fieldA, size},
      {"A negative", base.fieldA, -4},
      {"B so the table runs off", base.fieldB, size - 3},
      {"cell count negative", 10, -1},
      {"cell count huge", 10, 0x40000000},
      {"string count huge", 10 + 4 + 15, 0x10000000},
  };
  for (const Case& k : cases) {
    auto image = base.image;
    Put32(image, k.field, k.value);
    GameSettingsRecord s;
    EXPECT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Damaged) << k.what;
  }
  // A table sum that points outside the file.
  {
    auto image = base.image;
    int32_t a = 0;
    // Field A holds the table's position, read little-endian; its first two bytes are then set to
    // 0xFF.
    for (int i = 0; i < 4; ++i) a |= image[base.fieldA + i] << (8 * i);
    image[a] = 0xFF;
    image[a + 1] = 0xFF;
    GameSettingsRecord s;
    EXPECT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Damaged);
  }
  // Cut anywhere: always refused, never read outside.
  for (size_t cut = 0; cut + 1 < base.image.size(); ++cut) {
    std::vector<uint8_t> image(base.image.begin(), base.image.begin() + cut);
    GameSettingsRecord s;
    EXPECT_EQ(s.ReadImage(image), GameSettingsRecord::ReadResult::Damaged) << cut;
  }
}

class GameDatFileTest : public ::testing::Test {
 protected:
  // The previous root is saved for TearDown, and pending message boxes are drained so each test
  // sees only its own.
  void SetUp() override {
    previousRoot_ = GetGameRoot();
    SetGameRoot(dir_.path().string());
    platform_testing::TakeMessageBoxes();
  }
  void TearDown() override { SetGameRoot(previousRoot_); }
  testsupport::TempDir dir_;
  std::string previousRoot_;
};

TEST_F(GameDatFileTest, MissingFileShowsTheMessageAndFails) {
  GameSettingsRecord s;
  EXPECT_FALSE(s.LoadGameDat("Game.dat"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // A missing file fails the load and shows exactly one box.
  EXPECT_EQ(boxes[0], std::string(kCaption) + "\t" +
                          "\x8A\xEE\x96{\x8F\xEE\x95\xF1\x83\x66\x81[\x83^ Game.dat \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
}

TEST_F(GameDatFileTest, WrongEndByteIsReportedAndTheSettingsStay) {
  GameSettingsRecord in;
  in.strings[0] = "T";
  auto image = BuildGameDat(in, {.scramble = false});
  // Only the last byte is changed. The load still succeeds with the title read, but the damage
  // message is shown.
  image.back() = 0xC3;
  dir_.Write("Game.dat", std::vector<unsigned char>(image.begin(), image.end()));
  GameSettingsRecord s;
  EXPECT_TRUE(s.LoadGameDat("Game.dat"));
  EXPECT_EQ(s.title(), "T");
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(kCaption) + "\t" + kDamaged);
}

TEST_F(GameDatFileTest, DamagedFileIsReportedAndRefused) {
  // Ten zero header bytes followed by a cell count of -1.
  dir_.Write("Game.dat", std::string("\0\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF", 14));
  GameSettingsRecord s;
  EXPECT_FALSE(s.LoadGameDat("Game.dat"));
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(kCaption) + "\t" + kDamaged);
}

TEST_F(GameDatFileTest, ReadsAFileWrittenByTheWriter) {
  GameSettingsRecord in = SampleSettings();
  // Written into the temporary root with a seed, so a scrambled file loads without any box.
  ASSERT_TRUE(WriteGameDat(dir_.path() / "Game.dat", in, {.seed = 3}));
  GameSettingsRecord s;
  EXPECT_TRUE(s.LoadGameDat("Game.dat"));
  EXPECT_EQ(s.archiveKey(), in.archiveKey());
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
}

}  // namespace
