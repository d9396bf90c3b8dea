/*
 * Makes and deletes GameStateRecord's two full-screen image buffers through the platform image
 * calls, sized from TileSize and DrawScale.
 */
#include "core/game_state.h"

#include "core/globals.h"
#include "platform/draw.h"

// Reads the OS version and makes the buffers, so it needs the kit running; the BeforeKitStart form
// does neither.
GameStateRecord::GameStateRecord() : osVersion(GetOsVersion()) { MakeScreenBuffers(); }

GameStateRecord::GameStateRecord(BeforeKitStart) {}

void GameStateRecord::MakeScreenBuffers() {
  // For 32-pixel games this is 20 x 32 x 1 = 640 by 480; for 16-pixel games, 20 x 16 x 2 also
  // gives 640 by 480.
  const int width = 20 * TileSize * DrawScale;
  const int height = 15 * TileSize * DrawScale;
  transitionScreen = CreateEmptyImage(width, height, 0);
  stillScreen = CreateEmptyImage(width, height, 0);
}

void GameStateRecord::DeleteScreenBuffers() {
  DeleteImage(transitionScreen);
  DeleteImage(stillScreen);
}

void GameStateRecord::DeleteImages() {
  DeleteScreenBuffers();
  DeleteImage(blendImage);
  // Set to -1 so that the record no longer names the deleted graphic.
  blendImage = -1;
}

void GameStateRecord::RecreateScreenBuffers() {
  DeleteScreenBuffers();
  MakeScreenBuffers();
}
