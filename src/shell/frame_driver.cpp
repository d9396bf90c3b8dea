#include "shell/frame_driver.h"

#include <algorithm>

#include "common/checked_math.h"
#include "shell/frame_link.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "scenario/scenario_module.h"
#include "shell/scene_object.h"
#include "sound/sound_manager.h"

namespace {

constexpr int32_t kTextEntryColorType = 12;
constexpr int32_t kTextEntryColorData[7] = {10, 10, 11, 10, 12, 10, 12};
bool textEntryColorsReported = false;

bool HasRecord(const Database& db, int32_t type, int32_t data) {
  return type < db.TypeCount() && data < db.GetDataCount(type);
}

}  // namespace

std::array<int32_t, 12> TextEntryColors() {
  std::array<int32_t, 12> colors{};
  for (size_t slot = 0; slot < 7; ++slot) {
    const int32_t data = kTextEntryColorData[slot];
    if (!HasRecord(SystemDb, kTextEntryColorType, data)) {
      if (!textEntryColorsReported) {
        // The database's own report of the missing record, once; the reading command is not to blame.
        textEntryColorsReported = true;
        const int32_t flag = DbReadErrorFlag;
        SystemDb.GetInt(kTextEntryColorType, data, 0);
        DbReadErrorFlag = flag;
      }
      colors[slot] = static_cast<int32_t>(MakeColor(0, 0, 0));
      continue;
    }
    int32_t rgb[3];
    for (int32_t c = 0; c < 3; ++c) rgb[c] = std::max(SystemDb.GetInt(kTextEntryColorType, data, c), 0);
    colors[slot] = static_cast<int32_t>(MakeColor(rgb[0], rgb[1], rgb[2]));
  }
  for (size_t slot = 7; slot < 10; ++slot) colors[slot] = static_cast<int32_t>(MakeColor(0, 0, 0));
  colors[10] = -1;
  colors[11] = -1;
  return colors;
}

namespace frame_driver_testing {
void ForgetTextEntryColorReport() { textEntryColorsReported = false; }
}  // namespace frame_driver_testing

void SceneObject::UpdateAndDrawFrame() {
  FrameSubsystems& f = FrameLink;

  // Update.
  if (f.currentMapId() == -1) ProcessPendingMapTransfer();
  if (GameState.RunState == -1) return;
  if (GameState.reloadGraphics) {
    // A save was loaded: every graphic is made again and the saved music restarts.
    f.freeAllGraphics();
    f.rebuildMapView();
    f.loadChoiceGraphics();
    f.resetMessageWindow();
    GameState.reloadGraphics = 0;
    GameLoadedFlag = 0;
    const MusicNumbers music = CurrentMusic;
    CurrentMusic = MusicNumbers();
    Sounds.PlayChannel(0, music.bgmNumber, 20, 0);
    Sounds.PlayChannel(1, music.bgsNumber, 20, 0);
  }
  if (GameState.tilePassesDirty) {
    GameState.tilePassesDirty = 0;
    f.buildTilePasses();
  }
  f.updateMap();
  MainInterpreter.interpreter.Run();
  // A load asked for by an event is applied now that no interpreter runs; the transition starts from the
  // screen the old game left, and the scenario scripts' name tables follow the loaded database. A load that
  // cannot be applied changes nothing, and the game goes on past the line that asked for it.
  if (GameLoadedFlag && GameState.RunState == 1) {
    if (f.applyPendingLoad()) {
      ScenarioModule::RebuildNameTables();
      MainInterpreter.interpreter.ExecuteTransition();
    } else {
      GameLoadedFlag = 0;
    }
  }
  // A load during the interpreter's run: the next frame rebuilds the graphics first.
  if (GameLoadedFlag || GameState.reloadGraphics) return;
  f.updateHero();
  GameState.frameTimes[0] = FrameClockDiff(FrameClockNow(), GameState.frameTimes[0]);
  if (GameState.transferRequested) ProcessPendingMapTransfer();
  f.updateChoiceWindow();
  f.updateMessageWindow();
  f.updateEventCharacters();
  f.updatePictures();
  Sounds.Update();
  f.countDownTransition();
  f.updateScreenEffects();
  f.stepDownload();
  const std::array<int32_t, 2> camera = f.cameraPosition();
  f.setMapScroll(camera[0] / 4, camera[1] / 4);

  // Draw decision.
  const float rate = MainInterpreter.drawRate;
  float drawnRate = rate;
  if (ReplayPlaying && Input.liveConfirmHeld) {
    drawnRate /= 3.0f;
    if (Input.liveSubHeld) drawnRate /= 5.0f;
  }
  drawAccumulator = std::min(drawAccumulator + drawnRate, kDrawAccumulatorLimit);
  if (drawFlag != 1 || !(drawAccumulator > 1.0f) || GameState.noDraw != 0) return;

  // Draw.
  ClearScreen();
  drawAccumulator -= 1.0f;
  f.drawScreenTone(0, 0);
  if (MainInterpreter.drawMap) {
    f.drawMapView();
  } else {
    f.drawCapturedScreen();
  }
  f.drawScreenTone(1, 0);
  f.drawScreenTone(0, 1);
  f.drawPictures(0);
  f.drawMessageWindow();
  f.drawChoiceWindow();
  f.drawPictures(1);
  f.drawScreenFlash();
  f.drawTransition();
  if (MainInterpreter.textEntryHandle != 0) {
    f.setTextEntryColors(TextEntryColors());
    f.drawTextEntry(MainInterpreter.textEntryX * DrawScale, MainInterpreter.textEntryY * DrawScale,
                    MainInterpreter.textEntryHandle);
  }
  f.updateStatusDisplay(rate);
  PresentFrame();
}

void SceneObject::ProcessPendingMapTransfer() {
  FrameSubsystems& f = FrameLink;
  GameState.transferRequested = 0;
  bool mapChanged = false;
  if (f.currentMapId() != GameState.transferMapId) {
    f.loadMap(GameState.transferMapId);
    if (GameState.RunState == -1) return;
    Sounds.ReleaseIdleSounds(false);
    f.playMapSounds();
    mapChanged = true;
  }
  f.placeHero(GameState.transferX, GameState.transferY);
  f.requestPageRefresh();
  f.updateMap();
  if (mapChanged) {
    f.freeAllGraphics();
    f.rebuildMapView();
  }
  f.gatherFollowers();
  // Polled again, so that a key held across the transfer is not seen as newly pressed twice.
  Input.Poll();
}
