// The debug overlay and the first page of the variable viewer in a test play, over a small system
// database with named variables, strings and system values, compared with golden screenshots.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/function_keys.h"
#include "sound/sound_manager.h"
#include "support/fresh_game_state.h"
#include "support/golden.h"
#include "writers/database_writer.h"

namespace {

// Names each record of a type.
void NameType(Database& db, int type, const std::vector<std::string>& names) {
  SetDbRows(db.types[static_cast<size_t>(type)], std::vector<DbRow>(names.size()));
  db.definitions[static_cast<size_t>(type)].dataNames = names;
}

class DebugScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    SetDrawTarget(kBackScreen);
    // The kit's default font type outlives a restart of the kit. Both screens start from the type the
    // overlay draws with, as the goldens show them, so that each case draws the same alone as after the other.
    SetDefaultFontType(3);
    function_keys_testing::Reset();
    TestPlayFlag = 1;
    game.emplace();
    SystemDb = Database();
    SystemDb.types.resize(20);
    SystemDb.definitions.resize(20);
    NameType(SystemDb, 14, {"HP", "\x8B\xE0\x89\xDD", "Steps"});   // 金貨
    NameType(SystemDb, 15, {"Spare"});
    NameType(SystemDb, 4, {"Name", "\x8F\xCC\x8D\x86"});          // 称号
    NameType(SystemDb, 6, {"Sys0", "Sys1"});
    NameType(SystemDb, 5, {"Folder"});
    NameType(SystemDb, 1, {"", "", "Title"});
    SystemDb.types[1].Record(2).strings[0] = "BGM\\Field.ogg";
    Variables.SetInt(2000000, 120);
    Variables.SetInt(2000001, -35);
    Variables.SetInt(2100000, 7);
    Variables.SetString(3000000, "\x83\x41\x83\x8B\x83\x74\x83\x40");  // アルファ
    MainInterpreter.interpreter.eventId = 3;
    MainInterpreter.interpreter.commonEventId = -1;
    // A frame of stripes for the screens to cover.
    SetBlendMode(0, 255);
    for (int i = 0; i < 16; ++i) DrawRectangle(i * 40, 0, i * 40 + 40, 480, MakeColor(40 + i * 10, 120, 200 - i * 10), true);
  }
  void TearDown() override {
    PictureFileNames.clear();
    GraphicIndexByName.Clear();
    Pictures = PictureList();
    Sounds = SoundManager();
    SystemDb = Database();
    game.reset();
    TestPlayFlag = 0;
    function_keys_testing::Reset();
    SetDefaultFontType(0);  // the type a fresh process starts with
    ShutDownKit();
  }

  std::optional<testsupport::FreshGameState> game;
};

TEST_F(DebugScreensTest, OverlayWhileF8IsHeld) {
  PictureFileNames = {"Picture\\Sun.png", "Picture\\Cloud.png"};
  GraphicIndexByName.Set("CharaChip\\Hero.png", 0);
  GraphicIndexByName.Set("MapTile\\Village.png", 1);
  Sounds.handleCache[0][2] = 1;
  Pictures.slots.resize(10);
  for (size_t i = 0; i < Pictures.slots.size(); ++i) Pictures.slots[i].number = static_cast<int32_t>(i * 7 + 1);
  Input.f8Held = 1;
  UpdateStatusDisplay(1.0f);
  testsupport::ExpectBackBufferMatchesGolden("debug_overlay", 48, 200);
}

TEST_F(DebugScreensTest, FirstPageOfTheVariableViewer) {
  ShowVariableViewer(1);
  testsupport::ExpectBackBufferMatchesGolden("variable_viewer", 48, 200);
}

}  // namespace
