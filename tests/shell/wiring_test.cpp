// The start-up wiring: every entry of every link table and every module command filled, from the tables'
// own lists; what a few entries reach; tables emptied again; an empty entry is a fault; and the scene
// object's restore after a device loss.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/current_music.h"
#include "core/globals.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_test_support.h"
#include "graphics/pictures.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "map/map_state.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"
#include "support/fresh_game_state.h"

namespace {

// Each test gets its own scene object to hand to the wiring. TearDown undoes the wiring and resets
// the map and picture globals, so the next test starts with every entry empty.
class WiringTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs even when a test fails before its own disconnect; otherwise the next test's check that
    // nothing is set before the wiring would fail.
    DisconnectGameSubsystems();
    CurrentMap = MapState();
    Pictures = PictureList();
  }
  SceneObject scene;
};

// Every entry's name, table by table, and whether it is set.
std::vector<std::pair<std::string, bool>> Entries() {
  std::vector<std::pair<std::string, bool>> entries;
  // Walks every table's entries in order, so the list serves both to count the entries and to
  // catch a name used twice.
  ForEachLinkTable([&entries](auto& table) {
    ForEachLinkEntry(table, [&entries](const auto& entry) { entries.emplace_back(entry.name(), bool(entry)); });
  });
  return entries;
}

TEST_F(WiringTest, AfterTheWiringEveryEntryAndEveryModuleCommandIsSet) {
  const std::vector<std::pair<std::string, bool>> before = Entries();
  // Guards against an empty or shrunken table list, which would let the loops below pass with
  // nothing checked.
  ASSERT_GT(before.size(), 60u);
  for (const auto& [name, set] : before) EXPECT_FALSE(set) << name << " is set before the wiring";
  for (CommandCode code : ModuleCommandCodes()) EXPECT_EQ(InstalledModuleCommand(code), nullptr) << ToInt(code);

  ConnectGameSubsystems(scene);
  std::set<std::string> names;
  for (const auto& [name, set] : Entries()) {
    EXPECT_TRUE(set) << name << " is not connected";
    // insert returns false in second when the name is already in the set, so two entries sharing a
    // name are reported.
    EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
  }
  for (CommandCode code : ModuleCommandCodes()) EXPECT_NE(InstalledModuleCommand(code), nullptr) << ToInt(code);

  DisconnectGameSubsystems();
  for (const auto& [name, set] : Entries()) EXPECT_FALSE(set) << name << " is still set after disconnecting";
  for (CommandCode code : ModuleCommandCodes()) EXPECT_EQ(InstalledModuleCommand(code), nullptr) << ToInt(code);
}

TEST_F(WiringTest, TheEntriesReachTheGlobalSubsystems) {
  testsupport::FreshGameState game;
  ConnectGameSubsystems(scene);
  // The links read the globals at call time: a map id written after connecting shows through both
  // links, and a write through FrameLink lands in CurrentMap.
  CurrentMap.mapId = 7;
  EXPECT_EQ(FrameLink.currentMapId(), 7);
  EXPECT_EQ(MapLink.currentMapId(), 7);
  FrameLink.setCurrentMapId(-1);
  EXPECT_EQ(CurrentMap.mapId, -1);
  // Two slots are put in place so that replacePictures visibly empties the list.
  Pictures.slots.resize(2);
  FrameLink.replacePictures();
  EXPECT_TRUE(Pictures.slots.empty());
  MainInterpreter.confirmKeyCode = 130;
  EXPECT_EQ(InputLink.keyBindings().confirmKeyCode, 130);
  EXPECT_EQ(ModuleValueLink.downloadValue(DownloadState), -1);  // idle
}

void RunUnconnectedPictureCommand() {
  testsupport::FreshGameState game;
  // With MapLink given only the no-map queries, the Picture command reaches an unconnected module
  // command, whose fault message names its code.
  MapLink = NoMapQueries();
  EventCommand picture;
  picture.operands = {ToInt(CommandCode::Picture), 1};
  EventInterpreter interpreter;
  interpreter.Start(std::vector<EventCommand>{picture}, 1, -1);
  interpreter.Run();
}

TEST_F(WiringTest, AnEmptyEntryOrModuleCommandIsAFaultThatNamesIt) {
#if !TARV_STRICT_LINKS
  GTEST_SKIP() << "an empty entry aborts only in the debug, sanitizer and fuzz builds; this build names it "
                  "once and goes on";
#endif
  // Each call on an unconnected entry must die with a message naming its table and entry.
  EXPECT_DEATH(FrameLink.updateMap(), "FrameLink.updateMap");
  EXPECT_DEATH(MapLink.eventCount(), "MapLink.eventCount");
  EXPECT_DEATH(InputLink.keyBindings(), "InputLink.keyBindings");
  EXPECT_DEATH(RunUnconnectedPictureCommand(), "command 150");
}

// --- the scene object's restore after a device loss ---

class SceneRestoreTest : public picture_test::PictureFixture {};

TEST_F(SceneRestoreTest, TheRestoreMakesTheWindowsTheCachedGraphicsAndThePicturesAgain) {
  WriteSolid("A.png", 16, 16, 0x204080);
  WriteSolid("SystemFile/Window.png", 24, 24, 0x2040C0);
  SetWindowGraphics("", 1, "SystemFile\\Window.png", "", 1);
  SceneObject scene;
  scene.Init();
  ASSERT_TRUE(LoadGraphic("A.png", 1, 1, 0));
  const int cached = GraphicPart(0, 0);
  Pictures.Show(1, "A.png", picture_test::At(0, 0), false);
  const int picture = Pictures.Find(1)->image;
  // The window parts are copied before the restore, since the restore replaces them and the copy
  // is the only way to compare.
  const std::vector<int> windowParts = scene.choiceWindow->windowParts;
  ASSERT_FALSE(windowParts.empty());

  // After the restore, the cached graphic, the picture's image and the window parts must each
  // differ from their earlier handles.
  scene.RestoreGraphics();

  EXPECT_NE(GraphicPart(0, 0), cached);
  EXPECT_NE(Pictures.Find(1)->image, picture);
  EXPECT_NE(scene.choiceWindow->windowParts, windowParts);
  // Releases the scene and the cache so that no graphics outlive the test.
  scene.Destroy();
  FreeAllGraphics();
}

}  // namespace
