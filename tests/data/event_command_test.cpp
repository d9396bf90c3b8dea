/*
 * Tests how EventCommand, MoveRoute and MoveCommand turn bytes into objects and back. Bytes built
 * with ByteBuilder are loaded into the shared DataFileCursor or SaveCursor with SetImage, and a
 * Read call consumes them. Each test then checks the object it got and where the cursor ended, its
 * offset, AtEnd or Overrun. Writes run the other way: SetBuffer points a cursor at a vector that
 * Write or WriteEventCommand fills, and the result is often read back for a round trip. Because
 * the cursors are globals, the tests clear them when done so the next test starts with no image or
 * buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_cursor.h"
#include "data/event_command.h"
#include "record_bytes.h"
#include "writers/event_command_writer.h"

namespace {

using recordtest::ByteBuilder;

// A route of two commands, assembled from the layout: the three speed bytes come before the move type.
std::vector<uint8_t> TwoCommandRoute() {
  // Each move command is a code byte, an argument-count byte, that many I32 arguments and an S8
  // text. Here the count is 2: code 0x00 with no arguments and empty text, then code 0x2F with
  // arguments 30 and -7 and text "se".
  return ByteBuilder()
      .Raw({4, 5, 6, 1, 0x41, 0x01})  // animation speed, move speed, frequency, move type, options, route flags
      .I32(2)
      .Raw({0x00, 0})
      .S8("")
      .Raw({0x2F, 2})
      .I32(30)
      .I32(-7)
      .S8("se")
      .bytes;
}

// The value that TwoCommandRoute's bytes must read into, field for field.
MoveRoute ExpectedTwoCommandRoute() {
  MoveRoute r;
  r.animationSpeed = 4;
  r.moveSpeed = 5;
  r.moveFrequency = 6;
  r.moveType = 1;
  r.optionFlags = 0x41;
  r.routeFlags = 0x01;
  r.commands = {MoveCommand{0x00, {}, ""}, MoveCommand{0x2F, {30, -7}, "se"}};
  return r;
}

// Keeps the cursor offset next to the outcome, so a test can check that a read used exactly its
// bytes.
struct ReadResult {
  bool ok;
  EventCommand command;
  int32_t offset;
};

// The offset is taken before Clear, while the image is still loaded. Clearing afterwards leaves
// the global cursor empty for the next read.
ReadResult ReadCommand(const std::vector<uint8_t>& bytes) {
  DataFileCursor.SetImage(bytes);
  ReadResult result{false, {}, 0};
  result.ok = result.command.Read();
  result.offset = DataFileCursor.Offset();
  DataFileCursor.Clear();
  return result;
}

// The line layout is a U8 operand count, I32 operands, a U8 indent, a U8 string count, S32 strings
// and a U8 route flag, with a route after it only when the flag asks. Flags 1 and 5 both give
// exactly one route, and 0x80 gives none.
TEST(EventCommand, ByteForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    EventCommand expected;
  };
  EventCommand text;
  text.operands = {101, 5};
  text.strings = {"hi", "\x83\x5C"};  // a trail byte 0x5C stays text
  EventCommand bare;
  bare.operands = {};
  // The indent byte 0xFF reads as -1.
  bare.indent = -1;
  EventCommand moving;
  moving.operands = {201, -1};
  moving.indent = 2;
  moving.route = {ExpectedTwoCommandRoute()};
  // Same operands and indent as moving, but the 0x80 flag leaves it with no route.
  EventCommand negativeFlag = moving;
  negativeFlag.route.clear();

  const Case cases[] = {
      {"operands and strings, no route",
       ByteBuilder().U8(2).I32(101).I32(5).U8(0).U8(2).S32("hi").S32("\x83\x5C").U8(0).bytes, text},
      {"no operands, indent -1, route flag 0", ByteBuilder().U8(0).U8(0xFF).U8(0).U8(0).bytes, bare},
      {"route flag 1", ByteBuilder().U8(2).I32(201).I32(-1).U8(2).U8(0).U8(1).Append(TwoCommandRoute()).bytes,
       moving},
      {"route flag 5 reads exactly one route",
       ByteBuilder().U8(2).I32(201).I32(-1).U8(2).U8(0).U8(5).Append(TwoCommandRoute()).bytes, moving},
      {"a negative route flag reads no route", ByteBuilder().U8(2).I32(201).I32(-1).U8(2).U8(0).U8(0x80).bytes,
       negativeFlag},
  };
  for (const Case& c : cases) {
    ReadResult r = ReadCommand(c.bytes);
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.command, c.expected) << c.what;
    // Every case must end on the last byte, so a read that stops early or runs past the end also
    // fails.
    EXPECT_EQ(r.offset, static_cast<int32_t>(c.bytes.size())) << c.what;
  }
}

TEST(EventCommand, StringKeepsTextBeforeItsFirstNul) {
  // No operands, indent 0, one string of length 5 holding "ab", NUL, "c", NUL, and route flag 0.
  // That is 1 + 1 + 1 + 4 + 5 + 1 = 13 bytes, so all five string bytes are used even though only
  // "ab" is kept.
  ReadResult r = ReadCommand(ByteBuilder().U8(0).U8(0).U8(1).I32(5).Raw({'a', 'b', 0, 'c', 0}).U8(0).bytes);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.command.strings, std::vector<std::string>{"ab"});
  EXPECT_EQ(r.offset, 13);
}

TEST(EventCommand, DamagedFormsAreFailedReads) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Out-of-range counts and lengths are refused as well as cut-off data. These are operand count
  // 0x80, string count 0xFF, a line string of length 0 and route command counts of -1 or 65537.
  const Case cases[] = {
      {"operand count 0x80", ByteBuilder().U8(0x80).I32(1).U8(0).U8(0).U8(0).bytes},
      {"string count 0xFF", ByteBuilder().U8(1).I32(1).U8(0).U8(0xFF).U8(0).bytes},
      {"ends inside the operands", ByteBuilder().U8(3).I32(1).I32(2).bytes},
      {"ends inside a string", ByteBuilder().U8(0).U8(0).U8(1).I32(9).Raw({'a', 'b'}).bytes},
      {"string length 0", ByteBuilder().U8(0).U8(0).U8(1).I32(0).U8(0).bytes},
      {"no route flag", ByteBuilder().U8(0).U8(0).U8(0).bytes},
      {"route ends inside a move command",
       ByteBuilder().U8(0).U8(0).U8(0).U8(1).Raw({3, 3, 3, 0, 3, 2}).I32(1).Raw({0x00, 2}).I32(1).bytes},
      {"route command count -1", ByteBuilder().U8(0).U8(0).U8(0).U8(1).Raw({3, 3, 3, 0, 3, 2}).I32(-1).bytes},
      {"route command count 65537",
       ByteBuilder().U8(0).U8(0).U8(0).U8(1).Raw({3, 3, 3, 0, 3, 2}).I32(65537).bytes},
  };
  for (const Case& c : cases) {
    DataFileCursor.SetImage(c.bytes);
    EventCommand command;
    EXPECT_FALSE(command.Read()) << c.what;
    // A failed read also leaves the cursor in its overrun state, not just a false return.
    EXPECT_TRUE(DataFileCursor.Overrun()) << c.what;
    DataFileCursor.Clear();
  }
}

// A line cut short anywhere inside its route fails, and its route hands out only the move commands read
// whole, as they were written: never the room the command count asked for beyond them.
TEST(EventCommand, ARouteCutShortHandsOutOnlyItsWholeCommands) {
  const std::vector<MoveCommand> written = {MoveCommand{0x2F, {30, -7}, "se"}, MoveCommand{0x00, {}, ""},
                                            MoveCommand{0x01, {}, ""}};
  // Operand count plus two operands is 9 bytes, then indent, string count and route flag make 12,
  // which is routeFlagEnd. Next come the six route header bytes and a command count of 3.
  ByteBuilder line = ByteBuilder().U8(2).I32(201).I32(-1).U8(2).U8(0).U8(1).Raw({4, 5, 6, 1, 0x41, 0x01}).I32(3);
  std::vector<size_t> commandEnds;
  for (const MoveCommand& command : written) {
    line.U8(command.code).U8(static_cast<int>(command.args.size()));
    for (int32_t arg : command.args) line.I32(arg);
    line.S8(command.text);
    // The offset where each command ends. A cut at or past it means that command was read whole.
    commandEnds.push_back(line.bytes.size());
  }
  const size_t routeFlagEnd = 12;
  ASSERT_TRUE(ReadCommand(line.bytes).ok);
  // Every proper prefix of the line must fail.
  for (size_t cut = 0; cut < line.bytes.size(); ++cut) {
    const std::vector<uint8_t> bytes(line.bytes.begin(), line.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    ReadResult r = ReadCommand(bytes);
    EXPECT_FALSE(r.ok) << "cut at " << cut;
    // Before byte 12 the route flag was never read, so no route exists.
    if (cut < routeFlagEnd) {
      EXPECT_TRUE(r.command.route.empty()) << "cut at " << cut;
      continue;
    }
    // Once the flag is read, one route exists even if the cut falls in its header. For example, a
    // cut exactly at commandEnds[0] gives whole = 1, so only the first command is there, not three
    // slots.
    ASSERT_EQ(r.command.route.size(), 1u) << "cut at " << cut;
    const size_t whole = static_cast<size_t>(std::count_if(commandEnds.begin(), commandEnds.end(),
                                                           [&](size_t end) { return end <= cut; }));
    const std::vector<MoveCommand> expected(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(whole));
    EXPECT_EQ(r.command.route[0].commands, expected) << "cut at " << cut;
  }
}

// Lines read in one store scope share its storage, keep it alive when the list they came from is gone,
// and a line changed in code gets storage of its own, leaving its copies as they were.
TEST(EventCommand, LinesShareTheStoreTheyWereReadInto) {
  // Two lines back to back: the first has one string "first" and flag 0; the second has indent 1,
  // one string "second", flag 1 and the two-command route.
  const std::vector<uint8_t> bytes = ByteBuilder()
                                         .U8(2).I32(101).I32(5).U8(0).U8(1).S32("first").U8(0)
                                         .U8(2).I32(201).I32(-1).U8(1).U8(1).S32("second").U8(1)
                                         .Append(TwoCommandRoute())
                                         .bytes;
  EventCommand kept;
  {
    std::vector<EventCommand> lines(2, EventCommand(EventCommand::ToBeRead{}));
    // The scope is given the file's size, and both lines read inside it.
    CommandStoreScope scope(bytes.size());
    DataFileCursor.SetImage(bytes);
    ASSERT_TRUE(lines[0].Read());
    ASSERT_TRUE(lines[1].Read());
    EXPECT_TRUE(DataFileCursor.AtEnd());
    DataFileCursor.Clear();
    // Both lines' texts lie in the one block the scope made for the file.
    const char* first = lines[0].strings[0].data();
    const char* second = lines[1].strings[0].data();
    // The second text starts less than a file's length past the first, so both lie in the one
    // block.
    EXPECT_LT(second - first, static_cast<std::ptrdiff_t>(bytes.size()));
    // Copied while the scope is still open; the list and the scope are then destroyed before kept
    // is checked.
    kept = lines[1];
  }
  // The list and the scope are gone; the copy still reads its parts (the sanitizer build checks the memory).
  EXPECT_EQ(kept.operands, (std::vector<int32_t>{201, -1}));
  EXPECT_EQ(kept.indent, 1);
  EXPECT_EQ(kept.strings, std::vector<std::string>{"second"});
  ASSERT_EQ(kept.route.size(), 1u);
  EXPECT_EQ(kept.route[0], ExpectedTwoCommandRoute());

  // Changing operands, strings and route on the copy must leave kept unchanged, as the checks
  // below show.
  EventCommand changed = kept;
  changed.operands.push_back(9);
  changed.strings.push_back("third");
  changed.route.clear();
  EXPECT_EQ(changed.operands, (std::vector<int32_t>{201, -1, 9}));
  EXPECT_EQ(changed.strings, (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(kept.operands, (std::vector<int32_t>{201, -1}));
  EXPECT_EQ(kept.strings, std::vector<std::string>{"second"});
  EXPECT_EQ(kept.route.size(), 1u);
  // A fresh line holds the one operand 0.
  EXPECT_EQ(EventCommand().operands, std::vector<int32_t>{0});
}

// Read(false) reads from DataFileCursor and Read(true) from SaveCursor, as
// WriteThenReadOnBothCursors shows.
TEST(MoveRoute, CommandCountLimit) {
  // 65536 commands are read; 65537 fail before any command is read.
  ByteBuilder full;
  full.Raw({3, 3, 3, 0, 3, 2}).I32(65536);
  for (int i = 0; i < 65536; ++i) full.Raw({0x16, 0}).S8("");
  DataFileCursor.SetImage(full.bytes);
  MoveRoute route;
  EXPECT_TRUE(route.Read(false));
  EXPECT_EQ(route.commands.size(), 65536u);
  EXPECT_TRUE(DataFileCursor.AtEnd());

  ByteBuilder over;
  over.Raw({3, 3, 3, 0, 3, 2}).I32(65537);
  for (int i = 0; i < 65537; ++i) over.Raw({0x16, 0}).S8("");
  DataFileCursor.SetImage(over.bytes);
  MoveRoute refused;
  EXPECT_FALSE(refused.Read(false));
  // All 65537 commands are present in the bytes, yet none are read, so the count is checked before
  // any command.
  EXPECT_TRUE(refused.commands.empty());
  DataFileCursor.Clear();
}

TEST(MoveCommand, EmptyStringForm) {
  // Code 0x22 with no arguments, then a text length byte of 1 followed by a single 0, which reads
  // as empty text.
  std::vector<uint8_t> bytes = ByteBuilder().Raw({0x22, 0}).Raw({1, 0}).bytes;
  DataFileCursor.SetImage(bytes);
  MoveCommand command;
  ASSERT_TRUE(command.Read(false));
  EXPECT_EQ(command.text, "");
  EXPECT_TRUE(DataFileCursor.AtEnd());

  std::vector<uint8_t> written;
  DataFileCursor.SetBuffer(&written);
  EXPECT_TRUE(command.Write(false));
  DataFileCursor.Clear();
  // Writing reproduces the same bytes, so {1, 0} is the form Write uses for empty text.
  EXPECT_EQ(written, bytes);
}

TEST(MoveCommand, TextLengthZeroIsEmptyAndTheRouteGoesOn) {
  // A length byte of 0 holds no text bytes; the next command starts right after it.
  std::vector<uint8_t> bytes =
      ByteBuilder().Raw({3, 3, 3, 0, 3, 2}).I32(2).Raw({0x2C, 1}).I32(7).U8(0).Raw({0x01, 0}).S8("ab").bytes;
  DataFileCursor.SetImage(bytes);
  MoveRoute route;
  ASSERT_TRUE(route.Read(false));
  EXPECT_TRUE(DataFileCursor.AtEnd());
  DataFileCursor.Clear();
  ASSERT_EQ(route.commands.size(), 2u);
  EXPECT_EQ(route.commands[0], (MoveCommand{0x2C, {7}, ""}));
  EXPECT_EQ(route.commands[1], (MoveCommand{0x01, {}, "ab"}));

  // It is written back in the ordinary form of the empty text.
  std::vector<uint8_t> written;
  DataFileCursor.SetBuffer(&written);
  EXPECT_TRUE(route.commands[0].Write(false));
  DataFileCursor.Clear();
  // The length-0 form from the read comes back as {1, 0}, not as the length byte 0.
  EXPECT_EQ(written, ByteBuilder().Raw({0x2C, 1}).I32(7).Raw({1, 0}).bytes);
}

TEST(MoveCommand, TooLongForItsFormIsCutAndReported) {
  MoveCommand command;
  command.code = 0x2C;
  command.args.assign(300, 1);
  // 300 arguments exceed what one count byte can hold.
  command.text = std::string(253, 'a') + "\x82\xA0";  // 255 bytes: the last character does not fit
  std::vector<uint8_t> written;
  DataFileCursor.SetBuffer(&written);
  // Write reports false but still writes bytes that read back. There are 255 arguments, and the
  // text is cut to 253 bytes, dropping the two-byte character whole rather than keeping half of
  // it.
  EXPECT_FALSE(command.Write(false));
  DataFileCursor.SetImage(written);
  MoveCommand back;
  ASSERT_TRUE(back.Read(false));
  DataFileCursor.Clear();
  EXPECT_EQ(back.args.size(), 255u);
  EXPECT_EQ(back.text, std::string(253, 'a'));
}

TEST(MoveRoute, WriteThenReadOnBothCursors) {
  MoveRoute route = ExpectedTwoCommandRoute();
  route.commands.push_back(MoveCommand{0x2C, {1, 2, 3, 4}, "\x8C\x88\x92\xE8.wav"});
  for (bool useSave : {false, true}) {
    ByteCursor& cursor = useSave ? SaveCursor : DataFileCursor;
    std::vector<uint8_t> image;
    cursor.SetBuffer(&image);
    ASSERT_TRUE(route.Write(useSave));
    // On either cursor the six header bytes come first, in the same order as in TwoCommandRoute.
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 6), (std::vector<uint8_t>{4, 5, 6, 1, 0x41, 0x01}));
    cursor.SetImage(image);
    MoveRoute back;
    ASSERT_TRUE(back.Read(useSave)) << useSave;
    EXPECT_EQ(back, route) << useSave;
    EXPECT_TRUE(cursor.AtEnd());
    cursor.Clear();
  }
}

TEST(MoveRoute, OverrunOnTheSaveCursorFailsTheRoute) {
  std::vector<uint8_t> bytes = TwoCommandRoute();
  // Every prefix, including the empty one, must fail and set the SaveCursor overrun state.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    SaveCursor.SetImage(shorter);
    MoveRoute route;
    EXPECT_FALSE(route.Read(true)) << cut;
    EXPECT_TRUE(SaveCursor.Overrun()) << cut;
  }
  SaveCursor.Clear();
}

TEST(MoveRoute, OptionGetters) {
  struct Case {
    uint8_t bit;
    bool (MoveRoute::*getter)() const;
  };
  const Case cases[] = {
      {0x01, &MoveRoute::HasSteppingAnimation}, {0x02, &MoveRoute::HasWalkingAnimation},
      {0x04, &MoveRoute::IsDirectionFixed},     {0x08, &MoveRoute::IsPassThrough},
      {0x10, &MoveRoute::IsAboveCharacters},    {0x20, &MoveRoute::HasTallCollision},
      {0x40, &MoveRoute::IsHalfTileUp},
  };
  for (const Case& c : cases) {
    MoveRoute route;
    route.optionFlags = c.bit;
    // Each getter is true only for its own bit. So the default optionFlags of 3 turns on both
    // HasSteppingAnimation and HasWalkingAnimation.
    for (const Case& other : cases) EXPECT_EQ((route.*other.getter)(), other.bit == c.bit) << int(c.bit);
  }
  MoveRoute fresh;
  EXPECT_EQ(fresh.moveType, 0);
  EXPECT_EQ(fresh.animationSpeed, 3);
  EXPECT_EQ(fresh.moveSpeed, 3);
  EXPECT_EQ(fresh.moveFrequency, 3);
  EXPECT_EQ(fresh.optionFlags, 3);
  EXPECT_EQ(fresh.routeFlags, 2);
}

TEST(EventCommandWriter, WritesTheReadForm) {
  EventCommand command;
  command.operands = {201, -2, 7};
  command.indent = 3;
  // Line strings are written with S32 even when empty, and the read-back below must accept them.
  // Length 0 is refused on read, so the empty string needs some other written form.
  command.strings = {"", "abc"};
  command.route = {ExpectedTwoCommandRoute()};
  std::vector<uint8_t> image;
  DataFileCursor.SetBuffer(&image);
  ASSERT_TRUE(WriteEventCommand(command));
  std::vector<uint8_t> expected = ByteBuilder()
                                      .U8(3)
                                      .I32(201)
                                      .I32(-2)
                                      .I32(7)
                                      .U8(3)
                                      .U8(2)
                                      .S32("")
                                      .S32("abc")
                                      .U8(1)
                                      .Append(TwoCommandRoute())
                                      .bytes;
  EXPECT_EQ(image, expected);
  // Reading the written image gives back an equal command, so writer and reader share one form.
  ReadResult r = ReadCommand(image);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.command, command);
}

TEST(EventCommandWriter, RefusesWhatItsFormCannotHold) {
  // 128 operands or strings, or more than one route, cannot be written.
  EventCommand tooManyOperands;
  tooManyOperands.operands.assign(128, 0);
  EventCommand tooManyStrings;
  tooManyStrings.strings.assign(128, "");
  EventCommand twoRoutes;
  twoRoutes.route.resize(2);
  for (const EventCommand* c : {&tooManyOperands, &tooManyStrings, &twoRoutes}) {
    std::vector<uint8_t> image;
    DataFileCursor.SetBuffer(&image);
    EXPECT_FALSE(WriteEventCommand(*c));
    // The buffer stays empty, so the limits are checked before any byte is written.
    EXPECT_TRUE(image.empty());
  }
  DataFileCursor.Clear();
}

}  // namespace
