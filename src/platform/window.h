#pragma once
// Window, message pump, clock and log.
#include <cstdint>
#include <functional>
#include <string>

// Opens the 640 x 480 window and sets up drawing. 0 on success, -1 on failure: no display named, or the
// one named could not be reached, or the window could not be made. A run without a display is headless
// only when SDL_VIDEODRIVER names SDL's dummy or offscreen driver; where SDL falls back to one of those on
// its own, the start fails. While a display is named (DISPLAY, WAYLAND_DISPLAY), a start that finds it not
// answering tries again a few times over about a second (a busy display may refuse a connection for a
// moment) before it fails.
int InitializeKit();
// Why the last InitializeKit failed, as one line (Shift-JIS): "could not open the window: " and the reason
// (the display that was not named or not reached, the video driver that did not start, or SDL's word on
// the window). Empty after a start that succeeded.
std::string KitStartFailure();
// Closes the window and frees every image, font and sound. Safe to call more than once.
void ShutDownKit();
// Pumps the window's events. 0 while the window lives, -1 once it was closed (or before InitializeKit).
int ProcessMessage();
// Pumps the window's events while a frame waits on something of its own, so that the desktop keeps seeing
// the window answer. False once the window was asked to close (the wait should end), true otherwise, also
// before InitializeKit.
bool PumpWindowEvents();
// True while the window has the input focus (always true headless).
bool IsWindowActive();
// true: a window; false: full screen. May be called before or after InitializeKit.
void ChangeWindowMode(bool windowed);
// The title arrives as Shift-JIS and is shown as UTF-8.
void SetWindowTitle(const std::string& sjisTitle);
// The player's own icon (drawn in code); the resource number is accepted for compatibility.
void SetWindowIcon(int resourceId);
// 1.0, 0.5 or 2.0 times the logical 640 x 480 screen (factors outside 0.25 to 4 are ignored). Drawing
// and mouse coordinates stay 640 x 480. May be called before or after InitializeKit.
void SetWindowScale(double scale);
// Accepts 640 x 480 at any colour depth and rate (the frame buffer is always 32-bit). 0 or -1.
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
// Keeps running while the window is inactive (the default) or pauses while it is.
void EnableBackgroundRunning(bool on);
// Hardware switches of the original kit: accepted, no effect on a software frame buffer.
void EnableHardware3D(bool on);
void EnableHardwareAcceleration(bool on);
void EnableDirectDraw(bool on);
void SetUnusedOption(int value);
// Called after the display lost its images. A software frame buffer never loses them, so it is only stored.
void SetDeviceRestoreCallback(void (*callback)());
// Reloads images made from files after a device loss: nothing to do here.
void ReloadFileImages();

// A monotonic millisecond clock, counted from its first use. The argument is accepted for compatibility.
int64_t GetClockMilliseconds(int unused = 0);
// Sleeps while keeping the window responsive (its events are pumped every few milliseconds); returns
// early when the window closes. With a replaced clock (platform_testing::SetClock) it calls the
// replacement's sleep instead.
void WaitMilliseconds(int milliseconds);
// Waits until no key, pad button or mouse button is down and then until one is pressed. Returns at once
// headless, before InitializeKit, and when the window closes.
void WaitForAnyKey();

// Presents the back buffer in the window (scaled to the window size). The back buffer keeps its pixels.
// 0, or -1 without a window.
int PresentFrame();
int CopyBackBufferToWindow();

// True when the player runs without a screen (SDL's dummy or offscreen video driver).
bool IsHeadless();
