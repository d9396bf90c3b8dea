// The game state record: its initial values and its two screen buffers.
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/globals.h"
#include "platform/draw.h"
#include "platform/window.h"

namespace {

// Both constructors must leave every field listed here at the same value; only the two screen
// handles differ between them.
void ExpectInitialValues(const GameStateRecord& g) {
  EXPECT_EQ(g.RunState, 0);
  EXPECT_EQ(g.messageText, "");
  EXPECT_EQ(g.messageName, "");
  EXPECT_EQ(g.transitionGraphicPath, "");
  EXPECT_EQ(g.choiceText, "");
  EXPECT_EQ(g.messageRequest, -1);
  EXPECT_EQ(g.choiceCount, 0);
  EXPECT_EQ(g.choiceCancelCase, 0);
  EXPECT_EQ(g.choiceFlags, 0);
  EXPECT_EQ(g.choiceIndent, -1);
  EXPECT_EQ(g.reservedCommonEvent, 0);
  EXPECT_EQ(g.windowOpen, 0);
  EXPECT_EQ(g.transferRequested, 0);
  EXPECT_EQ(g.transitionRunning, 0);
  EXPECT_EQ(g.transferMapId, 0);
  EXPECT_EQ(g.transferX, 0);
  EXPECT_EQ(g.transferY, 0);
  EXPECT_EQ(g.messageWaiter, nullptr);
  EXPECT_EQ(g.choiceWaiter, nullptr);
  EXPECT_EQ(g.messageHasChoices, 0);
  EXPECT_EQ(g.choicesFollowMessage, 0);
  EXPECT_EQ(g.noDraw, 0);
  EXPECT_EQ(g.transitionWait, 0);
  EXPECT_EQ(g.plainFade, 1);
  EXPECT_EQ(g.transitionRemaining, 20);
  EXPECT_EQ(g.transitionTotal, 20);
  EXPECT_EQ(g.reloadGraphics, 0);
  EXPECT_EQ(g.messageShown, 0);
  EXPECT_EQ(g.messageAnswered, 0);
  EXPECT_EQ(g.closeMessageRequested, 0);
  EXPECT_EQ(g.statusMode, 0);
  EXPECT_EQ(g.choiceResult, -1);
  EXPECT_EQ(g.scrollWait, 0);
  EXPECT_EQ(g.closeChoicesRequested, 0);
  EXPECT_EQ(g.commandsThisFrame, 0);
  EXPECT_EQ(g.tilePassesDirty, 0);
  for (int32_t t : g.frameTimes) EXPECT_EQ(t, 0);
  // Both forms fill osVersion at construction: a size of 148 and a platform id of at least 2.
  EXPECT_EQ(g.osVersion.size, 148);
  EXPECT_GE(g.osVersion.platformId, 2);
}

// The BeforeKitStart tag builds the record without making images, so both handles stay -1 and
// DeleteScreenBuffers has nothing to remove.
TEST(GameStateRecord, BuiltBeforeTheKitHasNoScreenBuffers) {
  GameStateRecord g{GameStateRecord::BeforeKitStart{}};
  ExpectInitialValues(g);
  EXPECT_EQ(g.transitionScreen, -1);
  EXPECT_EQ(g.stillScreen, -1);
  g.DeleteScreenBuffers();  // does nothing
}

TEST(GameStateRecord, ScreenBuffersCoverTheScreenAtEitherTileSize) {
  // The default constructor makes images, so the kit is started first and shut down at the end.
  ASSERT_EQ(InitializeKit(), 0);
  struct Case {
    int tile, scale;
  };
  // Tile 32 at scale 1 and tile 16 at scale 2 both yield 640 x 480 buffers.
  for (Case c : {Case{32, 1}, Case{16, 2}}) {
    TileSize = c.tile;
    DrawScale = c.scale;
    GameStateRecord g;
    ExpectInitialValues(g);
    ASSERT_GT(g.transitionScreen, 0);
    ASSERT_GT(g.stillScreen, 0);
    EXPECT_NE(g.transitionScreen, g.stillScreen);
    EXPECT_LT(g.transitionScreen, g.stillScreen);  // the transition screen is made first
    for (int image : {g.transitionScreen, g.stillScreen}) {
      int w = 0, h = 0;
      ASSERT_EQ(GetImageSize(image, &w, &h), 0);
      EXPECT_EQ(w, 640);
      EXPECT_EQ(h, 480);
    }
    // Assignment copies the handles; the buffers are not duplicated.
    GameStateRecord copy{GameStateRecord::BeforeKitStart{}};
    copy = g;
    EXPECT_EQ(copy.transitionScreen, g.transitionScreen);
    EXPECT_EQ(copy.stillScreen, g.stillScreen);
    // Made again: the old buffers are gone.
    const int oldTransition = g.transitionScreen;
    // Recreating deletes the old images: GetImageSize returns -1 for the deleted handle and 0 for
    // the new one.
    g.RecreateScreenBuffers();
    int w = 0, h = 0;
    EXPECT_EQ(GetImageSize(oldTransition, &w, &h), -1);
    EXPECT_EQ(GetImageSize(g.transitionScreen, &w, &h), 0);
    g.DeleteScreenBuffers();
    EXPECT_EQ(GetImageSize(g.stillScreen, &w, &h), -1);
  }
  // Resets the globals this test changed, since the loop left them at 16 and 2.
  TileSize = 32;
  DrawScale = 1;
  ShutDownKit();
}

}  // namespace
