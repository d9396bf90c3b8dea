// The interpreter's global objects, at their places in the order of all global objects (core/globals.h),
// and the key configuration the input poll reads from the main interpreter.
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/key_config.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"

VariableStore Variables TARV_GLOBAL_ORDER(3);
SystemState MainInterpreter TARV_GLOBAL_ORDER(6);

KeyBindings MainKeyBindings() {
  const SystemState& s = MainInterpreter;
  return KeyBindings{s.confirmKeyCode, s.cancelKeyCode, s.subKeyCode,    s.confirmPadMask,
                     s.cancelPadMask,  s.subPadMask,    s.keyRepeatDelay, s.keyRepeatInterval};
}
