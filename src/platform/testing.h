#pragma once
// Hooks for tests and headless runs: a replaceable clock, injected input, frame-buffer read-back and
// recorded message boxes and error reports.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform_testing {

// Replaces the clock: now() gives milliseconds, sleep(ms) is called by WaitMilliseconds. Pass empty
// functions to go back to the real clock.
void SetClock(std::function<int64_t()> now, std::function<void(int)> sleep);

// Replaces the system tick count (GetSystemTickCount); an empty function goes back to the real one.
void SetTickCount(std::function<uint32_t()> tickCount);

// A manual clock that advances only when slept on or told to. Install() points the clock at this
// object, which must stay alive until SetClock({}, {}) is called.
struct FakeClock {
  int64_t now = 0;
  void Install();
  void Advance(int64_t ms) { now += ms; }
};

// Called when a wait for any key (WaitForAnyKey) starts in a headless run, where nothing waits: the hook
// feeds what the player does meanwhile (SDL events pushed with SDL_PushEvent, or injected states), and the
// wait takes the window's events in before it returns, as a wait in a window ends with the key that ended
// it down. An empty function removes the hook.
void SetAnyKeyWaitHook(std::function<void()> hook);

// Injected input, used instead of the devices while set (also before InitializeKit). Injected keys also
// feed the keyboard's share of GetPadState(kKeyboardAndPadOne); an injected pad replaces pad 1. The
// injected wheel delta is handed out by the next GetMouseWheelDelta only; SetMousePosition moves the
// injected mouse.
void InjectKeyStates(const uint8_t states[256]);
void InjectPadState(uint32_t padBits);
void InjectMouse(int x, int y, int buttons, int wheelDelta);
void ClearInjectedInput();

// The back buffer, 0xAARRGGBB, 640 x 480.
uint32_t ReadBackBufferPixel(int x, int y);
std::vector<uint32_t> ReadBackBuffer();
// Pixels of an image (its own rectangle), or empty for an invalid handle.
std::vector<uint32_t> ReadImagePixels(int image, int* width, int* height);

// Message boxes shown since the last call, as "caption\ttext" in Shift-JIS.
std::vector<std::string> TakeMessageBoxes();
// Whether a message box is also written to standard error as one line (on from the start); off, it is only
// recorded, for runs that feed the readers one rejected file after another.
void EchoMessageBoxes(bool on);

// File faults for the confined replacement (GameFileReplacement, ReplaceFileContents and every writer
// built on them): the next `count` replacements fail at `stage`. FileFault::None clears them.
enum class FileFault { None, Write, Sync, Rename };
void InjectFileFault(FileFault stage, int count = 1);
// Makes the confined lookups walk the path one component at a time instead of asking the kernel's openat2
// (true), as on kernels that lack it; false goes back to openat2.
void ForceComponentWalk(bool on);

}  // namespace platform_testing
