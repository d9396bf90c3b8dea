#pragma once
// The input poll's link entries for the length of a test below the save module: the running game's key
// configuration (MainKeyBindings), and a replay log that records nothing and plays nothing back (the
// real one sits in the save module). Empties the entries again on leaving.
#include "core/input_state.h"
#include "interpreter/key_config.h"

namespace testsupport {

class InputLinkScope {
 public:
  InputLinkScope() {
    InputLink.keyBindings = MainKeyBindings;
    InputLink.recordFrame = [](int, int, int, int, int, int, int, int) {};
    InputLink.recordHeldKeys = [](int32_t) {};
    InputLink.playFrame = [](uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&,
                             uint8_t&) {};
  }
  ~InputLinkScope() { InputLink = InputSources(); }
  InputLinkScope(const InputLinkScope&) = delete;
  InputLinkScope& operator=(const InputLinkScope&) = delete;
};

}  // namespace testsupport
