#pragma once
// The frame driver: SceneObject::UpdateAndDrawFrame advances every subsystem once in a fixed order and
// then, when the pacing and the frame-skip rate allow it, draws the screen in a fixed order and presents
// it; SceneObject::ProcessPendingMapTransfer carries out a requested map transfer (or the first map load
// of a title start) between two steps of that order. Both are members of the scene object; the calls into
// the other subsystems go through FrameLink.
#include <array>
#include <cstdint>

// The draw-rate accumulator never holds more than this: at most one frame's draw is carried over a
// stretch of frames that could not draw (a transition being prepared, a late run of frames), so a long
// pause does not make every later frame draw regardless of the frame-skip rate.
inline constexpr float kDrawAccumulatorLimit = 2.0f;

// The colours handed to the text entry: slots 1-7 from the system database (type 12, contents 0, 1, 2 as
// red, green and blue of data 10, 10, 11, 10, 12, 10, 12; a negative value counts as 0), slots 8-10 black
// and slots 11 and 12 -1 (unchanged). A database without those records is reported the first time only;
// its missing colours are black.
std::array<int32_t, 12> TextEntryColors();

namespace frame_driver_testing {
// Forgets that missing text-entry colours were reported.
void ForgetTextEntryColorReport();
}  // namespace frame_driver_testing
