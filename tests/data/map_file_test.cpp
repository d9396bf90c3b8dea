/*
 * Checks how MapData reads map images and how they round-trip through the map writer. Images come
 * from a hand-made fixture or from ByteBuilder chains started by PlainMap, and are fed to
 * LoadImage. The tests cover the defaults a constructed map starts with, the reshaping by
 * AllocateLayers and Clear, and the refusal of damaged images with exactly one message box. They
 * also cover round trips through BuildMapFile and WriteMapFile, and Load resolving names below the
 * game root. Message boxes pile up in platform_testing until taken, so each test drains them
 * before the call it checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_messages.h"
#include "data/map_file.h"
#include "data/record_messages.h"
#include "data_test_support.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "record_bytes.h"
#include "support/test_data.h"
#include "writers/map_writer.h"

namespace {

using recordtest::ByteBuilder;

// Builds the box text the tests expect, as the caption, a tab, then the damaged-map format with
// its first "%s" replaced by the file name.
std::string DamagedBox(const std::string& name) {
  std::string text = kMapFileDamagedFormat;
  text.replace(text.find("%s"), 2, name);
  return std::string(kMapTransferErrorCaption) + "\t" + text;
}

std::vector<uint8_t> Fixture() {
  // Rereads the fixture on each call, so every test gets its own copy to cut or change.
  return testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures/map_hand.mps");
}

// A plain map file: header, version, marker, map header fields and whatever follows.
ByteBuilder PlainMap(int width, int height, int events, int marker = 0x65) {
  // Lays out 20 zero header bytes, version 100, the marker byte, the name "m", tile set 0, then
  // width, height and event count. Callers chain the cells, the events and the end byte onto the
  // returned builder, then take its bytes.
  ByteBuilder b;
  b.Append(std::vector<uint8_t>(20, 0)).I32(100).U8(marker).S32("m").I32(0).I32(width).I32(height).I32(events);
  return b;
}

// The fixture's bytes were laid out by hand, so each expected value below is what was written at
// that place.
TEST(MapFile, HandMadeFixtureReadsAsLaidOut) {
  std::vector<uint8_t> file = Fixture();
  platform_testing::TakeMessageBoxes();
  MapData map;
  // The second argument is only the name that messages use; a clean load shows no box at all.
  ASSERT_TRUE(map.LoadImage(file, "MapData\\hand.mps"));
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(map.header.name, "\x83\x65\x83X\x83g");
  EXPECT_EQ(map.header.tileSetNumber, 4);
  EXPECT_EQ(map.header.width, 3);
  EXPECT_EQ(map.header.height, 2);
  EXPECT_EQ(map.header.eventCount, 4);

  // Layer l stores (0,0), (0,1), (1,0), (1,1), (2,0), (2,1); the fixture holds 1000 l + 10 x + y there.
  ASSERT_EQ(map.layers.size(), 3u);
  // Cells are indexed [layer][x][y], with width 3 giving three columns of height 2; for example
  // layer 2, x 1, y 0 holds 2010.
  for (int l = 0; l < 3; ++l) {
    ASSERT_EQ(map.layers[l].size(), 3u);
    for (int x = 0; x < 3; ++x) {
      ASSERT_EQ(map.layers[l][x].size(), 2u);
      for (int y = 0; y < 2; ++y) EXPECT_EQ(map.layers[l][x][y], 1000 * l + 10 * x + y) << l << x << y;
    }
  }

  // Stored with ids 5, 2, 9, 2: sorted by id, the two events with id 2 in file order.
  ASSERT_EQ(map.events.size(), 4u);
  // Loading sorts the events by id and keeps ties in file order, which puts e2a before e2b.
  const char* names[] = {"e2a", "e2b", "e5", "e9"};
  const int ids[] = {2, 2, 5, 9};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(map.events[i].name, names[i]);
    EXPECT_EQ(map.events[i].id, ids[i]);
  }
  // For an id held twice, the index of the first event is returned; an absent id gives -1.
  EXPECT_EQ(map.FindEventIndex(2), 0);
  EXPECT_EQ(map.FindEventIndex(9), 3);
  EXPECT_EQ(map.FindEventIndex(3), -1);

  // After sorting, index 2 is the event stored first in the file, with id 5.
  const MapEvent& e5 = map.events[2];
  EXPECT_EQ(e5.x, 1);
  EXPECT_EQ(e5.y, 1);
  ASSERT_EQ(e5.pages.size(), 1u);
  const EventPage& p = e5.pages[0];
  EXPECT_EQ(p.graphic, (PageGraphic{-1, "chara.png", 8, 0, 200, 2}));
  EXPECT_EQ(p.conditions.triggerKind, 1);
  EXPECT_EQ(p.conditions.conditionBytes, (std::array<uint8_t, 4>{0x21, 0x20, 0x20, 0x20}));
  EXPECT_EQ(p.conditions.variableIds, (std::array<int32_t, 4>{2000001, 0, 0, 0}));
  EXPECT_EQ(p.conditions.compareValues, (std::array<int32_t, 4>{4, 0, 0, 0}));
  EXPECT_EQ(p.route.animationSpeed, 2);
  EXPECT_EQ(p.route.moveSpeed, 4);
  EXPECT_EQ(p.route.moveFrequency, 5);
  EXPECT_EQ(p.route.moveType, 1);
  EXPECT_EQ(p.route.optionFlags, 0x44);
  EXPECT_EQ(p.route.routeFlags, 0x03);
  // Each move command compares as a whole: its code, its argument list and its string.
  EXPECT_EQ(p.route.commands, (std::vector<MoveCommand>{{0x1D, {6}, ""}, {0x22, {}, ""}}));
  // A command count of 0 leaves no commands, although a constructed page holds one.
  EXPECT_EQ(p.commandCount, 0);
  // The page was read with a command count of 0, so its list is empty rather than the single
  // default command.
  EXPECT_TRUE(p.commands.empty());
  // Two page bytes given: the three constructed bytes stay, the first two replaced.
  EXPECT_EQ(p.pageBytes, (std::vector<uint8_t>{1, 2, 0}));

  // The first of the two id-2 events, with four event bytes and two pages read.
  const MapEvent& e2a = map.events[0];
  EXPECT_EQ(e2a.eventBytes, (std::vector<uint8_t>{9, 9, 9, 9}));
  EXPECT_EQ(e2a.pageCount, 2);
  ASSERT_EQ(e2a.pages.size(), 2u);
  EXPECT_EQ(e2a.pages[0].graphic.number, 3);
  ASSERT_EQ(e2a.pages[0].commands.size(), 1u);
  EXPECT_EQ(e2a.pages[0].commands[0].strings, std::vector<std::string>{"a"});
  EXPECT_EQ(e2a.pages[1].graphic, (PageGraphic{-1, "b.png", 4, 2, 128, 1}));
  EXPECT_EQ(e2a.pages[1].conditions.triggerKind, 2);
  EXPECT_EQ(e2a.pages[1].commands.size(), 2u);
  EXPECT_EQ(e2a.pages[1].pageBytes, (std::vector<uint8_t>{5, 6, 7, 8}));

  // A page count of 0 leaves the one default page unread.
  const MapEvent& e9 = map.events[3];
  // With a page count of 0, pages keeps the single page from construction, so it equals a freshly
  // constructed EventPage.
  EXPECT_EQ(e9.pageCount, 0);
  ASSERT_EQ(e9.pages.size(), 1u);
  // A freshly constructed page serves as the reference for the defaults checked on the next lines.
  const EventPage fresh;
  EXPECT_EQ(e9.pages[0], fresh);
  EXPECT_EQ(fresh.graphic, (PageGraphic{-1, "", 2, 1, 255, 0}));
  EXPECT_EQ(fresh.conditions.triggerKind, 0);
  EXPECT_EQ(fresh.conditions.conditionBytes, (std::array<uint8_t, 4>{0x20, 0x20, 0x20, 0x20}));
  EXPECT_EQ(fresh.commands, std::vector<EventCommand>(1));
  EXPECT_EQ(fresh.pageBytes, std::vector<uint8_t>(3, 0));
}

// A constructed map is 20 x 15 with three layers of NoTileCell and no events.
TEST(MapFile, ConstructionAndLayers) {
  MapData map;
  EXPECT_EQ(map.header.name, "\x82\xC8\x82\xB5");
  EXPECT_EQ(map.header.width, 20);
  EXPECT_EQ(map.header.height, 15);
  ASSERT_EQ(map.layers.size(), 3u);
  for (const MapLayer& layer : map.layers) {
    ASSERT_EQ(layer.size(), 20u);
    for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(15, NoTileCell));
  }
  EXPECT_TRUE(map.events.empty());

  // Every cell is set to 7 so that the reshaping below shows which cells survive.
  for (auto& layer : map.layers) {
    for (auto& column : layer) std::fill(column.begin(), column.end(), 7);
  }
  map.header.width = 22;
  map.header.height = 16;
  // The header now says 22 x 16 and the old size 20 x 15 is passed. Cells inside the old size keep
  // 7, and the new row y 15 and the new column x 21 come back as NoTileCell.
  map.AllocateLayers(false, 20, 15);
  EXPECT_EQ(map.layers[1].size(), 22u);
  EXPECT_EQ(map.layers[1][19][14], 7);
  EXPECT_EQ(map.layers[1][19][15], NoTileCell);
  EXPECT_EQ(map.layers[1][21][0], NoTileCell);
  map.header.width = 5;
  // Shrinking to 5 columns of the same height 16 drops columns 5 to 21 and keeps cell [4][3].
  map.AllocateLayers(false, 5, 16);
  EXPECT_EQ(map.layers[2].size(), 5u);
  EXPECT_EQ(map.layers[2][4][3], 7);
  // Clear resets every cell to NoTileCell but keeps the 5 x 16 shape.
  map.Clear();
  EXPECT_EQ(map.layers[2][4][3], NoTileCell);
  EXPECT_EQ(map.layers[0][0].size(), 16u);
}

TEST(MapFile, DamagedFilesAreRefusedWithTheMapMessage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // Each case must fail with the damaged-map box. The values give: marker 0x66 in place of 0x65;
  // 19 bytes against a 20-byte header; 3 x 1000 x 1000 cells of 4 bytes against one cell present;
  // 0x7FFFFFFF columns of no cells; 0x10000 x 0x10000 cells, which is 2^32; and 100 events with no
  // event bytes.
  const Case cases[] = {
      {"not a map file", PlainMap(1, 1, 0, 0x66).I32(0).I32(0).I32(0).U8(0x66).bytes},
      {"shorter than its header", std::vector<uint8_t>(19, 0)},
      {"negative width", PlainMap(-1, 2, 0).U8(0x66).bytes},
      {"negative height", PlainMap(2, -1, 0).U8(0x66).bytes},
      {"layers past the file", PlainMap(1000, 1000, 0).I32(1).U8(0x66).bytes},
      {"more empty columns than a file may ask for", PlainMap(0x7FFFFFFF, 0, 0).U8(0x66).bytes},
      {"cells overflowing 32 bits", PlainMap(0x10000, 0x10000, 0).U8(0x66).bytes},
      {"negative event count", PlainMap(0, 0, -1).U8(0x66).bytes},
      {"event count past the file", PlainMap(0, 0, 100).U8(0x66).bytes},
      {"no end byte", PlainMap(0, 0, 0).bytes},
  };
  for (const Case& c : cases) {
    platform_testing::TakeMessageBoxes();
    MapData map;
    EXPECT_FALSE(map.LoadImage(c.file, "MapData\\bad.mps")) << c.what;
    EXPECT_EQ(platform_testing::TakeMessageBoxes(), std::vector<std::string>{DamagedBox("MapData\\bad.mps")})
        << c.what;
  }
  // Every cut of the fixture ends inside a field.
  std::vector<uint8_t> file = Fixture();
  // Every prefix, the empty one included, must fail with exactly one box, so no shorter image
  // passes as complete.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    std::vector<uint8_t> shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    platform_testing::TakeMessageBoxes();
    MapData map;
    EXPECT_FALSE(map.LoadImage(shorter, "m")) << cut;
    EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u) << cut;
  }
}

TEST(MapFile, UntestedBytesMayHoldAnything) {
  // Version, lead, trail and end bytes and the header word are not tested (the fixture's second event
  // stores zeros there); a file with version 7 and end byte 0 loads.
  std::vector<uint8_t> file = PlainMap(1, 1, 0).I32(5).I32(6).I32(7).U8(0).bytes;
  // Byte 20 is the low byte of the version field, so the version becomes 7. The three cells then
  // hold 5, 6 and 7 for layers 0, 1 and 2, and the end byte is 0.
  file[20] = 7;
  MapData map;
  ASSERT_TRUE(map.LoadImage(file, "m"));
  EXPECT_EQ(map.layers[2][0][0], 7);
}

// With no cells to read, the end byte follows the event count directly.
TEST(MapFile, MapsWithAnEmptyAxisLoad) {
  MapData narrow;
  ASSERT_TRUE(narrow.LoadImage(PlainMap(5, 0, 0).U8(0x66).bytes, "m"));
  EXPECT_EQ(narrow.layers[2].size(), 5u);
  EXPECT_TRUE(narrow.layers[2][4].empty());
  MapData flat;
  ASSERT_TRUE(flat.LoadImage(PlainMap(0, 9, 0).U8(0x66).bytes, "m"));
  EXPECT_TRUE(flat.layers[0].empty());
}

// Bit 7 of byte 2, the check slot, is flipped in a scrambled file. ErrorRecorder catches the one
// report and exit code 1 in place of ending the process.
TEST(MapFile, CheckByte) {
  MapData map;
  map.header.width = 2;
  map.header.height = 2;
  // Sizes the layers to the 2 x 2 header before the map is built.
  map.AllocateLayers(true, 0, 0);
  std::optional<std::vector<uint8_t>> file = BuildMapFile(map, DataFileScramble{false, 99});
  ASSERT_TRUE(file);
  (*file)[2] ^= 0x80;
  datatest::ErrorRecorder errors;
  MapData back;
  EXPECT_FALSE(back.LoadImage(*file, "MapData\\x.mps"));
  EXPECT_EQ(errors.exits, std::vector<int>{1});
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].message.find("MapData\\x.mps"), std::string::npos);
}

// Cells are NoTileCell where (l + 7x + 13y) mod 5 is 0, and l * 100 + x + y elsewhere; layer 1 at
// (0,0) gives 1, so it holds 100. Ids 1, 3, 3, 8 are already in the order a load sorts them into,
// so a reloaded map can compare equal.
MapData SampleMap(int width, int height) {
  MapData map;
  map.header.name = "\x83}\x83\x62\x83v";
  map.header.tileSetNumber = 2;
  map.header.width = width;
  map.header.height = height;
  map.AllocateLayers(true, 0, 0);
  for (int l = 0; l < 3; ++l) {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) map.layers[l][x][y] = (l + x * 7 + y * 13) % 5 == 0 ? NoTileCell : l * 100 + x + y;
    }
  }
  for (int id : {1, 3, 3, 8}) {
    MapEvent e(id);
    e.name = "ev" + std::to_string(id);
    e.x = id;
    e.y = width - 1;
    e.eventBytes = {static_cast<uint8_t>(id)};
    e.pages.resize(2);
    e.pageCount = 2;
    e.pages[1].graphic = PageGraphic{5, "f.png", 4, 0, 100, 3};
    e.pages[1].conditions.conditionBytes = {0x21, 0x31, 0x20, 0x20};
    e.pages[1].conditions.variableIds = {1, 2, 3, 4};
    e.pages[1].route.commands = {MoveCommand{0x10, {1, 2}, "x"}};
    EventCommand c;
    c.operands = {101, id};
    c.strings = {"hello"};
    e.pages[1].commands = {c, EventCommand{}};
    e.pages[1].commandCount = 2;
    // Each count matches its list, so the map read back equals this one.
    e.pages[0].commandCount = 1;
    e.pages[1].pageBytes = {1, 2, 3, 4, 5};
    map.events.push_back(e);
  }
  map.header.eventCount = 4;
  return map;
}

TEST(MapFile, WriterRoundTrip) {
  MapData map = SampleMap(7, 4);
  // Both the scrambled and the plain form must load back equal to the whole map.
  for (bool plain : {false, true}) {
    std::optional<std::vector<uint8_t>> file = BuildMapFile(map, DataFileScramble{plain, 5});
    ASSERT_TRUE(file);
    datatest::ErrorRecorder errors;
    MapData back;
    ASSERT_TRUE(back.LoadImage(*file, "m"));
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_EQ(back, map);
  }
}

// The count fields are set to wrong values. The file carries the real sizes: 4 events, width 3
// from the layers, 2 pages and 2 commands.
TEST(MapFile, WriterStoresTheRealListSizes) {
  MapData map = SampleMap(3, 3);
  map.header.eventCount = 99;
  map.header.width = 40;
  map.events[0].pageCount = 9;
  map.events[0].pages[1].commandCount = 50;
  std::optional<std::vector<uint8_t>> file = BuildMapFile(map, DataFileScramble{true, 1});
  ASSERT_TRUE(file);
  MapData back;
  ASSERT_TRUE(back.LoadImage(*file, "m"));
  EXPECT_EQ(back.header.eventCount, 4);
  EXPECT_EQ(back.header.width, 3);
  EXPECT_EQ(back.events[0].pageCount, 2);
  EXPECT_EQ(back.events[0].pages[1].commandCount, 2);
  EXPECT_EQ(back.layers, map.layers);

  // Layers of different shapes cannot be stored.
  map.layers[1][2].pop_back();
  // Once one column is a cell short, BuildMapFile returns no file.
  EXPECT_FALSE(BuildMapFile(map));
}

// Load looks below the game root's Data folder, so the root is pointed at an empty temporary
// folder first.
TEST(MapFile, LoadReadsBelowTheDataFolder) {
  testsupport::TempDir game;
  std::string previousRoot = GetGameRoot();
  SetGameRoot(game.path().string());
  platform_testing::TakeMessageBoxes();
  MapData map;
  EXPECT_FALSE(map.Load("MapData\\none.mps"));
  std::string missing = kMapFileMissingFormat;
  missing.replace(missing.find("%s"), 2, "Data\\MapData\\none.mps");
  EXPECT_EQ(platform_testing::TakeMessageBoxes(), std::vector<std::string>{std::string(kReadErrorCaption) + "\t" + missing});
  // A failed Load leaves no layers and no events, not even the constructed 20 x 15 ones.
  EXPECT_TRUE(map.layers.empty());
  EXPECT_TRUE(map.events.empty());

  MapData written = SampleMap(4, 5);
  ASSERT_TRUE(WriteMapFile(game.path() / "Data" / "MapData" / "Sample.mps", written));
  // The file was written as Sample.mps and is found as sample.mps.
  EXPECT_TRUE(map.Load("MapData\\sample.mps"));  // names match case-insensitively
  EXPECT_EQ(map, written);
  SetGameRoot(previousRoot);
}

}  // namespace
