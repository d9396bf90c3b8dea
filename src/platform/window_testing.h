#pragma once
// Hooks for tests: whether the kit runs, and what the window shows.
#include <functional>
#include <string>

namespace platform_testing {

// True between a successful InitializeKit and ShutDownKit.
bool KitRunning();

// Puts `start` in place of SDL's start of its video side (SDL_InitSubSystem of video and events) for
// InitializeKit: it returns 0 when the video side runs, or -1 with SDL_SetError, as SDL's does. An empty
// function goes back to SDL's.
void SetVideoStart(std::function<int()> start);

// The window's title as the window shows it (UTF-8; before InitializeKit the title the window will get),
// and the window's size in screen pixels (0 x 0 without a window).
std::string WindowTitle();
void GetWindowSize(int* width, int* height);

}  // namespace platform_testing
