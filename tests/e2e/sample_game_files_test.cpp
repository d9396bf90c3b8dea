// The bundled sample game as its generator writes it: every data file reads back with the player's own
// readers, every graphic and sound that the data names is there and decodes, the command lines use only
// codes the interpreter knows, and the maps hold what the game's walk-through relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "sample/sample_game.h"
#include "platform/midi_file.h"
#include "sound/midi_player.h"
#include "sound/midi_timing.h"
#include "support/test_data.h"

namespace {

using namespace sample::layout;

// The command codes the interpreter dispatches.
const std::set<int32_t> kKnownCodes = {101, 102, 104, 105, 111, 112, 121, 122, 123, 124, 130, 140, 150, 151,
                                       160, 161, 162, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180,
                                       201, 202, 210, 211, 212, 213, 220, 221, 222, 230, 231, 240, 250, 260,
                                       270, 280, 281, 401, 402, 420, 421, 498, 499, 10001};

// Tile flags.
constexpr int32_t kWall = 0x0F, kBushFlag = 0x40, kCounterFlag = 0x80;

class SampleGameFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game = std::make_unique<testsupport::TempDir>();
    std::string error;
    written = sample::WriteSampleGame(game->path(), &error);
    writeError = error;
  }
  static void TearDownTestSuite() { game.reset(); }

  void SetUp() override {
    ASSERT_TRUE(written) << writeError;
    ASSERT_EQ(InitializeKit(), 0);
    SetGameRoot(game->path().string());
    DataFolder = "Data\\";
    error_report_testing::SetRecording(true);
    platform_testing::TakeMessageBoxes();
    SystemDb = Database();
    GameSettings = GameSettingsRecord();
    ASSERT_TRUE(GameSettings.LoadGameDat("Game.dat"));
    ASSERT_TRUE(SystemDb.Load("BasicData\\SysDataBase"));
  }
  void TearDown() override {
    EXPECT_TRUE(error_report_testing::TakeReports().empty());
    EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
    error_report_testing::SetRecording(false);
    DeleteAllSounds();
    ShutDownKit();
    SystemDb = Database();
    GameSettings = GameSettingsRecord();
    DataFolder.clear();
  }

  static std::vector<uint8_t> Read(const std::string& dataPath) {
    auto bytes = ReadWholeDataFile(DataFolder + dataPath);
    return bytes ? *bytes : std::vector<uint8_t>();
  }
  // The image's size, or 0 x 0 when it is missing or does not decode.
  static std::pair<int, int> ImageSize(const std::string& dataPath) {
    const std::vector<uint8_t> bytes = Read(dataPath);
    if (bytes.empty()) return {0, 0};
    const int image = CreateImageFromMemory(bytes.data(), bytes.size());
    int w = 0, h = 0;
    if (image > 0) GetImageSize(image, &w, &h);
    DeleteImage(image);
    return {w, h};
  }
  static MapData LoadMap(int id) {
    MapData map;
    EXPECT_TRUE(map.Load(SystemDb.GetString(0, id, 0)));
    return map;
  }

  static std::unique_ptr<testsupport::TempDir> game;
  static bool written;
  static std::string writeError;
};

std::unique_ptr<testsupport::TempDir> SampleGameFilesTest::game;
bool SampleGameFilesTest::written = false;
std::string SampleGameFilesTest::writeError;

TEST_F(SampleGameFilesTest, GameDatHoldsTheSettingsOfTheGame) {
  EXPECT_EQ(GameSettings.tileSize(), 32);
  EXPECT_EQ(GameSettings.framesPerSecond(), 60);
  EXPECT_EQ(GameSettings.characterDirections(), 8);
  EXPECT_EQ(GameSettings.movementDirections(), 8);
  EXPECT_EQ(GameSettings.animationPatterns(), 3);
  EXPECT_EQ(GameSettings.wholeTileMovement(), 1);
  EXPECT_EQ(GameSettings.title(), "\x82\xCD\x82\xB6\x82\xDC\x82\xE8\x82\xCC\x91\xBA");  // はじまりの村
  EXPECT_EQ(GameSettings.heroGraphic(), "CharaChip\\Hero.png");
  EXPECT_TRUE(std::filesystem::exists(game->path() / "Game.ini"));
}

TEST_F(SampleGameFilesTest, DatabasesAndCommonEventsReadBack) {
  Database user, variable;
  EXPECT_TRUE(user.Load("BasicData\\DataBase"));
  EXPECT_TRUE(variable.Load("BasicData\\CDataBase"));
  // The start position and the two maps.
  EXPECT_EQ(SystemDb.GetInt(7, 0, 0), kVillageMap);
  EXPECT_EQ(SystemDb.GetInt(7, 0, 1), kStartX);
  EXPECT_EQ(SystemDb.GetInt(7, 0, 2), kStartY);
  EXPECT_EQ(SystemDb.GetDataCount(0), 2);
  EXPECT_EQ(SystemDb.GetInt(0, kVillageMap, 1), 0);   // the village plays the tune
  EXPECT_EQ(SystemDb.GetInt(0, kVillageMap, 2), 0);   // and the brook
  EXPECT_EQ(SystemDb.GetInt(0, kVillageMap, 4), 0);   // under the sky
  EXPECT_EQ(SystemDb.GetInt(0, kHouseMap, 1), -2);    // the house keeps the tune
  EXPECT_EQ(SystemDb.GetInt(0, kHouseMap, 2), -1);    // and silences the brook
  EXPECT_EQ(SystemDb.GetDataCount(12), 14);           // text colours 0-13

  CommonEventList events;
  ASSERT_TRUE(events.Load("BasicData\\CommonEvent.dat"));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.events[0].trigger & 0x0F, 1);  // autorun
  EXPECT_EQ(events.events[0].conditionVariable, kOpeningDoneVariable);
  EXPECT_FALSE(events.events[0].commands.empty());
}

TEST_F(SampleGameFilesTest, MapsReadBackFieldForField) {
  for (int id : {kVillageMap, kHouseMap}) {
    const MapData written = sample::SampleGameMap(id);
    EXPECT_EQ(LoadMap(id), written) << id;
    EXPECT_TRUE(error_report_testing::TakeReports().empty());
  }
}

TEST_F(SampleGameFilesTest, EveryNamedGraphicIsThereAndFitsItsLayout) {
  TileSetList tiles;
  ASSERT_TRUE(tiles.Load("BasicData\\TileSetData.dat"));
  ASSERT_EQ(tiles.sets.size(), 1u);
  const TileSet& set = tiles.sets[0];
  const auto [tw, th] = ImageSize(set.fileNames[0]);
  EXPECT_GT(tw, 0);
  EXPECT_EQ(tw % 32, 0);
  EXPECT_EQ(th % 32, 0);
  // A flag for each autotile id and each tile the image holds (a last row may be partly empty).
  EXPECT_GT(set.flags.size(), static_cast<size_t>(8 + (tw / 32) * (th / 32 - 1)));
  EXPECT_LE(set.flags.size(), static_cast<size_t>(8 + (tw / 32) * (th / 32)));
  EXPECT_EQ(set.tags.size(), set.flags.size());
  // The water: four frames of 32 pixels, five pattern rows.
  EXPECT_EQ(ImageSize(set.fileNames[1]), std::make_pair(128, 160));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(set.fileNames[i], "");

  // Character sheets: six columns and four rows of 32 x 48 cells.
  std::set<std::string> sheets = {GameSettings.heroGraphic()};
  std::set<std::string> pictures;
  auto collect = [&](const std::vector<EventCommand>& commands) {
    for (const EventCommand& c : commands) {
      if (c.operands[0] == 270 && !c.strings.empty()) sheets.insert(std::string(c.strings[0]));
      if (c.operands[0] == 150 && (c.operands[1] & 0xF) == 0 && ((c.operands[1] >> 4) & 0xF) != 2)
        pictures.insert(std::string(c.strings.at(0)));
    }
  };
  CommonEventList events;
  ASSERT_TRUE(events.Load("BasicData\\CommonEvent.dat"));
  for (const CommonEvent& e : events.events) collect(e.commands);
  for (int id : {kVillageMap, kHouseMap}) {
    const MapData map = LoadMap(id);
    for (const MapEvent& e : map.events)
      for (const EventPage& page : e.pages) {
        if (!page.graphic.fileName.empty()) sheets.insert(page.graphic.fileName);
        collect(page.commands);
      }
  }
  EXPECT_EQ(sheets.size(), 5u);
  for (const std::string& sheet : sheets) EXPECT_EQ(ImageSize(sheet), std::make_pair(192, 192)) << sheet;
  EXPECT_EQ(ImageSize(SystemDb.GetString(9, 0, 0)).first, 192);  // the shadow: six columns

  // Pictures of the events, the panorama, the transition rule, the window graphics and the icons.
  EXPECT_EQ(pictures.size(), 2u);  // the title and the window of the message frame
  for (const std::string& picture : pictures) EXPECT_GT(ImageSize(picture).first, 0) << picture;
  EXPECT_EQ(ImageSize(SystemDb.GetString(13, 0, 0)), std::make_pair(640, 480));
  EXPECT_EQ(ImageSize(SystemDb.GetString(11, 0, 0)), std::make_pair(640, 480));
  EXPECT_EQ(ImageSize(SystemDb.GetString(10, 1, 0)), std::make_pair(48, 48));
  EXPECT_EQ(ImageSize(SystemDb.GetString(10, 2, 0)), std::make_pair(24, 24));
  const auto [cw, ch] = ImageSize(SystemDb.GetString(10, 0, 0));
  EXPECT_EQ(ch % SystemDb.GetInt(10, 0, 1), 0);
  EXPECT_GT(cw, 0);
  for (int icon = 1; icon <= 4; ++icon)
    EXPECT_EQ(ImageSize("BasicData\\icon00" + std::to_string(icon) + ".png"), std::make_pair(24, 24));
}

TEST_F(SampleGameFilesTest, EveryNamedSoundIsThereAndDecodes) {
  // BGM 0 is the MIDI tune; its tempo map runs past the first second.
  const std::vector<uint8_t> tune = Read(SystemDb.GetString(1, 0, 0));
  ASSERT_FALSE(tune.empty());
  EXPECT_GT(MidiTickAtMilliseconds(tune.data(), tune.size(), 1000), 0);
  // BGS 0 is the Ogg Vorbis loop, the effects are WAV files.
  std::vector<std::string> waves = {SystemDb.GetString(2, 0, 0)};
  for (int i = 0; i < SystemDb.GetDataCount(3); ++i) waves.push_back(SystemDb.GetString(3, i, 0));
  EXPECT_EQ(waves.size(), 6u);
  for (const std::string& name : waves) {
    const std::vector<uint8_t> bytes = Read(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const int sound = CreateSoundFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_GT(sound, 0) << name;
    EXPECT_GT(GetSoundLength(sound), 0) << name;
  }
}

// The tune has no loop mark (controller 111), so it loops from its top: its first seconds come again,
// note for note, after its 40 s (16 bars of four quarters at 625 ms).
TEST_F(SampleGameFilesTest, TheTuneHasNoLoopMarkAndLoopsFromItsTop) {
  const std::vector<uint8_t> tune = Read(SystemDb.GetString(1, 0, 0));
  bool marked = false;
  ForEachMidiEvent(tune.data(), tune.size(), [&](int, const MidiEvent& e) {
    marked = marked || ((e.status & 0xF0) == 0xB0 && e.data[0] == 111);
  });
  EXPECT_FALSE(marked);
  constexpr int kRate = 44100;
  sound_testing::UseManualMixing(kRate);
  midi_testing::SetSoundFontCandidates({"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"});
  MidiLoadLibrary();
  if (!midi_testing::LibraryLoaded() || MidiSetDevice(-1, 0) != 0) {
    midi_testing::SetSoundFontCandidates({});
    sound_testing::UseDeviceOutput();
    GTEST_SKIP() << "the MIDI synthesizer or a sound font is missing";
  }
  MidiLoadSoundFont();
  ASSERT_EQ(MidiReadList(tune.data(), static_cast<int>(tune.size()), 1, 1), 0);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  sound_testing::RecordMidiNoteOns(true);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  std::vector<float> block(2048);
  for (int frames = 0; frames < kRate * 45; frames += 1024) sound_testing::MixInto(block.data(), 1024);
  std::vector<std::tuple<int64_t, int, int>> first, again;
  for (const auto& note : sound_testing::TakeMidiNoteOns()) {
    const int64_t ms = note.frame * 1000 / kRate;
    if (ms < 4500) first.emplace_back(ms, note.channel, note.key);
    if (ms >= 40000 && ms < 44500) again.emplace_back(ms - 40000, note.channel, note.key);
  }
  sound_testing::RecordMidiNoteOns(false);
  MidiUnload();
  midi_testing::SetSoundFontCandidates({});
  sound_testing::UseDeviceOutput();
  ASSERT_GT(first.size(), 20u);
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(std::get<0>(again[i]), std::get<0>(first[i]), 25) << i;
    EXPECT_EQ(std::get<1>(again[i]), std::get<1>(first[i])) << i;
    EXPECT_EQ(std::get<2>(again[i]), std::get<2>(first[i])) << i;
  }
}

TEST_F(SampleGameFilesTest, CommandLinesUseKnownCodesAndStayInTheirBranches) {
  std::vector<std::vector<EventCommand>> lists;
  CommonEventList events;
  ASSERT_TRUE(events.Load("BasicData\\CommonEvent.dat"));
  for (const CommonEvent& e : events.events) lists.push_back(e.commands);
  for (int id : {kVillageMap, kHouseMap})
    for (const MapEvent& e : LoadMap(id).events)
      for (const EventPage& page : e.pages) lists.push_back(page.commands);
  for (const auto& list : lists) {
    ASSERT_FALSE(list.empty());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_TRUE(kKnownCodes.count(list[i].operands[0])) << list[i].operands[0];
      // A line is at most one indent deeper than the line before it.
      if (i > 0) {
        EXPECT_LE(list[i].indent, list[i - 1].indent + 1);
      }
    }
    EXPECT_EQ(list.back().indent, 0);
  }
}

TEST_F(SampleGameFilesTest, MapsHoldTheWalkThroughOfTheGame) {
  TileSetList tiles;
  ASSERT_TRUE(tiles.Load("BasicData\\TileSetData.dat"));
  const std::vector<int32_t>& flags = tiles.sets[0].flags;
  auto tileId = [](int32_t stored) { return stored < 100000 ? stored + 8 : stored / 100000 - 1; };
  // The flags of the topmost non-empty layer that decides (a tile drawn above the characters lets the
  // layers below decide).
  auto flagsAt = [&](const MapData& map, int x, int y) {
    for (int layer = 2; layer >= 0; --layer) {
      const int id = tileId(map.layers[layer][x][y]);
      if (id == 0 && layer > 0) continue;
      if (flags[id] & 0x10) continue;
      return flags[id];
    }
    return flags[0];
  };
  const MapData village = LoadMap(kVillageMap);
  EXPECT_EQ(village.header.width, 28);
  // The walk of the test: from the start up to the road, left to the stall, up to the counter; then along
  // the road to the door. Every cell of it can be walked on.
  std::vector<std::pair<int, int>> walk = {{kStartX, kStartY}, {kStartX, kStartY - 1}};
  for (int x = kStartX - 1; x >= kMerchantX; --x) walk.push_back({x, kStartY - 1});
  walk.push_back({kMerchantX, kCounterY + 1});
  for (int x = kMerchantX; x <= kDoorX; ++x) walk.push_back({x, kStartY - 1});
  walk.push_back({kDoorX, kDoorY});
  for (const auto& [x, y] : walk) EXPECT_EQ(flagsAt(village, x, y) & kWall, 0) << x << "," << y;
  // The counter lies between the hero and the merchant, and reaches across.
  EXPECT_EQ(flagsAt(village, kMerchantX, kCounterY) & (kWall | kCounterFlag), kWall | kCounterFlag);
  // Water is an autotile (id 1), and there are bushes to walk through.
  int water = 0, bushes = 0, sky = 0;
  for (int x = 0; x < village.header.width; ++x)
    for (int y = 0; y < village.header.height; ++y) {
      if (tileId(village.layers[0][x][y]) == 1) ++water;
      if (flags[tileId(village.layers[1][x][y])] & kBushFlag) ++bushes;
      if (village.layers[0][x][y] == NoTileCell) ++sky;
    }
  EXPECT_GT(water, 10);
  // The pond's top-left cell (15, 10) has land to its left and above, water to its right and below: its
  // quarters take the pattern rows alone (0), a row (3), a column (2) and the inside (4).
  EXPECT_EQ(village.layers[0][15][10], 200000 + 0 * 1000 + 3 * 100 + 2 * 10 + 4);
  // (15, 11) below it: water all around but up-left, which gives its top-left quarter an inner corner (1).
  EXPECT_EQ(village.layers[0][15][11], 200000 + 1 * 1000 + 4 * 100 + 4 * 10 + 4);
  EXPECT_GT(bushes, 5);
  EXPECT_GT(sky, 50);
  // The merchant talks on the confirm key, the dog wanders, the door is touched.
  ASSERT_EQ(village.events.size(), 4u);
  EXPECT_EQ(village.events[0].x, kMerchantX);
  EXPECT_EQ(village.events[0].pages[0].conditions.triggerKind, 0);
  EXPECT_EQ(village.events[1].pages[0].route.moveType, 2);
  EXPECT_EQ(village.events[2].x, kDoorX);
  EXPECT_EQ(village.events[2].pages[0].conditions.triggerKind, 3);

  const MapData house = LoadMap(kHouseMap);
  EXPECT_EQ(flagsAt(house, kHouseArrivalX, kHouseArrivalY) & kWall, 0);
  for (int y = kHouseArrivalY; y > kElderY; --y) EXPECT_EQ(flagsAt(house, kElderX, y) & kWall, 0);
}

}  // namespace
