// The draw order: sprites sorted into bands of 8 screen rows, in three lists, with the row-by-row tile
// pass interleaved into the middle list.
#include <algorithm>

#include "common/checked_math.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "graphics/map_view.h"
#include "map/hero_character.h"
#include "map/map_state.h"

void DrawOrder::Enter(int32_t listIndex, int32_t band, int32_t code) {
  // Bands are stored one slot up, so band -1, which Build accepts for events, lands in slot 0;
  // bands past the last slot are dropped.
  const size_t r = static_cast<size_t>(band) + 1;
  std::vector<std::vector<int32_t>>& rows = bands[static_cast<size_t>(listIndex)];
  if (r >= rows.size()) return;
  rows[r].push_back(code);
  counts[static_cast<size_t>(listIndex)][r] += 1;
}

void DrawOrder::Build() {
  const MapState& map = CurrentMap;
  const int32_t t = TileSize;
  const int32_t h = map.Height();
  bandsPerTile = GameSettings.tileSize() / 8;
  // For example, a 16-pixel tile gives 2 bands per tile, and a 15-row map gets 4 extra bands, 34
  // in all.
  bandCount = SaturateToInt(int64_t{h} * bandsPerTile + (h == 15 ? 2 * (t / 8) : 0));
  if (bandCount < 0) bandCount = 0;
  for (size_t l = 0; l < 3; ++l) {
    // The rows keep their storage from frame to frame.
    bands[l].resize(static_cast<size_t>(bandCount) + 1);
    for (std::vector<int32_t>& r : bands[l]) r.clear();
    counts[l].assign(static_cast<size_t>(bandCount) + 1, 0);
  }
  row = 0;
  item = 0;
  list = 0;
  if (bandCount == 0) return;

  // Events outside bands -1..17 tiles are skipped. Always-on-top events go to list 2, pass-through
  // events to list 0, and the rest to list 1. The hero and followers are clamped to band 0 or more
  // and always use list 1.
  const int32_t limit = 17 * bandsPerTile;
  auto bandOf = [this](const Character& c) { return CheckedMod(c.ScreenBaseY(true) / 8, bandCount); };
  for (size_t i = 0; i < map.events.size(); ++i) {
    const EventCharacter& e = map.events[i];
    const int32_t b = bandOf(e);
    if (b < -1 || b > limit) continue;
    const int32_t l = e.alwaysOnTop ? 2 : e.passThrough ? 0 : 1;
    Enter(l, b, static_cast<int32_t>(i));
  }
  Enter(1, std::max(bandOf(Hero), 0), kHero);
  for (size_t i = 0; i < Hero.followers.size() && i < static_cast<size_t>(FollowerCount); ++i) {
    const int32_t b = std::max(bandOf(Hero.followers[i]), 0);
    if (b > limit) continue;
    // Follower codes count down from kFirstFollower, so they never collide with event indices.
    Enter(1, b, kFirstFollower - static_cast<int32_t>(i));
  }
}

// Returns one code per call and keeps row, item and list between calls, so Build must reset them
// before the first call. It walks list 0, then 1, then 2, over rows 0..last; for example, tile 16
// gives last = 34.
int32_t DrawOrder::Next(int32_t viewTop) {
  const int32_t t = TileSize;
  if (t <= 0 || bandsPerTile <= 0) return kEnd;
  const int32_t last = std::min(bandCount, t * 34 / 16);
  for (;;) {
    if (row > last) {
      if (list >= 2) return kEnd;
      list += 1;
      row = 0;
      item = 0;
    }
    const std::vector<int32_t>& rowCounts = counts[static_cast<size_t>(list)];
    if (static_cast<size_t>(row) < rowCounts.size() && item < rowCounts[static_cast<size_t>(row)]) {
      return bands[static_cast<size_t>(list)][static_cast<size_t>(row)][static_cast<size_t>(item++)];
    }
    row += 1;
    item = 0;
    // The phase of the tile rows against the bands: which band starts a tile row (l) and how far below
    // the view top the row's tiles begin (h).
    int32_t h = 0, l = 0;
    // For example, tile 16 and viewTop 20 give o = 4, so h = 12 and l = 1.
    if (viewTop >= 0) {
      const int32_t o = viewTop % t;
      if (o > t / 2) {
        h = t - o;
        l = 0;
        if (t == 32 && o > 3 * t / 4) {
          h += t;
          l = 2;
        }
      } else if (o > 0) {
        h = t - o;
        l = 1;
      } else if (t == 32) {
        h = t;
        l = 2;
      } else {
        h = 0;
        l = 0;
      }
    } else {
      // A negative view top uses the remainder of its magnitude.
      const int32_t o = SaturateToInt(-int64_t{viewTop}) % t;
      if (o >= t / 2) {
        h = o;
        l = 1;
      } else if (t == 32) {
        h = o + t;
        l = o >= t / 4 ? 3 : 2;
      } else {
        h = o;
        l = 0;
      }
    }
    // After moving to a new row, list 1 returns that band's tile-row code before its sprites. With
    // the example above and bandsPerTile 2, row 3 gives tile row 1 + 2 - 2 = 1.
    if (list == 1 && row % bandsPerTile == l) {
      const int64_t tileRow = int64_t{row} / bandsPerTile + (int64_t{viewTop} + h) / t - 2;
      return SaturateToInt(int64_t{kTileRowBase} - tileRow);
    }
  }
}
