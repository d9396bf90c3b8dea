#pragma once
// What the title/reset loop and the frame driver call in the subsystems that own the map, the hero, the
// windows, the pictures, the screen effects, the sound and the download. Each entry names one operation
// of its owner; the owner's module fills its entries when it is built (or the call site switches to the
// real call), and tests put recording functions in. The sound entries reach the sound manager from the
// start. Until their modules fill them, the other entries are stand-ins that do nothing, except the map
// stand-ins, which keep the current map number so that the first frame of a title start loads the start
// map once.
#include <array>
#include <cstdint>
#include <functional>

struct FrameSubsystems {
  // --- sound (the sound manager Sounds and the MIDI library) ---
  // SoundManager::PlayChannel on Sounds.
  std::function<void(int channel, int number, int fade, int start)> playChannel;
  // Stops a MIDI piece that still plays.
  std::function<void()> stopMidi;
  // Sounds = a freshly constructed SoundManager.
  std::function<void()> replaceSoundManager;
  // SoundManager::Update on Sounds.
  std::function<void()> updateSounds;
  // SoundManager::ReleaseIdleSounds on Sounds.
  std::function<void(int forced)> releaseIdleSounds;

  // --- text ---
  // TextResourceSet::SetupFonts on TextResources.
  std::function<void()> setupFonts;

  // --- the map (CurrentMap) ---
  // CurrentMap = a freshly constructed MapState.
  std::function<void()> replaceMap;
  // The current map number of CurrentMap (-1: no map loaded), read and set.
  std::function<int32_t()> currentMapId;
  std::function<void(int32_t)> setCurrentMapId;
  // MapState::Load (a failure sets RunState to -1).
  std::function<void(int32_t mapId)> loadMap;
  // MapState::PlayMapSounds.
  std::function<void()> playMapSounds;
  // Sets the page-refresh flag of CurrentMap.
  std::function<void()> requestPageRefresh;
  // MapState::Update.
  std::function<void()> updateMap;
  // EventCharacter::Update for every map-event character, in list order.
  std::function<void()> updateEventCharacters;
  // The camera position of CurrentMap in quarter pixels.
  std::function<std::array<int32_t, 2>()> cameraPosition;

  // --- the hero (Hero) ---
  // Hero = a freshly constructed HeroCharacter whose graphic is the game settings' hero graphic.
  std::function<void()> replaceHero;
  // Character::ApplyMovementSettings on Hero.
  std::function<void()> applyHeroMovementSettings;
  // HeroCharacter::Update.
  std::function<void()> updateHero;
  // HeroCharacter::PlaceAndCenterCamera(x, y), Character::StopAnimation and the hero's cached copy of the
  // system-state setting made stale.
  std::function<void(int32_t x, int32_t y)> placeHero;
  // HeroCharacter::GatherFollowers.
  std::function<void()> gatherFollowers;

  // --- pictures (Pictures) and save slots (SaveSlots) ---
  std::function<void()> replacePictures;
  // PictureList::Update.
  std::function<void()> updatePictures;
  // PictureList::DrawPass: 0 the pictures below 100000, 1 the others.
  std::function<void(int pass)> drawPictures;
  std::function<void()> replaceSaveSlots;
  // Replaces the live game by a load that the load command asked for; false when none was pending or it
  // failed. Called once the interpreters of the frame have returned.
  std::function<bool()> applyPendingLoad;

  // --- the scene object's map view and windows, and the graphic cache ---
  std::function<void()> freeAllGraphics;
  // MapView::Rebuild.
  std::function<void()> rebuildMapView;
  // MapRenderer::BuildTilePasses.
  std::function<void()> buildTilePasses;
  // The map renderer's scroll position, in pixels.
  std::function<void(int32_t x, int32_t y)> setMapScroll;
  // MapView::Draw.
  std::function<void()> drawMapView;
  // ChoiceWindow::LoadGraphics and MessageWindow::Reset.
  std::function<void()> loadChoiceGraphics;
  std::function<void()> resetMessageWindow;
  std::function<void()> updateChoiceWindow;
  std::function<void()> updateMessageWindow;
  std::function<void()> drawMessageWindow;
  std::function<void()> drawChoiceWindow;

  // --- screen effects ---
  // GameStateRecord::CountDownTransition and SystemState::UpdateScreenEffects.
  std::function<void()> countDownTransition;
  std::function<void()> updateScreenEffects;
  // SystemState::DrawScreenTone(part, restore).
  std::function<void(int part, int restore)> drawScreenTone;
  // GameStateRecord::DrawCapturedScreen, SystemState::DrawScreenFlash, GameStateRecord::DrawTransition.
  std::function<void()> drawCapturedScreen;
  std::function<void()> drawScreenFlash;
  std::function<void()> drawTransition;

  // --- the keyboard text entry ---
  // The kit's SetTextEntryColors with twelve colours (-1 leaves one unchanged) and DrawTextEntry.
  std::function<void(const std::array<int32_t, 12>& colors)> setTextEntryColors;
  std::function<void(int x, int y, int handle)> drawTextEntry;

  // --- the download job (CurrentDownload) and the status line ---
  std::function<void()> stepDownload;
  // UpdateStatusDisplay(rate).
  std::function<void(float rate)> updateStatusDisplay;
};

extern FrameSubsystems FrameLink;
// A table of stand-ins (see above).
FrameSubsystems StandInFrameSubsystems();
