#pragma once
// What the platform layer knows of the display its window and message boxes would show on. Shared by the
// window and the message boxes. Not for game code.

namespace display_internal {

// True for SDL's video drivers that show nothing: "offscreen", and "dummy" (also under its name "evdev").
bool ShowsNothing(const char* driver);
// True when SDL_VIDEODRIVER (or SDL's video-driver hint) lists `driver` among the drivers it names.
bool AskedFor(const char* driver);
// Set by the window when its start found no display answering (none named, or the one named could not be
// reached), so that message boxes do not try to show; cleared by the next start.
void SetUnreachable(bool unreachable);

}  // namespace display_internal
