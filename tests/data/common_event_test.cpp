/*
 * Tests how CommonEventList reads the common event data file and writes it back. LoadImage parses
 * a byte image taken from a fixture or built by PlainFile and MinimalRecord. The tests check the
 * parsed fields, the constructed defaults, Resize and InsertDefaultCommand, the boxes and reports
 * raised by bad markers, cut files and a wrong check byte, the round trip through
 * BuildCommonEventFile, and Load reading a file below the game root's Data folder. Each case first
 * calls TakeMessageBoxes to drop boxes left from earlier loads, and ErrorRecorder collects reports
 * and exits while it lives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/data_messages.h"
#include "data/record_messages.h"
#include "data_test_support.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "record_bytes.h"
#include "support/test_data.h"
#include "writers/common_event_writer.h"

namespace {

using recordtest::ByteBuilder;

// Caption and message joined by a tab, the form in which TakeMessageBoxes returns a box; every
// damaged-file case expects exactly one of these.
const std::string kRecordBox = std::string(kCommonEventRecordCaption) + "\t" + kCommonEventRecordFailed;

// A plain (unscrambled) file around the given records.
std::vector<uint8_t> PlainFile(int count, const std::vector<uint8_t>& records, int firstMarker = 0x8F,
                               int endMarker = 0x8F) {
  // The layout is a 10-byte zero header, the first marker, the event count, the records and then
  // the end marker, so 10 + 1 = 11 bytes come before the count, which is where the cut tests
  // start.
  return ByteBuilder().Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).U8(firstMarker).I32(count).Append(records).U8(endMarker).bytes;
}

// A record with no commands, the short form when middle is 0x8E.
std::vector<uint8_t> MinimalRecord(int middle, int endMarker = 0x8F) {
  ByteBuilder b;
  // After the name come a command count of 0 and a further count of 0, then the middle marker; the
  // extended tail is five zero counts and the record's end marker.
  b.U8(0).I32(4).U8(0x01).I32(2000000).I32(0).Raw({0, 0}).S32("ev").I32(0).I32(0).U8(middle);
  // Only 0x8E gets the short form; any other middle value, such as 0x90 in Markers, is followed by
  // the tail.
  if (middle != 0x8E) b.I32(0).I32(0).I32(0).I32(0).I32(0).U8(endMarker);
  return b.bytes;
}

TEST(CommonEvents, HandMadeFixtureReadsAsLaidOut) {
  std::vector<uint8_t> file = testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures/common_events_hand.dat");
  // Drops leftover boxes so the check below sees only the ones from this load.
  platform_testing::TakeMessageBoxes();
  datatest::ErrorRecorder errors;
  CommonEventList list;
  ASSERT_TRUE(list.LoadImage(file, "CommonEvent.dat"));
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_TRUE(errors.reports.empty());
  ASSERT_EQ(list.Count(), 3);
  // The stored numbers 7, 8 and 9 are replaced by the index.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.events[i].number, i);

  const CommonEvent& full = list.events[0];
  EXPECT_EQ(full.name, "\x83\x43\x83x\x83\x93\x83g");
  EXPECT_EQ(full.trigger, 0x12);
  EXPECT_EQ(full.conditionVariable, 2000005);
  EXPECT_EQ(full.compareValue, 3);
  EXPECT_EQ(full.spareBytes, (std::array<uint8_t, 2>{1, 2}));
  ASSERT_EQ(full.commands.size(), 2u);
  EXPECT_EQ(full.commands[0].operands, (std::vector<int32_t>{101, 5}));
  EXPECT_EQ(full.commands[0].strings, std::vector<std::string>{"hi"});
  EXPECT_TRUE(full.commands[0].route.empty());
  EXPECT_EQ(full.commands[1].indent, 1);
  ASSERT_EQ(full.commands[1].route.size(), 1u);
  const MoveRoute& route = full.commands[1].route[0];
  EXPECT_EQ(route.animationSpeed, 4);
  EXPECT_EQ(route.moveSpeed, 5);
  EXPECT_EQ(route.moveFrequency, 6);
  EXPECT_EQ(route.moveType, 1);
  EXPECT_EQ(route.optionFlags, 0x41);
  EXPECT_EQ(route.routeFlags, 0x01);
  ASSERT_EQ(route.commands.size(), 2u);
  EXPECT_EQ(route.commands[1], (MoveCommand{0x2F, {30}, "se"}));
  EXPECT_EQ(full.byteList, (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(full.memo, "memo");
  // The extended lists only grow: two strings given, ten kept.
  ASSERT_EQ(full.strings.size(), 10u);
  EXPECT_EQ(full.strings[0], "s0");
  EXPECT_EQ(full.strings[1], "s1");
  EXPECT_EQ(full.strings[2], "");
  EXPECT_EQ(full.bytes, (std::vector<uint8_t>{1, 2, 3}));  // emptied first, then exactly the count
  ASSERT_EQ(full.stringLists.size(), 10u);
  EXPECT_EQ(full.stringLists[0], (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(full.intLists.size(), 10u);
  EXPECT_EQ(full.intLists[1], (std::vector<int32_t>{2, 3}));
  // Six integers, one more than the five a constructed event holds, so this list grows to the
  // stored count.
  EXPECT_EQ(full.integers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  // Middle marker 0x8E: the record ends there and keeps the constructed extended part; a byte count of 0
  // has no memo and keeps the one zero byte; a command count of 0 leaves no commands.
  const CommonEvent& shortForm = list.events[1];
  // A fresh event, to show which extended lists the short form leaves as constructed.
  const CommonEvent constructed;
  EXPECT_EQ(shortForm.name, "short");
  EXPECT_TRUE(shortForm.commands.empty());
  EXPECT_EQ(shortForm.byteList, std::vector<uint8_t>{0});
  EXPECT_EQ(shortForm.memo, "");
  EXPECT_EQ(shortForm.strings, constructed.strings);
  EXPECT_EQ(shortForm.bytes, std::vector<uint8_t>(10, 0));
  EXPECT_EQ(shortForm.stringLists, constructed.stringLists);
  EXPECT_EQ(shortForm.intLists, constructed.intLists);
  EXPECT_EQ(shortForm.integers, std::vector<int32_t>(5, 0));

  // Zero counts in the extended part: the byte list is emptied, the others keep their sizes.
  const CommonEvent& zeroCounts = list.events[2];
  EXPECT_EQ(zeroCounts.commands.size(), 1u);
  // A negative stored value reads back as -4, so the field is read as signed.
  EXPECT_EQ(zeroCounts.compareValue, -4);
  EXPECT_TRUE(zeroCounts.bytes.empty());
  EXPECT_EQ(zeroCounts.strings.size(), 10u);
  EXPECT_EQ(zeroCounts.integers.size(), 5u);
}

TEST(CommonEvents, ConstructedDefaults) {
  CommonEventList list;
  ASSERT_EQ(list.Count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list.events[i].number, i);
  const CommonEvent& e = list.events[0];
  EXPECT_EQ(e.trigger, 0x20);
  EXPECT_EQ(e.conditionVariable, 2000000);
  EXPECT_EQ(e.commands.size(), 1u);
  EXPECT_EQ(e.commands[0], EventCommand{});
  EXPECT_EQ(e.byteList, std::vector<uint8_t>{0});

  // Resize renumbers every event by its index: the 77 set on a kept event is replaced by 2 after
  // the list grows to 5.
  list.Resize(3);
  EXPECT_EQ(list.Count(), 3);
  list.events[2].number = 77;
  list.Resize(5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.events[i].number, i);

  CommonEvent withCommands;
  withCommands.commands[0].operands = {5};
  withCommands.InsertDefaultCommand(99);  // clamped to the end
  withCommands.InsertDefaultCommand(-3);  // clamped to the front
  ASSERT_EQ(withCommands.commands.size(), 3u);
  // The original command, marked by operand 5, ends up between the two inserted ones.
  EXPECT_EQ(withCommands.commands[1].operands, std::vector<int32_t>{5});
}

TEST(CommonEvents, Markers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool result;
    int boxes;
    int count;
  };
  // A wrong first marker fails with no box and leaves the 10 constructed events, and a wrong last
  // marker fails after the record is read. A wrong middle or record end marker shows one box for
  // each bad marker, and the load still succeeds.
  const Case cases[] = {
      {"short record", PlainFile(1, MinimalRecord(0x8E)), true, 0, 1},
      {"extended record", PlainFile(1, MinimalRecord(0x8F)), true, 0, 1},
      {"first marker wrong", PlainFile(1, MinimalRecord(0x8E), 0x8E), false, 0, 10},
      {"last marker wrong", PlainFile(1, MinimalRecord(0x8E), 0x8F, 0x8E), false, 0, 1},
      {"middle marker wrong is read as 0x8F", PlainFile(1, MinimalRecord(0x90)), true, 1, 1},
      {"record end marker wrong", PlainFile(2, [] {
         // Two extended records whose end markers are 0x00 and 0x8E, both wrong, hence two boxes.
         std::vector<uint8_t> r = MinimalRecord(0x8F, 0x00);
         std::vector<uint8_t> s = MinimalRecord(0x8F, 0x8E);
         r.insert(r.end(), s.begin(), s.end());
         return r;
       }()), true, 2, 2},
  };
  for (const Case& c : cases) {
    platform_testing::TakeMessageBoxes();
    CommonEventList list;
    EXPECT_EQ(list.LoadImage(c.file, "CommonEvent.dat"), c.result) << c.what;
    std::vector<std::string> boxes = platform_testing::TakeMessageBoxes();
    EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes) << c.what;
    for (const std::string& box : boxes) EXPECT_EQ(box, kRecordBox) << c.what;
    EXPECT_EQ(list.Count(), c.count) << c.what;
  }
}

TEST(CommonEvents, DamagedFilesAreRefusedWithTheRecordMessage) {
  std::vector<uint8_t> good = PlainFile(2, [] {
    std::vector<uint8_t> r = MinimalRecord(0x8F);
    std::vector<uint8_t> s = MinimalRecord(0x8E);
    r.insert(r.end(), s.begin(), s.end());
    return r;
  }());
  // Every file cut short after the first marker ends inside a count or a record.
  for (size_t cut = 11; cut < good.size(); ++cut) {
    // Cut lengths run from 11 bytes to one short of the whole file, and each cut must fail and
    // show the record box once.
    std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    platform_testing::TakeMessageBoxes();
    CommonEventList list;
    EXPECT_FALSE(list.LoadImage(shorter, "x")) << cut;
    EXPECT_EQ(platform_testing::TakeMessageBoxes(), std::vector<std::string>{kRecordBox}) << cut;
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The count 1000 asks for far more records than the single one present, and the 5-byte file ends
  // inside the 10-byte header.
  const Case cases[] = {
      {"negative event count", PlainFile(-1, {})},
      {"event count past the file", PlainFile(1000, MinimalRecord(0x8E))},
      {"negative command count",
       PlainFile(1, ByteBuilder().U8(0).I32(0).U8(0).I32(0).I32(0).Raw({0, 0}).S32("").I32(-1).bytes)},
      {"negative extended count",
       PlainFile(1, ByteBuilder().U8(0).I32(0).U8(0).I32(0).I32(0).Raw({0, 0}).S32("").I32(0).I32(0).U8(0x8F).I32(-5).bytes)},
      {"shorter than its header", std::vector<uint8_t>(5, 0)},
  };
  for (const Case& c : cases) {
    platform_testing::TakeMessageBoxes();
    CommonEventList list;
    EXPECT_FALSE(list.LoadImage(c.file, "x")) << c.what;
    EXPECT_EQ(platform_testing::TakeMessageBoxes(), std::vector<std::string>{kRecordBox}) << c.what;
  }
}

TEST(CommonEvents, ARecordCutOffInsideKeepsNoHalfReadCommands) {
  const std::vector<uint8_t> file = testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures/common_events_hand.dat");
  CommonEventList good;
  ASSERT_TRUE(good.LoadImage(file, "CommonEvent.dat"));
  // A default event's command list, one of the three outcomes allowed for a cut record.
  const std::vector<EventCommand> fresh = CommonEvent().commands;
  // Every cut: each record holds its whole command list, none (it was cut off), or the fresh default.
  for (size_t cut = 11; cut < file.size(); ++cut) {
    std::vector<uint8_t> shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    CommonEventList list;
    // The result is not checked, because a cut load may fail and only the records it left are
    // compared.
    list.LoadImage(shorter, "CommonEvent.dat");
    // Compares only the indexes present in both lists, since a cut load may keep a different
    // number of events than the three read whole.
    for (int i = 0; i < list.Count() && i < good.Count(); ++i) {
      const std::vector<EventCommand>& commands = list.events[i].commands;
      EXPECT_TRUE(commands.empty() || commands == good.events[i].commands || commands == fresh)
          << "cut " << cut << " event " << i << ": " << commands.size() << " commands";
    }
  }
  // Takes the boxes the cut loads showed, so no later test sees them.
  platform_testing::TakeMessageBoxes();
}

TEST(CommonEvents, CheckByte) {
  std::vector<uint8_t> file = testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures/common_events_hand.dat");
  {
    // A byte behind the end marker is not covered by the check.
    std::vector<uint8_t> longer = file;
    longer.push_back(0x42);
    datatest::ErrorRecorder errors;
    CommonEventList list;
    EXPECT_TRUE(list.LoadImage(longer, "x"));
    EXPECT_TRUE(errors.exits.empty());
  }
  {
    std::vector<uint8_t> wrongCheck = file;
    // Flipping the low bit of byte 2 breaks the check: the load fails and records one exit with
    // code 1 and one report that names the path passed to LoadImage.
    wrongCheck[2] ^= 0x01;
    datatest::ErrorRecorder errors;
    CommonEventList list;
    EXPECT_FALSE(list.LoadImage(wrongCheck, "Data\\BasicData\\CommonEvent.dat"));
    EXPECT_EQ(errors.exits, std::vector<int>{1});
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_NE(errors.reports[0].message.find("Data\\BasicData\\CommonEvent.dat"), std::string::npos);
  }
}

TEST(CommonEvents, AMoveTextFillingItsWholeLengthWritesBackAndReadsTheSame) {
  // A route's move command stores 255 bytes with no NUL among them: its text is the first 254, and
  // the list that reads is written back and reads the same.
  std::vector<uint8_t> file =
      testsupport::ReadFileBytes(testsupport::AssetsDir() / "fixtures/common_events_route_text_255.bin");
  datatest::ErrorRecorder errors;
  CommonEventList list;
  ASSERT_TRUE(list.LoadImage(file, "CommonEvent.dat"));
  // Longest move text over every event, command and route in the file.
  size_t longest = 0;
  for (const CommonEvent& event : list.events) {
    for (const EventCommand& command : event.commands) {
      for (const MoveRoute& route : command.route) {
        for (const MoveCommand& move : route.commands) longest = std::max(longest, move.text.size());
      }
    }
  }
  EXPECT_EQ(longest, 254u);
  // A first member of false gives the scrambled form, the one WriterRoundTrip tells apart by its
  // header bytes.
  std::optional<std::vector<uint8_t>> written = BuildCommonEventFile(list, DataFileScramble{false, 1});
  ASSERT_TRUE(written.has_value());
  CommonEventList back;
  ASSERT_TRUE(back.LoadImage(*written, "CommonEvent.dat"));
  EXPECT_TRUE(back == list);
  EXPECT_TRUE(errors.reports.empty());
}

// Event 1 differs from the defaults in every checked field: 20 commands with indents cycling 0 to
// 3, strings on every third and a route on every fifth, extended lists set at chosen indexes,
// seven integers and a one-byte list. Event 3 has no commands, and events 0 and 2 stay default.
CommonEventList SampleList() {
  CommonEventList list;
  list.Resize(4);
  CommonEvent& e = list.events[1];
  e.name = "\x83\x65\x83X\x83g";
  e.trigger = 0x31;
  e.conditionVariable = 2000010;
  e.compareValue = -99;
  e.spareBytes = {3, 4};
  e.commands.clear();
  for (int i = 0; i < 20; ++i) {
    EventCommand c;
    c.operands = {i, i * 1000, -i};
    c.indent = static_cast<int8_t>(i % 4);
    if (i % 3 == 0) c.strings = {"line", std::to_string(i)};
    if (i % 5 == 0) {
      MoveRoute r;
      r.commands = {MoveCommand{0x01, {}, ""}, MoveCommand{0x2C, {i}, "s.wav"}};
      r.routeFlags = 1;
      c.route = {r};
    }
    e.commands.push_back(c);
  }
  e.byteList = {1, 2, 3};
  e.memo = "memo";
  e.strings[9] = "nine";
  e.bytes = {5};
  e.stringLists[3] = {"a", "b"};
  e.intLists[9] = {1, -1};
  e.integers = {1, 2, 3, 4, 5, 6, 7};
  list.events[3].commands.clear();
  return list;
}

TEST(CommonEvents, WriterRoundTrip) {
  CommonEventList list = SampleList();
  // Writes both forms from the same list, and each must read back equal to it with no error
  // report.
  for (bool plain : {false, true}) {
    std::optional<std::vector<uint8_t>> file = BuildCommonEventFile(list, DataFileScramble{plain, 1234});
    ASSERT_TRUE(file);
    // The plain form has zero bytes at 0, 3 and 9 of its header, while the scrambled form written
    // with 1234 must not have all three zero.
    EXPECT_EQ((*file)[0] == 0 && (*file)[3] == 0 && (*file)[9] == 0, plain);
    datatest::ErrorRecorder errors;
    CommonEventList back;
    ASSERT_TRUE(back.LoadImage(*file, "x"));
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_EQ(back, list);
  }
}

// Load takes a path below the Data folder of the game root, so the file written to
// <root>/Data/BasicData/CommonEvent.dat is read as BasicData\CommonEvent.dat.
TEST(CommonEvents, LoadReadsBelowTheDataFolder) {
  testsupport::TempDir game;
  std::string previousRoot = GetGameRoot();
  SetGameRoot(game.path().string());
  platform_testing::TakeMessageBoxes();
  {
    CommonEventList list;
    list.Resize(2);
    // The file does not exist yet, so Load fails with the read-error box and leaves the list at
    // its 2 events.
    EXPECT_FALSE(list.Load("BasicData\\CommonEvent.dat"));
    EXPECT_EQ(platform_testing::TakeMessageBoxes(),
              std::vector<std::string>{std::string(kReadErrorCaption) + "\t" + kCommonEventFileMissing});
    EXPECT_EQ(list.Count(), 2);
  }
  CommonEventList written = SampleList();
  ASSERT_TRUE(WriteCommonEventFile(game.path() / "Data" / "BasicData" / "CommonEvent.dat", written));
  CommonEventList list;
  EXPECT_TRUE(list.Load("BasicData\\CommonEvent.dat"));
  EXPECT_EQ(list, written);
  // Restores the root so later tests see the one they started with.
  SetGameRoot(previousRoot);
}

}  // namespace
