// The order in which the global objects are built: the game data's records stand before any other global
// object of the program, including the ones of this test file.
#include <gtest/gtest.h>

#include <cstdint>

#include "data/common_event.h"
#include "data/game_settings.h"

namespace {

// Read while this file's globals are built.
const int32_t kCommonEventsAtStart = CommonEvents.Count();
const int kTileSizeCellAtStart = GameSettings.cells.empty() ? -1 : GameSettings.cells[0];

TEST(GlobalObjects, TheGameDataIsBuiltBeforeEveryOtherGlobalObject) {
  EXPECT_EQ(kCommonEventsAtStart, 10);
  EXPECT_EQ(kTileSizeCellAtStart, 32);
}

}  // namespace
