// The save file: its bytes, a round trip of every record through a file, and every way a file can be
// refused while the live game stays as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/record_bytes.h"
#include "data/scramble.h"
#include "save/save_test_support.h"

namespace {

using recordtest::ByteBuilder;
using savetest::Live;
using savetest::SnapshotBytes;

// The C runtime generator, written out here so that the header noise is checked against its formula.
struct Lcg {
  uint32_t state;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

ByteBuilder& U16(ByteBuilder& b, int v) { return b.U8(v & 0xFF).U8((v >> 8) & 0xFF); }

class SaveFileTest : public savetest::TinyGameTest {
 protected:
  // The plain bytes of a file (keys 0, 0, 0) written from the live game.
  std::vector<uint8_t> PlainImage() {
    CrtSeed(1);
    return BuildSaveImage(Live(), {0, 0, 0});
  }
  void WriteSlot(int slot, const std::vector<uint8_t>& bytes) {
    game.Write(SaveFileNameHost(slot), std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  static std::string SaveFileNameHost(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "Save/SaveData%02d.sav", slot);
    return name;
  }
};

TEST_F(SaveFileTest, GoldenBytesOfATinyGame) {
  PictureSlot picture;
  picture.number = 5;
  picture.fileName = "Picture\\a.png";
  picture.xTarget = 10;
  picture.yTarget = 20;
  picture.opacityTarget = 255;
  picture.remaining = -1;
  Pictures.slots = {picture};
  CurrentReplay.codes = {250, 3};
  CurrentReplay.values = {1234, 16};
  NextRandom(2, 99);

  // Sections 1 to 4 are the records' own writers, whose layouts have hand-built tests of their own.
  std::vector<uint8_t> records;
  SaveCursor.SetBuffer(&records);
  CurrentMap.WriteState();
  MainInterpreter.WriteState(CurrentMusic);
  Variables.WriteState();
  Hero.WriteState();
  SaveCursor.Clear();

  CrtSeed(77);
  const std::vector<uint8_t> image = BuildSaveImage(Live(), {0, 0, 0});

  ByteBuilder b;
  Lcg noise{77};
  for (int i = 0; i < 20; ++i) b.U8((noise.Next() >> 8) & 0xFF);
  for (size_t at : {0, 3, 9, 2, 6, 8}) b.bytes[at] = 0;  // plain keys, no check bytes
  b.U8(25);
  U16(b, 5).Raw({'T', 'i', 'n', 'y', 0});
  U16(b, 102);
  b.Append(records);
  // Section 5: one picture.
  U16(b, 1).I32(5).U8(0).U8(0);
  U16(b, 0).U8(0).U8(0);
  U16(b, 14).Raw({'P', 'i', 'c', 't', 'u', 'r', 'e', '\\', 'a', '.', 'p', 'n', 'g', 0});
  b.I32(10).I32(20).I32(1).I32(1).I32(1).I32(255).I32(0).I32(-1).I32(0).I32(100).I32(100).I32(0);
  b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  // Section 6: the tag, one type in its full form, one record.
  b.U8(111).I32(1).I32(-2).I32(0).I32(2).I32(1000).I32(2000).I32(1).I32(7).I32(3).Raw({'a', 'b', 0});
  // Section 7: the log gains the comparison seed.
  b.U8(1).I32(3).U8(250).I32(1234).U8(3).U8(16).U8(251).I32(99);
  b.U8(25);
  EXPECT_EQ(image, b.bytes);
  EXPECT_EQ(CurrentReplay.codes, (std::vector<uint8_t>{250, 3, 251}));
}

TEST_F(SaveFileTest, TitleBlockIsLengthTitleNulAndVersion) {
  GameSettings.strings[0] = "0123456789";
  const std::vector<uint8_t> image = PlainImage();
  EXPECT_EQ(image[21] | image[22] << 8, 11);
  EXPECT_EQ(std::string(image.begin() + 23, image.begin() + 33), "0123456789");
  EXPECT_EQ(image[33], 0);
  EXPECT_EQ(image[34] | image[35] << 8, 102);
}

TEST_F(SaveFileTest, ScrambledFileCarriesKeysAndCheckByteAndReadsBack) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(4, true, kDefaultSaveBaseName));
  std::vector<uint8_t> file = ReadGameFile("Save/SaveData04.sav");
  const uint8_t keys[3] = {file[0], file[3], file[9]};
  ASSERT_NE(keys[0] | keys[1] | keys[2], 0);
  const uint8_t check = file[2];
  ScrambleDataBuffer("", file, 20, static_cast<int64_t>(file.size()), 3, keys, kScramblePassOnly, nullptr);
  EXPECT_EQ(file[20], 25);
  EXPECT_EQ(file.back(), 25);
  EXPECT_EQ(ComputeCheckByte(file, 20, static_cast<int64_t>(file.size())), check);

  SaveSlotManager fresh;
  ASSERT_TRUE(fresh.Load(4, false, false, kDefaultSaveBaseName));
  EXPECT_EQ(fresh.Record(4).variables.GetInt(2000000, &fresh.Record(4).variableDb), 123);
}

TEST_F(SaveFileTest, EveryFieldComesBackThroughAFile) {
  FillLiveGame();
  const std::vector<uint8_t> before = SnapshotBytes(Live());
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  const ReplayLog savedLog = CurrentReplay;

  SaveSlotManager fresh;
  ASSERT_TRUE(fresh.Load(3, false, false, kDefaultSaveBaseName));
  SaveSlotRecord& r = fresh.Record(3);
  EXPECT_EQ(r.system.recordValid, 1);
  EXPECT_EQ(r.variables.systemState, &r.system);
  // The record writes back exactly what the live game wrote: every saved field made the trip.
  r.system.recordValid = 0;
  EXPECT_EQ(SnapshotBytes(r.Parts()), before);
  EXPECT_EQ(r.replay.codes, savedLog.codes);
  EXPECT_EQ(r.replay.values, savedLog.values);
  // Spot checks of the records in their own terms.
  EXPECT_EQ(r.map.mapId, 0);
  EXPECT_EQ(r.map.events.size(), 2u);
  EXPECT_EQ(r.map.events[1].x, 6);
  EXPECT_EQ(r.system.playSeconds, 77);
  EXPECT_EQ(r.system.savedPartyGraphics, std::vector<std::string>{"Chara\\a.png"});
  EXPECT_EQ(r.variables.GetString(3000002, &r.variableDb), "text");
  EXPECT_EQ(r.hero.x, 10);
  EXPECT_EQ(r.hero.facing, 4);
  ASSERT_EQ(r.pictures.slots.size(), 2u);
  const PictureSlot& moving = r.pictures.slots[0];
  EXPECT_EQ(moving.fileName, "Picture\\a.png");
  EXPECT_EQ(moving.remaining, 30);
  EXPECT_EQ(moving.total, 60);
  EXPECT_EQ(moving.xTarget, 100);
  EXPECT_EQ(moving.xStart, 0);  // not saved: a fresh picture's value
  EXPECT_EQ(moving.colourStart, (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(moving.hidden, 1);  // read without reloading: nothing shown
  const PictureSlot& text = r.pictures.slots[1];
  EXPECT_EQ(text.stringFlag, 1);
  EXPECT_EQ(text.textBox.sourceText, "Hello");
  EXPECT_EQ(text.fileName, "");
  EXPECT_EQ(r.variableDb.types[0].Record(0).integers[0], 55);
  EXPECT_EQ(r.variableDb.definitions.size(), 1u);  // read again from the .project
}

TEST_F(SaveFileTest, EachSaveAppendsOneComparisonSeed) {
  ASSERT_TRUE(SaveSlots.Save(1, true, kDefaultSaveBaseName));
  NextRandom(0);
  ASSERT_TRUE(SaveSlots.Save(2, true, kDefaultSaveBaseName));
  ASSERT_EQ(CurrentReplay.codes, (std::vector<uint8_t>{250, 251, 251}));
  SaveSlotManager fresh;
  ASSERT_TRUE(fresh.Load(2, false, false, kDefaultSaveBaseName));
  EXPECT_EQ(fresh.Record(2).replay.codes, CurrentReplay.codes);
  EXPECT_EQ(fresh.Record(2).replay.values, CurrentReplay.values);
  EXPECT_NE(CurrentReplay.values[1], CurrentReplay.values[2]);
}

TEST_F(SaveFileTest, LogSectionWithAnotherFirstByteKeepsTheLog) {
  ReplayLog log;
  log.codes = {250, 9};
  log.values = {1, 2};
  const std::vector<uint8_t> section = {0, 5, 0, 0, 0};
  SaveCursor.SetImage(section);
  EXPECT_TRUE(log.ReadSection());
  EXPECT_EQ(log.codes, (std::vector<uint8_t>{250, 9}));
  const std::vector<uint8_t> shortCount = {1, 2, 0, 0, 0, 250, 1, 0, 0, 0};
  SaveCursor.SetImage(shortCount);
  EXPECT_FALSE(log.ReadSection());
  EXPECT_TRUE(SaveCursor.Overrun());
  EXPECT_EQ(log.codes, (std::vector<uint8_t>{250, 9}));
  SaveCursor.Clear();
  SaveCursor.ClearOverrun();
}

// ---------------------------------------------------------------------------------------------------------
// Refused files: the live game stays exactly as it was, its map keeps its events.

struct Damage {
  std::string what;
  // Changes the plain image (keys 0) given the offsets of the sections' starts (and the closing tag).
  std::function<void(std::vector<uint8_t>&, const std::vector<size_t>&)> change;
  SaveSlotManager::LoadResult result;
  bool reported;
};

void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(SaveFileTest, RefusedFilesLeaveTheLiveGameAsItWas) {
  using R = SaveSlotManager::LoadResult;
  FillLiveGame();
  // Where each section starts in the file, from the records' own writers.
  std::vector<size_t> starts;
  {
    size_t at = 20 + 1 + 2 + sizeof savetest::kTitle + 2;
    const SnapshotParts p = Live();
    std::vector<uint8_t> scratch;
    const std::function<void()> writers[] = {
        [&] { p.map->WriteState(); },        [&] { p.system->WriteState(*p.music); },
        [&] { p.variables->WriteState(); },  [&] { p.hero->WriteState(); },
        [&] { p.pictures->WriteState(); },   [&] { p.variableDb->WriteValuesSection(); }};
    for (const auto& write : writers) {
      starts.push_back(at);
      scratch.clear();
      SaveCursor.SetBuffer(&scratch);
      write();
      at += scratch.size();
    }
    starts.push_back(at);  // the replay log
    SaveCursor.Clear();
  }
  const ReplayLog logBefore = CurrentReplay;
  std::vector<uint8_t> good = PlainImage();
  CurrentReplay = logBefore;
  starts.push_back(good.size() - 1);  // the closing tag

  std::vector<Damage> cases = {
      {"twenty bytes", [](auto& im, auto&) { im.resize(20); }, R::TooShort, false},
      {"empty", [](auto& im, auto&) { im.clear(); }, R::TooShort, false},
      {"wrong opening tag", [](auto& im, auto&) { im[20] = 26; }, R::Broken, true},
      {"wrong closing tag", [](auto& im, auto&) { im.back() = 0; }, R::Broken, true},
      {"no closing tag", [](auto& im, auto&) { im.pop_back(); }, R::Broken, true},
      {"250 bytes after the closing tag", [](auto& im, auto&) { im.resize(im.size() + 250, 0); }, R::Broken, true},
      {"title length past the end", [](auto& im, auto&) { im[21] = 0xFF; im[22] = 0xFF; }, R::Broken, true},
      {"another game", [](auto& im, auto&) { im[23] = 'W'; }, R::OtherGame, true},
      {"huge variable-map count", [](auto& im, auto& s) { PutU32(im, s[2] + 4, 0x7FFFFFFF); }, R::Broken, true},
      {"huge picture count", [](auto& im, auto& s) { im[s[4]] = 0xFF; im[s[4] + 1] = 0x7F; }, R::Broken, true},
      {"huge type count", [](auto& im, auto& s) { PutU32(im, s[5] + 1, 0xFFFFFFFF); }, R::Broken, true},
      {"huge log count", [](auto& im, auto& s) { PutU32(im, s[6] + 1, 0xFFFFFFFF); }, R::Broken, true},
  };
  const char* names[] = {"map", "system state", "variables", "hero", "pictures", "database", "replay log"};
  for (size_t i = 0; i < 7; ++i) {
    cases.push_back({std::string("cut inside the ") + names[i],
                     [i](auto& im, auto& s) { im.resize(s[i] + (s[i + 1] - s[i]) / 2); }, R::Broken, true});
    cases.push_back({std::string("cut at the start of the ") + names[i], [i](auto& im, auto& s) { im.resize(s[i]); },
                     R::Broken, true});
  }

  const std::vector<uint8_t> liveBefore = SnapshotBytes(Live());
  const size_t eventsBefore = CurrentMap.events.size();
  for (const Damage& c : cases) {
    std::vector<uint8_t> image = good;
    c.change(image, starts);
    WriteSlot(6, image);
    error_report_testing::TakeReports();
    EXPECT_FALSE(SaveSlots.Load(6, true, false, kDefaultSaveBaseName)) << c.what;
    EXPECT_EQ(SaveSlots.LastLoadResult(), c.result) << c.what;
    EXPECT_EQ(error_report_testing::TakeReports().size(), c.reported ? 1u : 0u) << c.what;
    EXPECT_EQ(SnapshotBytes(Live()), liveBefore) << c.what;
    EXPECT_EQ(CurrentMap.events.size(), eventsBefore) << c.what;
    EXPECT_EQ(CurrentReplay.codes, logBefore.codes) << c.what;
    EXPECT_FALSE(SaveSlots.HasPendingLoad()) << c.what;
    EXPECT_EQ(SaveSlots.Broken(6), c.result == R::Broken) << c.what;
    EXPECT_EQ(SaveSlots.Record(6).system.recordValid, 0) << c.what;
  }

  // A missing file: false, nothing reported.
  std::filesystem::remove(game.path() / "Save/SaveData06.sav");
  EXPECT_FALSE(SaveSlots.Load(6, true, false, kDefaultSaveBaseName));
  EXPECT_EQ(SaveSlots.LastLoadResult(), R::Missing);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_EQ(SnapshotBytes(Live()), liveBefore);
}

TEST_F(SaveFileTest, MessagesOfBrokenAndForeignSaves) {
  std::vector<uint8_t> image = PlainImage();
  image[20] = 0;
  WriteSlot(7, image);
  EXPECT_FALSE(SaveSlots.Load(7, false, false, kDefaultSaveBaseName));
  auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // "セーブデータ07が破損しています 0秒"
  EXPECT_EQ(reports[0][0], "\x83Z\x81[\x83u\x83" "f\x81[\x83^07\x82\xAA\x94j\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
                           "\x82\xB7 0\x95" "b");

  image = PlainImage();
  image[23] = 'W';  // "Winy"
  WriteSlot(8, image);
  EXPECT_FALSE(SaveSlots.Load(8, false, false, kDefaultSaveBaseName));
  reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "\x83Z\x81[\x83u\x83G\x83\x89\x81[");  // "セーブエラー"
  // "異なるゲーム「Winy」のセーブデータをロードしようとしました"
  EXPECT_EQ(reports[0][1], "\x88\xD9\x82\xC8\x82\xE9\x83Q\x81[\x83\x80\x81uWiny\x81v\x82\xCC\x83Z\x81[\x83u\x83"
                           "f\x81[\x83^\x82\xF0\x83\x8D\x81[\x83h\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82"
                           "\xB5\x82\xBD");
  EXPECT_FALSE(SaveSlots.Broken(8));
}

TEST_F(SaveFileTest, UpTo199BytesAfterTheClosingTagAreIgnored) {
  FillLiveGame();
  std::vector<uint8_t> image = PlainImage();
  image.resize(image.size() + 150, 0xAB);
  WriteSlot(9, image);
  EXPECT_TRUE(SaveSlots.Load(9, false, false, kDefaultSaveBaseName));
  EXPECT_EQ(SaveSlots.Record(9).variables.GetInt(2000000, &SaveSlots.Record(9).variableDb), 123);
}

TEST_F(SaveFileTest, CheckByteMismatchMakesTheSaveBrokenAndTheProcessGoesOn) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(10, true, kDefaultSaveBaseName));
  std::vector<uint8_t> file = ReadGameFile("Save/SaveData10.sav");
  file[2] = static_cast<uint8_t>(file[2] + 1);
  WriteSlot(10, file);
  SaveSlotManager fresh;
  EXPECT_FALSE(fresh.Load(10, false, false, kDefaultSaveBaseName));
  EXPECT_EQ(fresh.LastLoadResult(), SaveSlotManager::LoadResult::Broken);
  EXPECT_TRUE(fresh.Broken(10));
}

TEST_F(SaveFileTest, SaveWithoutAMapIsRefusedBeforeTheGameIsTouched) {
  FillLiveGame();
  const std::vector<uint8_t> liveBefore = SnapshotBytes(Live());
  // A slot made only by writing one variable into it.
  ASSERT_TRUE(SaveSlots.WriteSlotVariable(11, 2000000, 5, ""));
  error_report_testing::TakeReports();
  EXPECT_FALSE(SaveSlots.Load(11, true, false, kDefaultSaveBaseName));
  EXPECT_EQ(SaveSlots.LastLoadResult(), SaveSlotManager::LoadResult::NoGame);
  auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // "可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"
  EXPECT_EQ(reports[0][0].substr(0, 6), "\x89\xC2\x95\xCF" "DB");
  EXPECT_EQ(SnapshotBytes(Live()), liveBefore);
}

}  // namespace
