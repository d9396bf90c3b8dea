/*
 * Fills the map and hero entries of FrameLink with lambdas that capture nothing and reach
 * CurrentMap and Hero directly, so the frame driver calls them without holding either object.
 * ConnectMapAndHero sets these fourteen entries and DisconnectMapAndHero resets the same fourteen
 * from StandInFrameSubsystems().
 */
#include "map/map_frame_link.h"

#include "core/frame_link.h"
#include "data/game_settings.h"
#include "map/hero_character.h"
#include "map/map_state.h"

void ConnectMapAndHero() {
  FrameSubsystems& f = FrameLink;
  // The move assignment of MapState retires event and runner lists that a running interpreter
  // still uses, rather than destroying them under it.
  f.replaceMap = [] { CurrentMap = MapState(); };
  f.currentMapId = [] { return CurrentMap.mapId; };
  f.setCurrentMapId = [](int32_t id) { CurrentMap.mapId = id; };
  // Load's result is dropped here; a failed load has already set GameState.RunState to -1 and left
  // the map unchanged.
  f.loadMap = [](int32_t id) { CurrentMap.Load(id); };
  f.playMapSounds = [] { CurrentMap.PlayMapSounds(); };
  f.requestPageRefresh = [] { CurrentMap.refreshPages = 1; };
  f.updateMap = [] { CurrentMap.Update(); };
  f.updateEventCharacters = [] { CurrentMap.UpdateEvents(); };
  f.cameraPosition = [] { return std::array<int32_t, 2>{CurrentMap.cameraX, CurrentMap.cameraY}; };
  f.replaceHero = [] {
    // The hero is default-constructed here, not with BeforeSettings like the global, and then
    // takes the hero graphic from the game settings.
    Hero = HeroCharacter();
    Hero.graphicFile = GameSettings.heroGraphic();
  };
  f.applyHeroMovementSettings = [] { Hero.ApplyMovementSettings(); };
  f.updateHero = [] { Hero.Update(); };
  // Placement first moves the hero and centers the camera, then stops the animation and sets
  // shadowShown to -1.
  f.placeHero = [](int32_t x, int32_t y) {
    Hero.PlaceAndCenterCamera(x, y);
    Hero.StopAnimation();
    Hero.shadowShown = -1;
  };
  f.gatherFollowers = [] { Hero.GatherFollowers(); };
}

void DisconnectMapAndHero() {
  // One set is built, and each of the fourteen entries is copied from it.
  const FrameSubsystems standIns = StandInFrameSubsystems();
  FrameSubsystems& f = FrameLink;
  f.replaceMap = standIns.replaceMap;
  f.currentMapId = standIns.currentMapId;
  f.setCurrentMapId = standIns.setCurrentMapId;
  f.loadMap = standIns.loadMap;
  f.playMapSounds = standIns.playMapSounds;
  f.requestPageRefresh = standIns.requestPageRefresh;
  f.updateMap = standIns.updateMap;
  f.updateEventCharacters = standIns.updateEventCharacters;
  f.cameraPosition = standIns.cameraPosition;
  f.replaceHero = standIns.replaceHero;
  f.applyHeroMovementSettings = standIns.applyHeroMovementSettings;
  f.updateHero = standIns.updateHero;
  f.placeHero = standIns.placeHero;
  f.gatherFollowers = standIns.gatherFollowers;
}
