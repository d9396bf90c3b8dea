#pragma once
// What the title/reset loop and the frame driver call in the subsystems that own the map, the hero, the
// windows, the pictures, the screen effects and the download. Each entry names one operation
// of its owner; the owner's module (or start-up, for the sound manager and the text entry) fills its
// entries, and tests put recording functions in. An empty entry does nothing (and answers zero). The
// stand-ins below keep only the current map number, so that the first frame of a title start loads the
// start map once before the map module is connected.
#include <array>
#include <cstdint>

#include "core/link_entry.h"

struct FrameSubsystems {
  // --- text ---
  // TextResourceSet::SetupFonts on TextResources.
  LinkEntry<void()> setupFonts;

  // --- the map (CurrentMap) ---
  // CurrentMap = a freshly constructed MapState.
  LinkEntry<void()> replaceMap;
  // The current map number of CurrentMap (-1: no map loaded), read and set.
  LinkEntry<int32_t()> currentMapId;
  LinkEntry<void(int32_t)> setCurrentMapId;
  // MapState::Load (a failure sets RunState to -1).
  LinkEntry<void(int32_t mapId)> loadMap;
  // MapState::PlayMapSounds.
  LinkEntry<void()> playMapSounds;
  // Sets the page-refresh flag of CurrentMap.
  LinkEntry<void()> requestPageRefresh;
  // MapState::Update.
  LinkEntry<void()> updateMap;
  // EventCharacter::Update for every map-event character, in list order.
  LinkEntry<void()> updateEventCharacters;
  // The camera position of CurrentMap in quarter pixels.
  LinkEntry<std::array<int32_t, 2>()> cameraPosition;

  // --- the hero (Hero) ---
  // Hero = a freshly constructed HeroCharacter whose graphic is the game settings' hero graphic.
  LinkEntry<void()> replaceHero;
  // Character::ApplyMovementSettings on Hero.
  LinkEntry<void()> applyHeroMovementSettings;
  // HeroCharacter::Update.
  LinkEntry<void()> updateHero;
  // HeroCharacter::PlaceAndCenterCamera(x, y), Character::StopAnimation and the hero's cached copy of the
  // system-state setting made stale.
  LinkEntry<void(int32_t x, int32_t y)> placeHero;
  // HeroCharacter::GatherFollowers.
  LinkEntry<void()> gatherFollowers;

  // --- pictures (Pictures) and save slots (SaveSlots) ---
  LinkEntry<void()> replacePictures;
  // PictureList::Update.
  LinkEntry<void()> updatePictures;
  // PictureList::DrawPass: 0 the pictures below 100000, 1 the others.
  LinkEntry<void(int pass)> drawPictures;
  LinkEntry<void()> replaceSaveSlots;
  // Replaces the live game by a load that the load command asked for; false when none was pending or it
  // failed. Called once the interpreters of the frame have returned.
  LinkEntry<bool()> applyPendingLoad;

  // --- the scene object's map view and windows, and the graphic cache ---
  LinkEntry<void()> freeAllGraphics;
  // MapView::Rebuild.
  LinkEntry<void()> rebuildMapView;
  // MapRenderer::BuildTilePasses.
  LinkEntry<void()> buildTilePasses;
  // The map renderer's scroll position, in pixels.
  LinkEntry<void(int32_t x, int32_t y)> setMapScroll;
  // MapView::Draw.
  LinkEntry<void()> drawMapView;
  // ChoiceWindow::LoadGraphics and MessageWindow::Reset.
  LinkEntry<void()> loadChoiceGraphics;
  LinkEntry<void()> resetMessageWindow;
  LinkEntry<void()> updateChoiceWindow;
  LinkEntry<void()> updateMessageWindow;
  LinkEntry<void()> drawMessageWindow;
  LinkEntry<void()> drawChoiceWindow;

  // --- screen effects ---
  // GameStateRecord::CountDownTransition and SystemState::UpdateScreenEffects.
  LinkEntry<void()> countDownTransition;
  LinkEntry<void()> updateScreenEffects;
  // SystemState::DrawScreenTone(part, restore).
  LinkEntry<void(int part, int restore)> drawScreenTone;
  // GameStateRecord::DrawCapturedScreen, SystemState::DrawScreenFlash, GameStateRecord::DrawTransition.
  LinkEntry<void()> drawCapturedScreen;
  LinkEntry<void()> drawScreenFlash;
  LinkEntry<void()> drawTransition;

  // --- the keyboard text entry ---
  // The kit's SetTextEntryColors with twelve colours (-1 leaves one unchanged) and DrawTextEntry.
  LinkEntry<void(const std::array<int32_t, 12>& colors)> setTextEntryColors;
  LinkEntry<void(int x, int y, int handle)> drawTextEntry;

  // --- the download job (CurrentDownload) and the status line ---
  LinkEntry<void()> stepDownload;
  // UpdateStatusDisplay(rate).
  LinkEntry<void(float rate)> updateStatusDisplay;
};

extern FrameSubsystems FrameLink;
// The table with only the map stand-ins filled (see above).
FrameSubsystems StandInFrameSubsystems();
