#pragma once
// What the title/reset loop and the frame driver call in the other subsystems: the map and the hero, the
// pictures, the save slots, the scene object's map view and windows, the screen effects, the text entry,
// the download and the status line. The shell could call them directly; it goes through this table so
// that the tests of the frame driver and the title/reset loop can record the order of the calls, which is
// the order a frame and a title start must keep. The wiring (shell/wiring.cpp) fills every entry.
#include <array>
#include <cstdint>
#include <tuple>

#include "core/link_entry.h"

struct FrameSubsystems {
  // --- text ---
  // TextResourceSet::SetupFonts on TextResources.
  LinkEntry<void()> setupFonts{"FrameLink.setupFonts"};

  // --- the map (CurrentMap) ---
  // CurrentMap = a freshly constructed MapState.
  LinkEntry<void()> replaceMap{"FrameLink.replaceMap"};
  // The current map number of CurrentMap (-1: no map loaded), read and set.
  LinkEntry<int32_t()> currentMapId{"FrameLink.currentMapId"};
  LinkEntry<void(int32_t)> setCurrentMapId{"FrameLink.setCurrentMapId"};
  // MapState::Load (a failure sets RunState to -1).
  LinkEntry<void(int32_t mapId)> loadMap{"FrameLink.loadMap"};
  // MapState::PlayMapSounds.
  LinkEntry<void()> playMapSounds{"FrameLink.playMapSounds"};
  // Sets the page-refresh flag of CurrentMap.
  LinkEntry<void()> requestPageRefresh{"FrameLink.requestPageRefresh"};
  // MapState::Update.
  LinkEntry<void()> updateMap{"FrameLink.updateMap"};
  // EventCharacter::Update for every map-event character, in list order.
  LinkEntry<void()> updateEventCharacters{"FrameLink.updateEventCharacters"};
  // The camera position of CurrentMap in quarter pixels.
  LinkEntry<std::array<int32_t, 2>()> cameraPosition{"FrameLink.cameraPosition"};

  // --- the hero (Hero) ---
  // Hero = a freshly constructed HeroCharacter whose graphic is the game settings' hero graphic.
  LinkEntry<void()> replaceHero{"FrameLink.replaceHero"};
  // Character::ApplyMovementSettings on Hero.
  LinkEntry<void()> applyHeroMovementSettings{"FrameLink.applyHeroMovementSettings"};
  // HeroCharacter::Update.
  LinkEntry<void()> updateHero{"FrameLink.updateHero"};
  // HeroCharacter::PlaceAndCenterCamera(x, y), Character::StopAnimation and the hero's cached copy of the
  // system-state setting made stale.
  LinkEntry<void(int32_t x, int32_t y)> placeHero{"FrameLink.placeHero"};
  // HeroCharacter::GatherFollowers.
  LinkEntry<void()> gatherFollowers{"FrameLink.gatherFollowers"};

  // --- pictures (Pictures) and save slots (SaveSlots) ---
  LinkEntry<void()> replacePictures{"FrameLink.replacePictures"};
  // PictureList::Update.
  LinkEntry<void()> updatePictures{"FrameLink.updatePictures"};
  // PictureList::DrawPass: 0 the pictures below 100000, 1 the others.
  LinkEntry<void(int pass)> drawPictures{"FrameLink.drawPictures"};
  LinkEntry<void()> replaceSaveSlots{"FrameLink.replaceSaveSlots"};
  // Replaces the live game by a load that the load command asked for; false when none was pending or it
  // failed. Called once the interpreters of the frame have returned.
  LinkEntry<bool()> applyPendingLoad{"FrameLink.applyPendingLoad"};

  // --- the scene object's map view and windows, and the graphic cache ---
  LinkEntry<void()> freeAllGraphics{"FrameLink.freeAllGraphics"};
  // MapView::Rebuild.
  LinkEntry<void()> rebuildMapView{"FrameLink.rebuildMapView"};
  // MapRenderer::BuildTilePasses.
  LinkEntry<void()> buildTilePasses{"FrameLink.buildTilePasses"};
  // The map renderer's scroll position, in pixels.
  LinkEntry<void(int32_t x, int32_t y)> setMapScroll{"FrameLink.setMapScroll"};
  // MapView::Draw.
  LinkEntry<void()> drawMapView{"FrameLink.drawMapView"};
  // ChoiceWindow::LoadGraphics and MessageWindow::Reset.
  LinkEntry<void()> loadChoiceGraphics{"FrameLink.loadChoiceGraphics"};
  LinkEntry<void()> resetMessageWindow{"FrameLink.resetMessageWindow"};
  LinkEntry<void()> updateChoiceWindow{"FrameLink.updateChoiceWindow"};
  LinkEntry<void()> updateMessageWindow{"FrameLink.updateMessageWindow"};
  LinkEntry<void()> drawMessageWindow{"FrameLink.drawMessageWindow"};
  LinkEntry<void()> drawChoiceWindow{"FrameLink.drawChoiceWindow"};

  // --- screen effects ---
  // GameStateRecord::CountDownTransition and SystemState::UpdateScreenEffects.
  LinkEntry<void()> countDownTransition{"FrameLink.countDownTransition"};
  LinkEntry<void()> updateScreenEffects{"FrameLink.updateScreenEffects"};
  // SystemState::DrawScreenTone(part, restore).
  LinkEntry<void(int part, int restore)> drawScreenTone{"FrameLink.drawScreenTone"};
  // GameStateRecord::DrawCapturedScreen, SystemState::DrawScreenFlash, GameStateRecord::DrawTransition.
  LinkEntry<void()> drawCapturedScreen{"FrameLink.drawCapturedScreen"};
  LinkEntry<void()> drawScreenFlash{"FrameLink.drawScreenFlash"};
  LinkEntry<void()> drawTransition{"FrameLink.drawTransition"};

  // --- the keyboard text entry ---
  // The kit's SetTextEntryColors with twelve colours (-1 leaves one unchanged) and DrawTextEntry.
  LinkEntry<void(const std::array<int32_t, 12>& colors)> setTextEntryColors{"FrameLink.setTextEntryColors"};
  LinkEntry<void(int x, int y, int handle)> drawTextEntry{"FrameLink.drawTextEntry"};

  // --- the download job (CurrentDownload) and the status line ---
  LinkEntry<void()> stepDownload{"FrameLink.stepDownload"};
  // UpdateStatusDisplay(rate).
  LinkEntry<void(float rate)> updateStatusDisplay{"FrameLink.updateStatusDisplay"};
};

// Every entry, for the wiring and its test.
inline auto LinkEntries(FrameSubsystems& f) {
  return std::tie(f.setupFonts, f.replaceMap, f.currentMapId, f.setCurrentMapId, f.loadMap, f.playMapSounds,
                  f.requestPageRefresh, f.updateMap, f.updateEventCharacters, f.cameraPosition, f.replaceHero,
                  f.applyHeroMovementSettings, f.updateHero, f.placeHero, f.gatherFollowers, f.replacePictures,
                  f.updatePictures, f.drawPictures, f.replaceSaveSlots, f.applyPendingLoad, f.freeAllGraphics,
                  f.rebuildMapView, f.buildTilePasses, f.setMapScroll, f.drawMapView, f.loadChoiceGraphics,
                  f.resetMessageWindow, f.updateChoiceWindow, f.updateMessageWindow, f.drawMessageWindow,
                  f.drawChoiceWindow, f.countDownTransition, f.updateScreenEffects, f.drawScreenTone,
                  f.drawCapturedScreen, f.drawScreenFlash, f.drawTransition, f.setTextEntryColors, f.drawTextEntry,
                  f.stepDownload, f.updateStatusDisplay);
}
static_assert(ListsEveryLinkEntry<FrameSubsystems>());

extern FrameSubsystems FrameLink;
