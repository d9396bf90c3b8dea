#include "core/frame_link.h"

namespace {

// The stand-in map: only its number, so that the first frame after a title start "loads" it once.
int32_t standInMapId = -1;

}  // namespace

FrameSubsystems StandInFrameSubsystems() {
  FrameSubsystems f;
  f.replaceMap = [] { standInMapId = -1; };
  f.currentMapId = [] { return standInMapId; };
  f.setCurrentMapId = [](int32_t id) { standInMapId = id; };
  f.loadMap = [](int32_t id) { standInMapId = id; };
  return f;
}

FrameSubsystems FrameLink = StandInFrameSubsystems();
