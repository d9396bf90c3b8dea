// The transfer command (party transfers held back by windows, transitions and pending transfers; stored
// positions; placing map events) and the sound command (play, preload and release with fades, start
// positions, number sources and numbers handed on whatever the database holds).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/current_music.h"
#include "core/globals.h"
#include "interpreter/cmd_test_support.h"
#include "platform/files.h"
#include "sound/sound_manager.h"
#include "support/sound_probe.h"
#include "support/test_data.h"

namespace interp_test {
namespace {

constexpr int32_t V(int32_t index) { return 2000000 + index; }

EventCommand Transfer(int32_t who, int32_t x, int32_t y, int32_t map = -1) { return Line(0, {130, who, x, y, map}); }

class TransferTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    map.mapId = 4;
    map.AddProbes(1);
    FakeEvent event;
    event.id = 7;
    map.events.push_back(event);  // index 1
    event.id = 3;
    map.events.push_back(event);  // index 2
  }
  bool ProbeRan() { return !map.probeLog.empty(); }
};

TEST_F(TransferTest, APartyTransferRegistersTheRequestAndWaitsAFrame) {
  SetVar(1, 12);
  SetVar(2, 9);
  Run({Transfer(-1, V(1), 5, V(2)), Probe(0, 0)});
  EXPECT_EQ(GameState.transferRequested, 1);
  EXPECT_EQ(GameState.transferMapId, 9);
  EXPECT_EQ(GameState.transferX, 12);
  EXPECT_EQ(GameState.transferY, 5);
  EXPECT_FALSE(ProbeRan());
  GameState.transferRequested = 0;  // the frame carried it out
  Frame();
  EXPECT_TRUE(ProbeRan());
}

TEST_F(TransferTest, MapMinusOneIsTheCurrentMap) {
  Run({Transfer(-1, 1, 2, -1)});
  EXPECT_EQ(GameState.transferMapId, 4);
}

TEST_F(TransferTest, APartyTransferIsHeldBackUntilNothingStandsInItsWay) {
  struct Blocker {
    const char* name;
    uint8_t GameStateRecord::*flag;
  };
  const Blocker blockers[] = {{"window", &GameStateRecord::windowOpen},
                              {"transition", &GameStateRecord::transitionRunning},
                              {"pending transfer", &GameStateRecord::transferRequested}};
  for (const Blocker& b : blockers) {
    map.probeLog.clear();
    GameState.transferMapId = 0;
    GameState.*b.flag = 1;
    Run({Transfer(-1, 1, 2, 8), Probe(0, 0)});
    Frame();
    EXPECT_EQ(GameState.transferMapId, 0) << b.name;
    EXPECT_FALSE(ProbeRan()) << b.name;
    GameState.*b.flag = 0;
    Frame();  // the line is tried again and succeeds
    EXPECT_EQ(GameState.transferMapId, 8) << b.name;
    EXPECT_EQ(GameState.transferRequested, 1) << b.name;
    GameState.transferRequested = 0;
    Frame();
    EXPECT_TRUE(ProbeRan()) << b.name;
  }
}

TEST_F(TransferTest, TwoTransfersInARowTakeTurns) {
  Run({Transfer(-1, 1, 1, 5), Transfer(-1, 2, 2, 6), Probe(0, 0)});
  EXPECT_EQ(GameState.transferMapId, 5);
  Frame();
  Frame();
  EXPECT_EQ(GameState.transferMapId, 5);  // the first is still pending
  GameState.transferRequested = 0;
  Frame();
  EXPECT_EQ(GameState.transferMapId, 6);
}

TEST_F(TransferTest, AStoredPositionIsReadFromTheSystemDatabaseAndResolved) {
  SystemDb = MakeDatabase(8, {1000, 1001, 1002}, 3);
  SystemDb.SetInt(7, 2, 0, V(3));  // the map from normal variable 3
  SystemDb.SetInt(7, 2, 1, 14);
  SystemDb.SetInt(7, 2, 2, 15);
  SetVar(3, 21);
  Run({Transfer(-10001, 2, 0, 0)});
  EXPECT_EQ(GameState.transferMapId, 21);
  EXPECT_EQ(GameState.transferX, 14);
  EXPECT_EQ(GameState.transferY, 15);
}

TEST_F(TransferTest, PlacingMapEvents) {
  SetVar(1, 6);
  Run({Transfer(3, V(1), 8), Probe(0, 0)});
  EXPECT_EQ(LinkCalls(), (std::vector<std::string>{"place 2 6 8"}));
  EXPECT_FALSE(ProbeRan());  // one frame's wait
  Frame();
  EXPECT_TRUE(ProbeRan());
  // -2: the running event (id 7); not held back by a window.
  GameState.windowOpen = 1;
  LinkCalls().clear();
  Run({Transfer(-2, 1, 1)}, 7);
  EXPECT_EQ(LinkCalls(), (std::vector<std::string>{"place 1 1 1"}));
  EXPECT_EQ(GameState.transferRequested, 0);
  // An id the map does not have places nothing, and the list goes on as usual.
  LinkCalls().clear();
  map.probeLog.clear();
  Run({Transfer(99, 1, 1), Probe(0, 0)});
  EXPECT_TRUE(LinkCalls().empty());
  Frame();
  EXPECT_TRUE(ProbeRan());
  EXPECT_TRUE(TakeReports().empty());
}

// --- sound ---

constexpr int32_t kSourceBits = 0;
constexpr int32_t kSourceOperand = 1 << 24;
constexpr int32_t SoundOptions(int32_t operation, int32_t channel, int32_t number, int32_t source = kSourceBits) {
  return operation | channel << 4 | number << 8 | source;
}

// The command plays on the game's sound manager, over a sound layer that records what it is asked.
class SoundTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
    savedDataFolder = DataFolder;
    DataFolder = "Data\\";
    SEandBGMSetting = 3;
    // Types 1 BGM, 2 BGS, 3 SE with 4, 2 and 3 records.
    probe.emplace(dir.path());
    SystemDb.SetDataCount(1, 4);
    SystemDb.SetDataCount(2, 2);
    SystemDb.SetDataCount(3, 3);
  }
  void TearDown() override {
    probe.reset();
    DataFolder = savedDataFolder;
    SetGameRoot(savedRoot);
    CommandTest::TearDown();
  }
  // What the sound manager holds after the lines ran on a fresh one.
  std::vector<std::string> Heard(std::vector<EventCommand> lines) {
    Sounds = SoundManager();
    CurrentMusic = MusicNumbers();
    probe->Heard();
    Run(std::move(lines));
    return probe->Heard();
  }

  testsupport::TempDir dir;
  std::optional<testsupport::SoundProbe> probe;
  std::string savedRoot;
  std::string savedDataFolder;
};

using Expected = std::vector<std::string>;

TEST_F(SoundTest, PlayWithFadeAndStartPosition) {
  SetVar(1, 30);
  SetVar(2, 1500);
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 0, 3), V(1), 0, V(2)})}),
            (Expected{"bgm c0n3.wav fade 30 start 1500", "cached 0 3"}));
  // Only four integer operands: the start position is 0.
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 1, 1), 5, 0})}), (Expected{"bgs c1n1.wav fade 5 start 0", "cached 1 1"}));
  // A sound effect's fade is its delay.
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 2, 2), 10, 0})}), (Expected{"se c2n2.wav delay 10", "cached 2 2"}));
  // 65535 stops the channel.
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 0, 3), 0, 0}), Line(0, {140, SoundOptions(0, 0, 65535), 20, 0})}),
            (Expected{"bgm stop fade 20", "cached 0 3"}));
  EXPECT_EQ(CurrentMusic.bgmNumber, -1);
}

TEST_F(SoundTest, PreloadAndRelease) {
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(1, 2, 2), 0, 0})}), (Expected{"cached 2 2"}));
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(1, 1, 1), 0, 0}), Line(0, {140, SoundOptions(1, 1, 0), 0, 0}),
                   Line(0, {140, SoundOptions(2, 1, 1), 0, 0})}),
            (Expected{"cached 1 0"}));
}

TEST_F(SoundTest, NumbersFromAVariable) {
  SetVar(1, 2);
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 0, 0, kSourceOperand), 0, V(1)})}),
            (Expected{"bgm c0n2.wav fade 0 start 0", "cached 0 2"}));
  // -2 plays and loads nothing, and is passed to the release (which has nothing to release).
  SetVar(1, -2);
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 0, 0, kSourceOperand), 0, V(1)}),
                   Line(0, {140, SoundOptions(1, 0, 0, kSourceOperand), 0, V(1)}),
                   Line(0, {140, SoundOptions(2, 0, 0, kSourceOperand), 0, V(1)})}),
            Expected{});
  // -1 stops when playing, and releases nothing.
  SetVar(1, -1);
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 2, 0, kSourceOperand), 4, V(1)})}), (Expected{"se stop delay 4"}));
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(1, 2, 1), 0, 0}), Line(0, {140, SoundOptions(2, 2, 0, kSourceOperand), 0, V(1)})}),
            (Expected{"cached 2 1"}));
  // Other number sources leave the number at -1: the BGM stops.
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 0, 3), 0, 0}), Line(0, {140, SoundOptions(0, 0, 3, 2 << 24), 0, 3})}),
            (Expected{"bgm stop fade 0", "cached 0 3"}));
}

TEST_F(SoundTest, EveryNumberButMinusTwoGoesToTheSoundManager) {
  // The database is not consulted by the command: the manager reports missing records and plays nothing
  // for them.
  SetVar(1, 1000000);
  SetVar(2, -7);
  EXPECT_EQ(Heard({
                Line(0, {140, SoundOptions(0, 0, 4), 0, 0}),                     // BGM has records 0-3
                Line(0, {140, SoundOptions(0, 1, 2), 0, 0}),                     // BGS has 0-1
                Line(0, {140, SoundOptions(1, 2, 3), 0, 0}),                     // SE has 0-2
            }),
            (Expected{"bgm stop fade 0", "bgs stop fade 0"}));
  EXPECT_FALSE(TakeReports().empty());
  // A release of 65535 and numbers far too large or below -1 reach the manager, which refuses them.
  EXPECT_EQ(Heard({
                Line(0, {140, SoundOptions(1, 2, 1), 0, 0}),
                Line(0, {140, SoundOptions(2, 2, 65535), 0, 0}),                 // released as it is: nothing
                Line(0, {140, SoundOptions(0, 0, 0, kSourceOperand), 0, V(1)}),  // far too large
                Line(0, {140, SoundOptions(0, 2, 0, kSourceOperand), 0, V(2)}),  // below -1: no SE, no stop
                Line(0, {140, SoundOptions(1, 1, 0, kSourceOperand), 0, V(2)}),  // loads nothing
            }),
            (Expected{"bgm stop fade 0", "cached 2 1"}));
  EXPECT_FALSE(TakeReports().empty());
  // A type with no records at all passes its numbers on too.
  SystemDb.types[2].ResizeRecords(0);
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 1, 0), 0, 0})}), (Expected{"bgs stop fade 0"}));
  EXPECT_FALSE(TakeReports().empty());
  // Only a channel or an operation the command does not have does nothing.
  EXPECT_EQ(Heard({Line(0, {140, SoundOptions(0, 3, 1), 0, 0}), Line(0, {140, SoundOptions(3, 0, 1), 0, 0})}),
            Expected{});
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(SoundTest, TheCommandNeverWaits) {
  map.AddProbes(1);
  Run({Line(0, {140, SoundOptions(0, 0, 1), 60, 0}), Probe(0, 0)});
  EXPECT_EQ(map.probeLog.size(), 1u);
}

}  // namespace
}  // namespace interp_test
