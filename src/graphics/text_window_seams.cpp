#include "graphics/text_window_seams.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/checked_math.h"
#include "data/game_settings.h"
#include "graphics/text_messages.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/window.h"
#include "shell/globals.h"

TextWindowInput WindowInput;

namespace {

std::function<void(int32_t)>& SePlayer() {
  static std::function<void(int32_t)> player;
  return player;
}

// Edge detectors and hold counters of the stand-in poll.
struct PollMemory {
  bool up = false, down = false, left = false, right = false;
  bool confirm = false, cancel = false;
  bool mouseLeft = false, mouseRight = false;
  int32_t directionHold = 0;
};

PollMemory& Memory() {
  static PollMemory memory;
  return memory;
}

bool KeyDown(const uint8_t keys[256], int32_t code) { return code >= 0 && code < 256 && keys[code] != 0; }

// A pulse of a key held for `count` frames with the repeat timing in ticks.
bool RepeatPulse(int32_t count) {
  const int32_t ticks = std::max(TicksPerFrame, 1);
  const int32_t first = std::max(MainInterpreter.keyRepeatDelay / ticks, 1);
  const int32_t every = std::max(MainInterpreter.keyRepeatInterval / ticks, 1);
  return count == first || (count > first && (count - first) % every == 0);
}

}  // namespace

void PollWindowInputStandIn() {
  PollMemory& memory = Memory();
  TextWindowInput input;
  uint8_t keys[256] = {};
  const bool active = IsWindowActive();
  if (GetAllKeyStates(keys) != 0) std::fill(std::begin(keys), std::end(keys), uint8_t{0});

  bool up = false, down = false, left = false, right = false, confirm = false, cancel = false;
  if (active) {
    const uint32_t directions = GetPadState(kKeyboardAndPadOne);
    up = (directions & PAD_UP) || keys[KEY_W];
    down = !up && ((directions & PAD_DOWN) || keys[KEY_S]);
    left = (directions & PAD_LEFT) || keys[KEY_A];
    right = !left && ((directions & PAD_RIGHT) || keys[KEY_D]);
    const uint32_t pad = GetPadState(kPadOne);
    const SystemState& system = MainInterpreter;
    confirm = (pad & static_cast<uint32_t>(system.confirmPadMask)) || KeyDown(keys, system.confirmKeyCode - 100) ||
              keys[KEY_RETURN] || keys[KEY_SPACE];
    cancel = (pad & static_cast<uint32_t>(system.cancelPadMask)) || KeyDown(keys, system.cancelKeyCode - 100) ||
             keys[KEY_ESCAPE] || keys[KEY_BACK] || keys[KEY_NUMPAD0] || keys[KEY_INSERT];
  }
  input.confirmPressed = confirm && !memory.confirm;
  input.cancelPressed = cancel && !memory.cancel;
  input.leftPressed = left && !memory.left;
  input.rightPressed = right && !memory.right;
  int32_t pressed = 0;
  if (up && !memory.up) pressed = 8;
  if (down && !memory.down) pressed = 2;
  if (left && !memory.left) pressed = 4;
  if (right && !memory.right) pressed = 6;
  const int32_t held = up ? 8 : down ? 2 : left ? 4 : right ? 6 : 0;
  memory.directionHold = held ? memory.directionHold + 1 : 0;
  input.dir4Repeat = pressed;
  if (held && RepeatPulse(memory.directionHold)) input.dir4Repeat = held;
  memory.up = up;
  memory.down = down;
  memory.left = left;
  memory.right = right;
  memory.confirm = confirm;
  memory.cancel = cancel;

  int mx = 0, my = 0;
  GetMousePosition(&mx, &my);
  mx = std::clamp(mx, 0, 640);
  my = std::clamp(my, -10, 480);
  if (GameSettings.tileSize() == 16 && DrawScale == 2) {
    mx /= 2;
    my /= 2;
  }
  input.mouseX = mx;
  input.mouseY = my;
  const int buttons = active ? GetMouseButtons() : 0;
  const bool mouseLeft = (buttons & 1) != 0;
  const bool mouseRight = (buttons & 2) != 0;
  input.mouseLeftClicked = mouseLeft && !memory.mouseLeft;
  input.mouseRightClicked = mouseRight && !memory.mouseRight;
  memory.mouseLeft = mouseLeft;
  memory.mouseRight = mouseRight;
  WindowInput = input;
}

void PlayWindowSe(int32_t number) {
  if (SePlayer()) SePlayer()(number);
}

void SetWindowSePlayer(std::function<void(int32_t)> player) { SePlayer() = std::move(player); }

int StandInLoadGraphicSP(const std::string& name, int splitX, int splitY, std::vector<int>* parts, int quiet) {
  if (name.empty()) return -1;
  const std::string path = DataFolder + name;
  const auto bytes = ReadWholeDataFile(path);
  if (!bytes) {
    if (quiet != 1) {
      const int size = std::snprintf(nullptr, 0, kLoadGraphicSpMissingFormat, path.c_str(), splitX, splitY);
      std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
      std::snprintf(text.data(), text.size(), kLoadGraphicSpMissingFormat, path.c_str(), splitX, splitY);
      text.resize(static_cast<size_t>(std::max(size, 0)));
      ShowMessageBox(text, kFileReadErrorCaption, MB_KIND_OK_CANCEL);
    }
    return -1;
  }
  const int whole = CreateImageFromMemory(bytes->data(), bytes->size(), nullptr, 0, 1, 0);
  if (parts && (splitX > 1 || splitY > 1)) {
    int width = 0, height = 0;
    GetImageSize(whole, &width, &height);
    const int cellWidth = CheckedDiv(width, splitX);
    const int cellHeight = CheckedDiv(height, splitY);
    parts->clear();
    parts->push_back(whole);
    for (int row = 0; row < splitY; ++row)
      for (int column = 0; column < splitX; ++column)
        parts->push_back(CreateSubImage(column * cellWidth, row * cellHeight, cellWidth, cellHeight, whole));
  }
  return whole;
}
