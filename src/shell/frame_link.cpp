#include "shell/frame_link.h"

#include "sound/sound_backend.h"
#include "sound/sound_manager.h"

namespace {

// The stand-in map: only its number, so that the first frame after a title start "loads" it once.
int32_t standInMapId = -1;

}  // namespace

FrameSubsystems StandInFrameSubsystems() {
  FrameSubsystems f;
  f.playChannel = [](int channel, int number, int fade, int start) { Sounds.PlayChannel(channel, number, fade, start); };
  f.stopMidi = [] { CurrentSoundBackend().MidiStop(); };
  f.replaceSoundManager = [] { Sounds = SoundManager(); };
  f.updateSounds = [] { Sounds.Update(); };
  f.releaseIdleSounds = [](int forced) { Sounds.ReleaseIdleSounds(forced != 0); };
  f.setupFonts = [] {};
  f.replaceMap = [] { standInMapId = -1; };
  f.currentMapId = [] { return standInMapId; };
  f.setCurrentMapId = [](int32_t id) { standInMapId = id; };
  f.loadMap = [](int32_t id) { standInMapId = id; };
  f.playMapSounds = [] {};
  f.requestPageRefresh = [] {};
  f.updateMap = [] {};
  f.updateEventCharacters = [] {};
  f.cameraPosition = [] { return std::array<int32_t, 2>{0, 0}; };
  f.replaceHero = [] {};
  f.applyHeroMovementSettings = [] {};
  f.updateHero = [] {};
  f.placeHero = [](int32_t, int32_t) {};
  f.gatherFollowers = [] {};
  f.replacePictures = [] {};
  f.updatePictures = [] {};
  f.drawPictures = [](int) {};
  f.replaceSaveSlots = [] {};
  f.applyPendingLoad = [] { return false; };
  f.freeAllGraphics = [] {};
  f.rebuildMapView = [] {};
  f.buildTilePasses = [] {};
  f.setMapScroll = [](int32_t, int32_t) {};
  f.drawMapView = [] {};
  f.loadChoiceGraphics = [] {};
  f.resetMessageWindow = [] {};
  f.updateChoiceWindow = [] {};
  f.updateMessageWindow = [] {};
  f.drawMessageWindow = [] {};
  f.drawChoiceWindow = [] {};
  f.countDownTransition = [] {};
  f.updateScreenEffects = [] {};
  f.drawScreenTone = [](int, int) {};
  f.drawCapturedScreen = [] {};
  f.drawScreenFlash = [] {};
  f.drawTransition = [] {};
  f.setTextEntryColors = [](const std::array<int32_t, 12>&) {};
  f.drawTextEntry = [](int, int, int) {};
  f.stepDownload = [] {};
  f.updateStatusDisplay = [](float) {};
  return f;
}

FrameSubsystems FrameLink = StandInFrameSubsystems();
