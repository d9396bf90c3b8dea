#pragma once
// The key configuration: the keyboard key and the pad button of confirm, cancel and sub, kept in
// MainInterpreter and saved with the game. Entries are the KeyConfigEntry values of core/input_state.h.
#include <cstdint>
#include <string>

#include "core/input_state.h"

// Stores a configured key (keyboard: 100 + key code; pad: 301-315, kept as the button's bit mask) into
// MainInterpreter. An entry that already holds the value takes the chosen entry's old value, so setting
// one entry to another's key swaps the two. Any value is accepted; one outside 100-255 (keyboard) or
// 301-315 (pad) matches no key.
void SetKeyConfig(int32_t value, int32_t entry, bool keyboard);
// The keyboard value as stored; the pad button as 301-315 (0 for a mask that names no single button).
int32_t GetKeyConfig(int32_t entry, bool keyboard);
// The display name of the configured key or button ("" for one that matches no key).
std::string GetKeyConfigName(int32_t entry, bool keyboard);
// The running game's key configuration and key repeat, from MainInterpreter, as the input poll reads it.
KeyBindings MainKeyBindings();
