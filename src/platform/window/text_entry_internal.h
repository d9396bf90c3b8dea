#pragma once
// Inside the window layer: the text entry's share of the event handling (text_entry.cpp).
#include <SDL.h>

namespace windowkit {

// Called at the start of every pump of the window's events.
void BeginTextEntryEvents();
// Hands typed text, the input method's composition and key presses to the active text entry, and follows
// the keys let go and the window's focus going; takes every event of the pump, in order.
void HandleTextEntryEvent(const SDL_Event& event);

}  // namespace windowkit
