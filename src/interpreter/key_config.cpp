/*
 * Reads and writes the confirm, cancel and sub key settings held in MainInterpreter.
 * KeyConfigField maps an entry and a keyboard or pad choice to the one field that holds it.
 * SetKeyConfig turns pad codes into bit masks and swaps with any other entry holding the same
 * value. GetKeyConfig turns a stored mask back into a pad code, and GetKeyConfigName builds a
 * display name from what GetKeyConfig returns.
 */
#include "interpreter/key_config.h"

#include "core/input_state.h"
#include "interpreter/system_state.h"

namespace {

// ボタン
constexpr char kButtonWord[] = "\x83{\x83^\x83\x93";

// Returns null for any entry other than the three, so callers given an outside entry must check;
// SetKeyConfig's loop asks only for the three and dereferences without a check.
int32_t* KeyConfigField(SystemState& state, int32_t entry, bool keyboard) {
  switch (entry) {
    case KeyConfigConfirm:
      return keyboard ? &state.confirmKeyCode : &state.confirmPadMask;
    case KeyConfigCancel:
      return keyboard ? &state.cancelKeyCode : &state.cancelPadMask;
    case KeyConfigSub:
      return keyboard ? &state.subKeyCode : &state.subPadMask;
    default:
      return nullptr;
  }
}

}  // namespace

void SetKeyConfig(int32_t value, int32_t entry, bool keyboard) {
  // Pad code kFirstPadCode + n becomes kFirstPadMask shifted left by n; any value outside the pad
  // range, and every keyboard value, is stored as given.
  if (!keyboard && value >= kFirstPadCode && value <= kLastPadCode) value = kFirstPadMask << (value - kFirstPadCode);
  int32_t* chosen = KeyConfigField(MainInterpreter, entry, keyboard);
  if (!chosen) return;
  // The old value is taken before any other field changes, so another entry holding the new value
  // receives it and the two entries swap.
  const int32_t before = *chosen;
  for (int32_t other = KeyConfigConfirm; other <= KeyConfigSub; ++other) {
    if (other == entry) continue;
    int32_t* field = KeyConfigField(MainInterpreter, other, keyboard);
    if (*field == value) *field = before;
  }
  *chosen = value;
}

int32_t GetKeyConfig(int32_t entry, bool keyboard) {
  const int32_t* field = KeyConfigField(MainInterpreter, entry, keyboard);
  if (!field) return 0;
  if (keyboard) return *field;
  // A mask that names no single button gives 0 here and so 0 overall; button b, counted from 1,
  // maps to kFirstPadCode + b - 1.
  const int32_t button = PadButtonOfMask(*field);
  return button == 0 ? 0 : kFirstPadCode + button - 1;
}

std::string GetKeyConfigName(int32_t entry, bool keyboard) {
  const int32_t value = GetKeyConfig(entry, keyboard);
  // Keyboard values are stored as 100 + key code, so subtracting 100 gives the code GetKeyName
  // takes.
  if (keyboard) return IsKeyConfigKeyboardValue(value) ? GetKeyName(value - 100) : std::string();
  if (value == 0) return std::string();
  // The name is the button word followed by the button number counted from 1, so code
  // kFirstPadCode + 2 gives the word followed by "3".
  return std::string(kButtonWord) + std::to_string(value - kFirstPadCode + 1);
}
