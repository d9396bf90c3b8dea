#pragma once
// Inside the window layer: the text entry's share of the event handling (text_entry.cpp).
#include <SDL.h>

namespace windowkit {

// Hands typed text, the input method's composition and key presses to the active text entry, and follows
// the keys let go; other events are ignored.
void HandleTextEntryEvent(const SDL_Event& event);

}  // namespace windowkit
