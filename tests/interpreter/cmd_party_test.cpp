// The party command over a table of starting parties: take out, insert, set, take out by name, the party
// operations, the member-number errors and the shadow refresh of every command.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/live_map_fixture.h"

namespace interp_test {
namespace {

// Every line these tests run starts with this command code. The options operand packs the
// operation in its low bits; for operation 4, the party operation sits from bit 4 up, e.g. 4 | (2
// << 4) = 36.
constexpr int32_t kCode = 270;

using Party = std::vector<std::string>;

// "キャラ操作エラー：「0」人目以下の値が指定されました" and "この指定は「1」人目以上でなければなりません"
const std::string kLowMessage =
    "\x83\x4C\x83\x83\x83\x89\x91\x80\x8D\xEC\x83\x47\x83\x89\x81\x5B\x81\x46\x81\x75\x30\x81\x76\x90\x6C\x96\xDA"
    "\x88\xC8\x89\xBA\x82\xCC\x92\x6C\x82\xAA\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
// An error report carries its message as entry 0 and this hint as entry 1, as MemberNumberErrors
// checks for member numbers of 0 and below.
const std::string kLowHint =
    "\x82\xB1\x82\xCC\x8E\x77\x92\xE8\x82\xCD\x81\x75\x31\x81\x76\x90\x6C\x96\xDA\x88\xC8\x8F\xE3\x82\xC5\x82\xC8"
    "\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "キャラ操作エラー：「7」人目以上の値が指定されました" and "この指定は「6」人目以下でなければなりません"
const std::string kHighMessage =
    "\x83\x4C\x83\x83\x83\x89\x91\x80\x8D\xEC\x83\x47\x83\x89\x81\x5B\x81\x46\x81\x75\x37\x81\x76\x90\x6C\x96\xDA"
    "\x88\xC8\x8F\xE3\x82\xCC\x92\x6C\x82\xAA\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
// This hint goes with kHighMessage, which is reported for member numbers of 7 and above.
const std::string kHighHint =
    "\x82\xB1\x82\xCC\x8E\x77\x92\xE8\x82\xCD\x81\x75\x36\x81\x76\x90\x6C\x96\xDA\x88\xC8\x89\xBA\x82\xC5\x82\xC8"
    "\x82\xAF\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// The fixture reads and writes the party as six graphic file names: the hero first, then the five
// followers in order.
class PartyTest : public LiveMapTest {
 protected:
  // The list must hold six names and Hero at least five followers, or at() throws
  // std::out_of_range. Only the graphic files change; positions and opacity stay as they were.
  static void SetParty(const Party& files) {
    Hero.graphicFile = files.at(0);
    for (size_t k = 0; k < 5; ++k) Hero.followers.at(k).graphicFile = files.at(k + 1);
  }
  // The list is built from however many followers the hero has, so comparing it with six-entry
  // parties relies on the usual five followers.
  static Party CurrentParty() {
    Party files{Hero.graphicFile};
    for (const Character& f : Hero.followers) files.push_back(f.graphicFile);
    return files;
  }
};

// "F" appears nowhere in this party, so the place where an insert or set puts it is easy to trace.
const Party kFull{"A", "B", "C", "D", "E", "G"};
// The gaps at members 2, 4 and 6 show how empty slots shift and close.
const Party kGaps{"A", "", "B", "", "C", ""};
const Party kHeroOnly{"A", "", "", "", "", ""};
const Party kEmptyParty{"", "", "", "", "", ""};
// With no hero graphic and "B" twice, taking out "B" clears both copies, and closing gaps moves
// followers up into the hero's slot.
const Party kNoHero{"", "B", "", "B", "C", ""};

TEST_F(PartyTest, MemberOperationsOnStartingParties) {
  struct Case {
    Party start;
    int32_t options;
    int32_t member;
    const char* file;
    Party expected;
  };
  // Trace of the insert {kFull, 1, 2, "F"}: members 2-5 shift one place toward the end, "G" at
  // member 6 drops out, and "F" lands at member 2.
  const Case cases[] = {
      // 0: take out member n
      {kFull, 0, 1, "", {"", "B", "C", "D", "E", "G"}},
      {kFull, 0, 6, "", {"A", "B", "C", "D", "E", ""}},
      {kGaps, 0, 2, "", kGaps},
      // 1: insert at n (the last member drops out)
      {kFull, 1, 2, "F", {"A", "F", "B", "C", "D", "E"}},
      {kFull, 1, 1, "F", {"F", "A", "B", "C", "D", "E"}},
      {kFull, 1, 6, "F", {"A", "B", "C", "D", "E", "F"}},
      {kGaps, 1, 3, "F", {"A", "", "F", "B", "", "C"}},
      {kEmptyParty, 1, 4, "F", {"", "", "", "F", "", ""}},
      // 2: set member n
      {kFull, 2, 3, "F", {"A", "B", "F", "D", "E", "G"}},
      {kGaps, 2, 6, "F", {"A", "", "B", "", "C", "F"}},
      {kFull, 2, 1, "", {"", "B", "C", "D", "E", "G"}},
      // 3: take out every member with the file name (the hero included), leaving gaps
      {{"F", "B", "F", "F", "E", "F"}, 3, 0, "F", {"", "B", "", "", "E", ""}},
      {kFull, 3, 0, "F", kFull},
      {kNoHero, 3, 0, "B", {"", "", "", "", "C", ""}},
      // 4/0: close gaps
      {kGaps, 4 | (0 << 4), 0, "", {"A", "B", "C", "", "", ""}},
      {kFull, 4 | (0 << 4), 0, "", kFull},
      {kHeroOnly, 4 | (0 << 4), 0, "", kHeroOnly},
      {kEmptyParty, 4 | (0 << 4), 0, "", kEmptyParty},
      {kNoHero, 4 | (0 << 4), 0, "", {"B", "B", "C", "", "", ""}},
      // 4/1: empty the party
      {kFull, 4 | (1 << 4), 0, "", kEmptyParty},
      // party operations 9-15 and operations 5-15 change nothing
      {kGaps, 4 | (9 << 4), 0, "", kGaps},
      {kGaps, 4 | (15 << 4), 0, "", kGaps},
      {kFull, 5, 1, "F", kFull},
      {kFull, 15, 1, "F", kFull},
  };
  // SetParty resets all six names on each pass, so no case depends on the one before.
  for (const Case& c : cases) {
    SetParty(c.start);
    // The member goes in operand 2; operand 3 is 0, so the file name comes from the line's string.
    RunLine({kCode, c.options, c.member, 0}, {c.file});
    EXPECT_EQ(CurrentParty(), c.expected) << "options " << c.options << " member " << c.member << " file " << c.file;
  }
  // No case here reports, not even the operations 5-15 and party operations 9-15 that change
  // nothing.
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(PartyTest, MemberNumberErrors) {
  struct Case {
    int32_t operation;
    int32_t member;
    bool low;
  };
  // 2000003 names variable 3, which holds 9, so the resolved member 9 gives the high message, not
  // the raw operand.
  const Case cases[] = {
      {0, 0, true}, {1, 0, true}, {2, -5, true}, {0, 7, false}, {1, 7, false}, {2, 100, false},
      {2, 2000003, false},  // variable 3 holds 9
  };
  SetVar(3, 9);
  for (const Case& c : cases) {
    SetParty(kFull);
    RunLine({kCode, c.operation, c.member, 0}, {"F"});
    // A rejected member number leaves the whole party unchanged, for take out, insert and set
    // alike.
    EXPECT_EQ(CurrentParty(), kFull) << "operation " << c.operation << " member " << c.member;
    const std::vector<Report> reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u) << "operation " << c.operation << " member " << c.member;
    EXPECT_EQ(reports[0][0], c.low ? kLowMessage : kHighMessage);
    EXPECT_EQ(reports[0][1], c.low ? kLowHint : kHighHint);
    // The location of the command's line (line 0 of event 1).
    CurrentEventLine = 0;
    EXPECT_EQ(reports[0][2], FormatErrorLocation());
  }
}

// The first line's member 0 is reported, yet the run goes on to the second line, which takes out
// member 2 ("B"); exactly one report results.
TEST_F(PartyTest, TheLineCompletesAfterAnError) {
  SetParty(kFull);
  // A fresh interpreter is assigned so this list starts without state from an earlier line.
  runner = EventInterpreter();
  runner.Start(std::vector<EventCommand>{Line(0, {kCode, 0, 0, 0}), Line(0, {kCode, 0, 2, 0})}, 1, -1);
  runner.Run();
  EXPECT_EQ(CurrentParty(), Party({"A", "", "C", "D", "E", "G"}));
  EXPECT_EQ(TakeReports().size(), 1u);
}

TEST_F(PartyTest, MemberNumberFromAVariable) {
  SetParty(kFull);
  SetVar(2, 4);
  // 2000002 reads variable 2, which holds 4, so "D" at member 4 becomes "F".
  RunLine({kCode, 2, 2000002, 0}, {"F"});
  EXPECT_EQ(CurrentParty(), Party({"A", "B", "C", "F", "E", "G"}));
}

TEST_F(PartyTest, FileNameFromAVariable) {
  // Operand 3 naming a string variable gives its text; otherwise the variable whose ID it holds.
  Variables.SetString(3000005, "S5");
  Variables.SetString(3000006, "S6");
  SetVar(7, 3000006);

  SetParty(kFull);
  // The 0x100 bit makes operand 3 the name source and leaves the line's string unused; string
  // variable 5 gives "S5" for member 2.
  RunLine({kCode, 0x100 | 2, 2, 3000005}, {"ignored"});
  EXPECT_EQ(CurrentParty(), Party({"A", "S5", "C", "D", "E", "G"}));

  // 2000007 is an integer variable holding 3000006, so "S6" is inserted at member 1 and "G" drops
  // off the end.
  RunLine({kCode, 0x100 | 1, 1, 2000007}, {"ignored"});
  EXPECT_EQ(CurrentParty(), Party({"S6", "A", "S5", "C", "D", "E"}));

  // Taking out by name uses "S5" from operand 3, not the line's "A", which is why "A" stays.
  RunLine({kCode, 0x100 | 3, 0, 3000005}, {"A"});
  EXPECT_EQ(CurrentParty(), Party({"S6", "A", "", "C", "D", "E"}));
}

TEST_F(PartyTest, GatherTheFollowers) {
  MakeMap(20, 15);
  Stand(Hero, 8, 6);
  for (size_t k = 0; k < 5; ++k) Stand(Hero.followers[k], static_cast<int32_t>(k), 2);
  // The followers start on different tiles and the trail holds three entries, so both the
  // gathering and the trail reset show.
  Hero.trail.assign(3, 6);
  // Party operation 2 puts every follower on the hero's tile and pixel position and refills the
  // trail with TrailLength zeros, whatever its length was.
  RunLine({kCode, 4 | (2 << 4), 0, 0});
  for (const Character& f : Hero.followers) {
    EXPECT_EQ(f.x, 8);
    EXPECT_EQ(f.y, 6);
    EXPECT_EQ(f.pixelX, Hero.pixelX);
    EXPECT_EQ(f.pixelY, Hero.pixelY);
  }
  EXPECT_EQ(Hero.trail, std::vector<int32_t>(TrailLength, 0));
}

TEST_F(PartyTest, FormationMovementOnAndOff) {
  // lastStep is made nonzero before each line, so the test sees that both operation 3
  // (directFollow 1) and operation 4 (directFollow 0) reset it.
  Hero.lastStep = 6;
  RunLine({kCode, 4 | (3 << 4), 0, 0});
  EXPECT_EQ(Hero.directFollow, 1);
  EXPECT_EQ(Hero.lastStep, 0);
  Hero.lastStep = 4;
  RunLine({kCode, 4 | (4 << 4), 0, 0});
  EXPECT_EQ(Hero.directFollow, 0);
  EXPECT_EQ(Hero.lastStep, 0);
}

TEST_F(PartyTest, HideAndShowEveryMember) {
  SetParty(kGaps);
  // Follower 3's opacity of 100 shows that operation 5 overwrites a differing value; gaps are
  // hidden and shown too, and the names stay.
  Hero.followers[2].opacity = 100;
  RunLine({kCode, 4 | (5 << 4), 0, 0});
  EXPECT_EQ(Hero.opacity, 0);
  for (const Character& f : Hero.followers) EXPECT_EQ(f.opacity, 0);
  RunLine({kCode, 4 | (6 << 4), 0, 0});
  EXPECT_EQ(Hero.opacity, 255);
  for (const Character& f : Hero.followers) EXPECT_EQ(f.opacity, 255);
  EXPECT_EQ(CurrentParty(), kGaps);
}

TEST_F(PartyTest, RememberEmptyAndRestore) {
  SetParty(kGaps);
  // Operation 7 copies the six names into savedPartyGraphics, 1 empties the party, and 8 copies
  // the names back.
  RunLine({kCode, 4 | (7 << 4), 0, 0});
  EXPECT_EQ(MainInterpreter.savedPartyGraphics, kGaps);
  RunLine({kCode, 4 | (1 << 4), 0, 0});
  EXPECT_EQ(CurrentParty(), kEmptyParty);
  RunLine({kCode, 4 | (8 << 4), 0, 0});
  EXPECT_EQ(CurrentParty(), kGaps);
}

TEST_F(PartyTest, RestoreWithoutRememberOrFromAShortListEmptiesTheRest) {
  SetParty(kFull);
  // Restoring from an empty saved list gives six empty names.
  MainInterpreter.savedPartyGraphics.clear();
  RunLine({kCode, 4 | (8 << 4), 0, 0});
  EXPECT_EQ(CurrentParty(), kEmptyParty);

  SetParty(kFull);
  // A two-entry list fills members 1 and 2 and clears the other four.
  MainInterpreter.savedPartyGraphics = {"X", "Y"};
  RunLine({kCode, 4 | (8 << 4), 0, 0});
  EXPECT_EQ(CurrentParty(), Party({"X", "Y", "", "", "", ""}));

  // Remembering makes a longer list exactly six entries.
  MainInterpreter.savedPartyGraphics = Party(9, "Z");
  // Remembering replaces all nine "Z" entries with the six current names.
  RunLine({kCode, 4 | (7 << 4), 0, 0});
  EXPECT_EQ(MainInterpreter.savedPartyGraphics, Party({"X", "Y", "", "", "", ""}));
}

TEST_F(PartyTest, EveryCommandRefreshesTheFollowersShadows) {
  // Each follower's first option byte is expected to become this value after any command.
  MainInterpreter.partyOptionValue = 3;
  // Take out, hide all and the no-op operation 9 all refresh the followers' shadows.
  for (int32_t options : {0, 4 | (5 << 4), 9}) {
    for (Character& f : Hero.followers) {
      f.shadowShown = 1;
      f.options = {7, 8};
    }
    Hero.shadowShown = 1;
    Hero.options = {7};
    // Member 0: operation 0 reports its error after the shadow step.
    RunLine({kCode, options, 0, 0});
    // Each follower gets shadowShown -1 and option byte 0 from partyOptionValue, with byte 1
    // untouched; the hero's own fields stay as set.
    for (const Character& f : Hero.followers) {
      EXPECT_EQ(f.shadowShown, -1) << options;
      EXPECT_EQ(f.options, std::vector<uint8_t>({3, 8})) << options;
    }
    EXPECT_EQ(Hero.shadowShown, 1) << options;
    EXPECT_EQ(Hero.options, std::vector<uint8_t>({7})) << options;
  }
  // This drains the reports from option 0's member-0 error, whose content this test does not
  // check.
  TakeReports();
}

TEST_F(PartyTest, AHeroWithFewerFollowers) {
  Hero.followers.resize(2);
  Hero.graphicFile = "A";
  Hero.followers[0].graphicFile = "B";
  Hero.followers[1].graphicFile = "C";
  // With two followers the party has three members, so inserting at 1 shifts "A" and "B" down and
  // "C" drops out.
  RunLine({kCode, 1, 1, 0}, {"F"});
  EXPECT_EQ(Hero.graphicFile, "F");
  EXPECT_EQ(Hero.followers[0].graphicFile, "A");
  EXPECT_EQ(Hero.followers[1].graphicFile, "B");
  // Member 6 lies beyond these three members but within 1-6, so neither this set nor closing gaps
  // may report or grow the follower list.
  RunLine({kCode, 2, 6, 0}, {"F"});
  RunLine({kCode, 4 | (0 << 4), 0, 0});
  EXPECT_EQ(Hero.followers.size(), 2u);
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace interp_test
