// Start-up's connection of the global subsystems to the frame driver, and its undoing.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/frame_link.h"
#include "graphics/pictures.h"
#include "interpreter/command_links.h"
#include "map/map_state.h"
#include "shell/subsystem_links.h"
#include "sound/sound_manager.h"

namespace {

// Empty entries (which do nothing) count as stand-ins too.
template <typename F>
bool IsStandIn(const LinkEntry<F>& entry, const LinkEntry<F>& standIn) {
  return static_cast<bool>(entry) == static_cast<bool>(standIn) && entry.target_type() == standIn.target_type();
}

class SubsystemLinksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DisconnectGameSubsystems();
    FrameLink = StandInFrameSubsystems();
    Sounds = SoundManager();
    CurrentMap = MapState();
    Pictures = PictureList();
  }
};

// After connecting, the FrameLink entries act on the real globals. currentMapId reads
// CurrentMap.mapId, so setting it to 7 makes the entry return 7. setCurrentMapId writes the same
// field, and replacePictures empties Pictures.slots.
TEST_F(SubsystemLinksTest, TheEntriesReachTheGlobalSubsystems) {
  ConnectGameSubsystems();
  CurrentMap.mapId = 7;
  EXPECT_EQ(FrameLink.currentMapId(), 7);
  FrameLink.setCurrentMapId(-1);
  EXPECT_EQ(CurrentMap.mapId, -1);
  Pictures.slots.resize(2);
  FrameLink.replacePictures();
  EXPECT_TRUE(Pictures.slots.empty());
}

// Whether each entry that start-up fills is still the stand-in, by name.
std::vector<std::pair<const char*, bool>> StandInEntries() {
  const FrameSubsystems s = StandInFrameSubsystems();
  const FrameSubsystems& f = FrameLink;
  return {{"loadMap", IsStandIn(f.loadMap, s.loadMap)},
          {"updateHero", IsStandIn(f.updateHero, s.updateHero)},
          {"drawPictures", IsStandIn(f.drawPictures, s.drawPictures)},
          {"drawTransition", IsStandIn(f.drawTransition, s.drawTransition)},
          {"setTextEntryColors", IsStandIn(f.setTextEntryColors, s.setTextEntryColors)},
          {"drawTextEntry", IsStandIn(f.drawTextEntry, s.drawTextEntry)},
          {"replaceSaveSlots", IsStandIn(f.replaceSaveSlots, s.replaceSaveSlots)},
          {"applyPendingLoad", IsStandIn(f.applyPendingLoad, s.applyPendingLoad)},
          {"updateStatusDisplay", IsStandIn(f.updateStatusDisplay, s.updateStatusDisplay)}};
}

// The commands of the modules above the interpreter, and the picture source of the game-value command.
std::vector<std::pair<const char*, bool>> InstalledCommands() {
  // A command counts as installed when FindModuleCommand finds a handler for its code; the picture
  // source counts as installed when PicturePropertyLink is non-empty.
  return {{"picture", FindModuleCommand(ToInt(CommandCode::Picture)) != nullptr},
          {"screenColor", FindModuleCommand(ToInt(CommandCode::ScreenColor)) != nullptr},
          {"transitionSettings", FindModuleCommand(ToInt(CommandCode::TransitionSettings)) != nullptr},
          {"download", FindModuleCommand(ToInt(CommandCode::Download)) != nullptr},
          {"scenarioScript", FindModuleCommand(ToInt(CommandCode::ScenarioScript)) != nullptr},
          {"pictureProperty", static_cast<bool>(PicturePropertyLink)}};
}

// Connecting must replace every listed entry and install every listed command, and disconnecting
// must undo all of them.
TEST_F(SubsystemLinksTest, DisconnectingPutsTheStandInsBack) {
  ConnectGameSubsystems();
  for (const auto& [name, standIn] : StandInEntries()) EXPECT_FALSE(standIn) << name;
  for (const auto& [name, installed] : InstalledCommands()) EXPECT_TRUE(installed) << name;
  DisconnectGameSubsystems();
  for (const auto& [name, standIn] : StandInEntries()) EXPECT_TRUE(standIn) << name;
  for (const auto& [name, installed] : InstalledCommands()) EXPECT_FALSE(installed) << name;
}

}  // namespace
