#pragma once
// Inside the window layer: the state shared by the window, event, clock and input code. Not for game code.
#include <SDL.h>

#include <cstdint>

namespace windowkit {

// True between a successful InitializeKit and ShutDownKit.
bool IsRunning();
// True once the window was asked to close.
bool IsClosed();
// True when SDL runs on a video driver without a screen (the dummy or offscreen driver).
bool IsHeadlessDriver();
SDL_Window* Window();

// Sleeps without taking the window's events (for the start, before there is a window); on the tests'
// clock when it is replaced.
void Pause(int milliseconds);

// Takes every pending SDL event and updates the window and input state. Does nothing before
// InitializeKit.
void PumpEvents();

// Input side of the event handling (input.cpp).
void HandleInputEvent(const SDL_Event& event);
// Forgets held keys and buttons (focus lost, shutdown).
void ReleaseAllInput();
// Closes the pad and forgets everything the input code keeps (shutdown).
void ShutDownInput();

// Where the 640 x 480 screen lands inside an area of w x h (the window in window coordinates, or the
// renderer's output in pixels): scaled to fit with its aspect ratio kept, centred.
SDL_Rect ScreenRectIn(int w, int h);

// The key code for an SDL key, or 0 for a key the key state does not know. The scancode gives the
// key's position; for the punctuation keys whose meaning moves with the layout, the key's symbol picks
// the code (so the caret, at and colon keys of a Japanese keyboard get their own codes).
int KeyCodeFor(SDL_Scancode scancode, SDL_Keycode symbol);

}  // namespace windowkit
