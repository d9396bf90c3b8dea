#pragma once
// Hooks for tests: whether the kit runs, and what the window shows.
#include <string>

namespace platform_testing {

// True between a successful InitializeKit and ShutDownKit.
bool KitRunning();

// The window's title as the window shows it (UTF-8; before InitializeKit the title the window will get),
// and the window's size in screen pixels (0 x 0 without a window).
std::string WindowTitle();
void GetWindowSize(int* width, int* height);

}  // namespace platform_testing
