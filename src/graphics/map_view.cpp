// The map view: its rebuild, the map drawing of one frame, and its link to the frame driver.
#include "graphics/map_view.h"

#include "graphics/graphic_cache.h"
#include "map/hero_character.h"
#include "map/map_state.h"

MapView::MapView() { Rebuild(); }

void MapView::Rebuild() {
  // Sprites hold only targets that are resolved at each draw, so a follower or event index whose
  // character is gone draws nothing. The follower list is sized from FollowerCount at the time of
  // the rebuild.
  heroSprite = CharacterSprite(SpriteTarget{SpriteTarget::HeroKind, 0});
  followerSprites.resize(static_cast<size_t>(FollowerCount));
  for (size_t i = 0; i < followerSprites.size(); ++i) {
    followerSprites[i] = CharacterSprite(SpriteTarget{SpriteTarget::FollowerKind, static_cast<int32_t>(i)});
  }
  eventSprites.clear();
  eventSprites.reserve(CurrentMap.events.size());
  for (size_t i = 0; i < CurrentMap.events.size(); ++i) {
    eventSprites.emplace_back(SpriteTarget{SpriteTarget::EventKind, static_cast<int32_t>(i)});
  }
  // A new renderer copies the current map's layers, so the tiles match the map only after a
  // rebuild that follows a map change.
  renderer = MapRenderer();
  panorama.InitPanorama();
  fog.InitFog();
}

void MapView::Draw() {
  panorama.DrawPanorama();
  renderer.DrawTiles(0, -1);
  drawOrder.Build();
  // Codes from Next: 0 and above are event indexes, kHero is the hero, -11 down to -19 are
  // followers 0 to 8 (-13 is follower 2), and below -19 is pass-1 tile row -1000 - code (-1005
  // draws row 5). Codes beyond a sprite list are skipped.
  for (;;) {
    const int32_t code = drawOrder.Next(renderer.originY);
    if (code == DrawOrder::kEnd) break;
    if (code >= 0) {
      if (static_cast<size_t>(code) < eventSprites.size()) eventSprites[static_cast<size_t>(code)].Draw();
    } else if (code == DrawOrder::kHero) {
      heroSprite.Draw();
    } else if (code <= DrawOrder::kFirstFollower && code >= -19) {
      const size_t follower = static_cast<size_t>(DrawOrder::kFirstFollower - code);
      if (follower < followerSprites.size()) followerSprites[follower].Draw();
    } else if (code < -19) {
      renderer.DrawTiles(1, DrawOrder::kTileRowBase - code);
    }
  }
  renderer.DrawTiles(2, -1);
  fog.DrawFog();
}
