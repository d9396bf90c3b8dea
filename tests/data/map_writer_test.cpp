// The map writer against the file layout: bytes assembled by hand, the header's key bytes, check slots and
// filler from a seeded generator, and the maps it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/map_file.h"
#include "data/scramble.h"
#include "data_test_support.h"
#include "record_bytes.h"
#include "writers/map_writer.h"

namespace {

using recordtest::ByteBuilder;

// The C runtime generator, restated here so that the expected header does not come from the code under test.
struct Lcg {
  // Each Next steps the state with multiplier 214013 and increment 2531011 and returns bits 16 to
  // 30, a value from 0 to 32767.
  uint32_t state;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// A 2 x 1 map whose cells hold l * 10 + x, with one event of id 4 holding one page and one
// command. These are the values SmallMapBody spells out.
MapData SmallMap() {
  MapData map;
  map.header.name = "m";
  map.header.tileSetNumber = 3;
  map.header.width = 2;
  map.header.height = 1;
  map.AllocateLayers(true, 0, 0);
  for (int l = 0; l < 3; ++l) {
    for (int x = 0; x < 2; ++x) map.layers[l][x][0] = l * 10 + x;
  }
  MapEvent event(4);
  event.name = "e";
  event.x = 1;
  event.eventBytes = {9};
  EventPage& page = event.pages[0];
  page.graphic.fileName = "c";
  page.conditions.triggerKind = 1;
  page.conditions.variableIds = {2000000, 0, 0, 7};
  page.conditions.compareValues = {5, 0, 0, -1};
  page.route.moveType = 1;
  EventCommand command;
  command.operands = {101, 7};
  command.indent = 1;
  command.strings = {"hi"};
  page.commands = {command};
  page.commandCount = 1;
  map.events = {event};
  map.header.eventCount = 1;
  return map;
}

// SmallMap from offset 20 on, laid out by hand.
std::vector<uint8_t> SmallMapBody() {
  // After the marker byte come the name, tile set 3, width 2, height 1 and the event count 1.
  ByteBuilder b;
  b.I32(100).U8(0x65).S32("m").I32(3).I32(2).I32(1).I32(1);
  b.I32(0).I32(1).I32(10).I32(11).I32(20).I32(21);  // three layers, x outer
  b.U8(0x6F).I32(12345).I32(4).S32("e").I32(1).I32(0).I32(1).I32(1).U8(9);
  b.U8(0x79).I32(-1).S32("c").Raw({2, 1, 255, 0});             // graphic
  b.U8(1).Raw({0x20, 0x20, 0x20, 0x20}).I32(2000000).I32(0).I32(0).I32(7).I32(5).I32(0).I32(0).I32(-1);
  b.Raw({3, 3, 3, 1, 3, 2}).I32(0);                             // route
  b.I32(1).U8(2).I32(101).I32(7).U8(1).U8(1).S32("hi").U8(0);   // one command
  // The page-bytes count 3 and the three zeros a constructed page holds.
  b.I32(3).Raw({0, 0, 0}).U8(0x7A);                             // page bytes, trail byte
  b.U8(0x70).U8(0x66);
  return b.bytes;
}

TEST(MapWriter, PlainFileIsLaidOutAsTheFormatSays) {
  const uint32_t seed = 1234;
  // A plain file with a fixed seed, so the header filler can be predicted below.
  std::optional<std::vector<uint8_t>> file = BuildMapFile(SmallMap(), DataFileScramble{true, seed});
  ASSERT_TRUE(file);
  ASSERT_GE(file->size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(file->begin() + 20, file->end()), SmallMapBody());

  // Key bytes are drawn first (and stored as 0 for a plain file); the header is filled with the next 20
  // generator values, (r >> 8) & 0xFF; key bytes and check slots stay 0.
  Lcg lcg{seed};
  int keys[3];
  // Keys come in triples, each taken as bits 4 to 11 of a draw, and a triple of three zeros is
  // drawn again.
  do {
    for (int& k : keys) k = (lcg.Next() & 0xFF0) >> 4;
  } while (keys[0] == 0 && keys[1] == 0 && keys[2] == 0);
  for (int i = 0; i < 20; ++i) {
    const int filler = (lcg.Next() >> 8) & 0xFF;
    // Bytes 0, 3 and 9 hold the keys and bytes 2, 6 and 8 the check slots; in a plain file all six
    // stay 0.
    const bool slot = i == 0 || i == 3 || i == 9 || i == 2 || i == 6 || i == 8;
    EXPECT_EQ((*file)[i], slot ? 0 : filler) << "header byte " << i;
  }
}

TEST(MapWriter, ScrambledFileCarriesKeysAndCheckByte) {
  const uint32_t seed = 77;
  // In a scrambled file the keys are stored. Byte 2 holds the sum, mod 256, of the unscrambled
  // body, and slots 6 and 8 stay 0.
  std::optional<std::vector<uint8_t>> file = BuildMapFile(SmallMap(), DataFileScramble{false, seed});
  ASSERT_TRUE(file);
  Lcg lcg{seed};
  uint8_t keys[3];
  do {
    for (uint8_t& k : keys) k = static_cast<uint8_t>((lcg.Next() & 0xFF0) >> 4);
  } while (keys[0] == 0 && keys[1] == 0 && keys[2] == 0);
  EXPECT_EQ((*file)[0], keys[0]);
  EXPECT_EQ((*file)[3], keys[1]);
  EXPECT_EQ((*file)[9], keys[2]);

  const std::vector<uint8_t> body = SmallMapBody();
  uint8_t sum = 0;
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ((*file)[2], sum);
  EXPECT_EQ((*file)[6], 0);
  EXPECT_EQ((*file)[8], 0);

  std::vector<uint8_t> plain = *file;
  // A second pass with the same keys over bytes 20 to the end gives back the hand-laid body.
  ScrambleDataBuffer("m", plain, 20, static_cast<int64_t>(plain.size()), 3, keys, kScramblePassOnly, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 20, plain.end()), body);
}

TEST(MapWriter, SeededFilesAreReproducible) {
  const MapData map = SmallMap();
  for (bool plain : {false, true}) {
    // The same seed gives identical bytes; seeds 5 and 6 give different ones.
    EXPECT_EQ(BuildMapFile(map, DataFileScramble{plain, 5}), BuildMapFile(map, DataFileScramble{plain, 5}));
    EXPECT_NE(BuildMapFile(map, DataFileScramble{plain, 5}), BuildMapFile(map, DataFileScramble{plain, 6}));
  }
}

TEST(MapWriter, MapsLargerThanTheOldFixedImageAreWritten) {
  MapData map;
  map.header.width = 700;
  map.header.height = 700;  // 3 x 700 x 700 cells of 4 bytes: 5,880,000 bytes
  // Three layers of 700 x 700 cells at 4 bytes each make 5,880,000 bytes of cells, so the file
  // passes 5,120,000 bytes.
  map.AllocateLayers(true, 0, 0);
  map.layers[2][699][699] = 42;
  std::optional<std::vector<uint8_t>> file = BuildMapFile(map, DataFileScramble{false, 3});
  ASSERT_TRUE(file);
  EXPECT_GT(file->size(), 5120000u);
  MapData back;
  ASSERT_TRUE(back.LoadImage(std::move(*file), "big"));
  EXPECT_EQ(back, map);
}

TEST(MapWriter, MapsThatDoNotFitTheStoredFormAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(MapData&);
    const char* error;
  };
  const Case cases[] = {
      {"two layers", [](MapData& m) { m.layers.pop_back(); }, "the map has 2 layers, not 3"},
      {"a short column", [](MapData& m) { m.layers[1][1].pop_back(); }, "the three layers are not all 2 x 1 cells"},
      {"a narrow layer", [](MapData& m) { m.layers[2].pop_back(); }, "the three layers are not all 2 x 1 cells"},
      {"128 operands",
       [](MapData& m) { m.events[0].pages[0].commands[0].operands.resize(128); },
       "event 4 page 0 command 0 does not fit its stored form"},
      {"two routes in a command",
       [](MapData& m) { m.events[0].pages[0].commands.push_back(EventCommand{}); m.events[0].pages[0].commands[1].route.resize(2); },
       "event 4 page 0 command 1 does not fit its stored form"},
      {"a move command with 256 arguments",
       [](MapData& m) { m.events[0].pages[0].route.commands = {MoveCommand{1, std::vector<int32_t>(256), ""}}; },
       "event 4 page 0: the move route does not fit its stored form"},
  };
  // Each case damages a fresh SmallMap, and the error names the map "m" before the reason.
  for (const Case& c : cases) {
    MapData map = SmallMap();
    c.damage(map);
    std::string error;
    EXPECT_FALSE(BuildMapFile(map, DataFileScramble{true, 1}, &error)) << c.what;
    EXPECT_EQ(error, std::string("cannot write the map \"m\": ") + c.error) << c.what;
  }
}

}  // namespace
