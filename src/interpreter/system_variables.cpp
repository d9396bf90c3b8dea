// The four system hooks of the variable store: plain dispatches on the index. Only the listed clamps are
// applied; an index that is not listed reads -1 (integers) or "" (strings) and ignores writes.
#include "interpreter/system_variables.h"

#include <ctime>

#include "common/checked_math.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "interpreter/frame_skip.h"
#include "interpreter/key_config.h"
#include "interpreter/map_queries.h"
#include "interpreter/module_links.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "platform/input.h"
#include "sound/sound_manager.h"

namespace {

// A field noted as 16-bit keeps the low 16 bits of the value written; it reads back sign-extended.
int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

// Each call reads the clock anew and converts it to local time, so two fields read one after
// another come from separate instants. The field numbers are the system-variable indexes 77-82
// that GetSystemVariable passes through unchanged; a failed conversion, or any other number, gives
// -1.
int32_t LocalTimeField(int field) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return -1;
  switch (field) {
    // tm_year counts from 1900 and tm_mon runs from 0, so both are shifted to calendar values; a
    // tm_mon of 0 reads as 1.
    case 77: return local.tm_year + 1900;
    case 78: return local.tm_mon + 1;
    case 79: return local.tm_mday;
    case 80: return local.tm_hour;
    case 81: return local.tm_min;
    case 82: return local.tm_sec;
    default: return -1;
  }
}

// A line break in a proxy value would start another line of Game.ini.
std::string WithoutLineBreaks(const std::string& text) {
  // Drops every CR and LF byte and keeps all other bytes in order, so "host\r\nname" becomes
  // "hostname".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

void VariableStore::SetSystemVariable(int32_t index, int32_t value) {
  // Per-record fields go to the SystemState the store is bound to, or to MainInterpreter when
  // systemState is null. Indexes 21, 22, 73 and 87-91 always write MainInterpreter instead, so
  // those values stay shared whichever record the store points at.
  SystemState& s = systemState ? *systemState : MainInterpreter;
  SystemState& main = MainInterpreter;
  switch (index) {
    case 0: s.messageTagNumber = value; break;
    case 1: s.messageX = value; break;
    case 2: s.messageY = value; break;
    case 3: s.choiceX = value; break;
    case 4: s.choiceY = value; break;
    // Low16 keeps only the low 16 bits: writing 70000 stores 4464, and writing 40000 reads back as
    // -25536.
    case 5: s.messageCursorX = Low16(value); break;
    case 6: s.messageCursorYOffset = Low16(value); break;
    case 7: s.choiceInitialCursor = value; break;
    case 8: s.messageFontSize = value; break;
    case 9: s.messageSpeed = value; break;
    case 10: s.messageOpenDelay = value; break;
    case 11: s.pictureTextSpeed = value; break;
    // Only the low 8 bits are kept, so 257 stores 1; index 14 has no getter and reads back -1.
    case 14: s.choiceMode = static_cast<uint8_t>(static_cast<uint32_t>(value)); break;
    // Both repeat values are held at 1 or more, so 0 or -5 store 1; there is no upper bound.
    case 15: s.keyRepeatDelay = value < 1 ? 1 : value; break;
    case 16: s.keyRepeatInterval = value < 1 ? 1 : value; break;
    case 17: s.choiceConfirmSe = value; break;
    case 18: s.choiceCursorSe = value; break;
    case 19: s.choiceCancelSe = value; break;
    case 21: main.textShadow = value; break;
    // Clamped into 0..3: -2 stores 0 and 9 stores 3.
    case 22: main.choiceBlend = value < 0 ? 0 : (value > 3 ? 3 : value); break;
    case 25: s.lastLoadedSlot = value; break;
    case 29: s.playSeconds = value; break;
    case 30: s.millisecondsInSecond = value; break;
    // The level is handed to SetFrameSkipLevel rather than written here; reading index 33 returns
    // s.frameSkipLevel.
    case 33: SetFrameSkipLevel(value); break;
    case 36: s.partyOptionValue = Low16(value); break;
    case 37: s.followerSpacing = Low16(value); break;
    case 40: s.textEntryX = Low16(value); break;
    case 41: s.textEntryY = Low16(value); break;
    // Indexes 52-54 pass true and 55-57 pass false for confirm, cancel and sub in turn.
    // GetSystemVariable and GetSystemString 1-6 use the same pairing.
    case 52: SetKeyConfig(value, KeyConfigConfirm, true); break;
    case 53: SetKeyConfig(value, KeyConfigCancel, true); break;
    case 54: SetKeyConfig(value, KeyConfigSub, true); break;
    case 55: SetKeyConfig(value, KeyConfigConfirm, false); break;
    case 56: SetKeyConfig(value, KeyConfigCancel, false); break;
    case 57: SetKeyConfig(value, KeyConfigSub, false); break;
    case 59: s.keyInputConfirmRepeat = value; break;
    case 60: s.keyInputCancelRepeat = value; break;
    case 61: s.fogNumber = value; break;
    case 62: s.fogScrollX = value; break;
    case 63: s.fogScrollY = value; break;
    case 64: s.fogBlend = value; break;
    case 65: s.fogOpacity = value; break;
    case 66: s.panoramaNumber = value; break;
    case 67: s.panoramaScrollX = value; break;
    case 68: s.panoramaScrollY = value; break;
    case 71:
      // The current and previous X are set to the same value. The pointer is then moved with the
      // current Y, so writing one axis leaves the other where it was.
      Input.mouseX = value;
      Input.previousMouseX = value;
      SetMousePosition(Input.mouseX, Input.mouseY);
      break;
    case 72:
      Input.mouseY = value;
      Input.previousMouseY = value;
      SetMousePosition(Input.mouseX, Input.mouseY);
      break;
    case 73: main.clickAdvancesMessages = value; break;
    // Only exactly 1 shows the cursor; any other value, such as 2 or -1, hides it.
    case 74: SetCursorVisible(value == 1); break;
    case 87: case 88: case 89: case 90: case 91: {
      // Indexes 87-91 map to followerOptionValues[0..4], so 89 is entry 2. The bound check drops
      // the write when the vector holds fewer entries.
      const size_t follower = static_cast<size_t>(index - 87);
      if (follower < main.followerOptionValues.size()) main.followerOptionValues[follower] = value;
      break;
    }
    // Channels 0 and 1 of the sound manager take the value as given; no clamp is applied here.
    case 95: Sounds.SetVolume(0, value); break;
    case 96: Sounds.SetSpeed(0, value); break;
    case 97: Sounds.SetVolume(1, value); break;
    case 98: Sounds.SetSpeed(1, value); break;
    default: break;  // read-only, unlisted and out-of-range indexes
  }
}

int32_t VariableStore::GetSystemVariable(int32_t index) {
  // Reads use the same fallback as writes, so a value written to an index reads back from the same
  // record.
  const SystemState& s = systemState ? *systemState : MainInterpreter;
  SystemState& main = MainInterpreter;
  switch (index) {
    case 0: return s.messageTagNumber;
    case 1: return s.messageX;
    case 2: return s.messageY;
    case 3: return s.choiceX;
    case 4: return s.choiceY;
    case 5: return s.messageCursorX;
    case 6: return s.messageCursorYOffset;
    case 7: return s.choiceInitialCursor;
    case 8: return s.messageFontSize;
    case 9: return s.messageSpeed;
    case 10: return s.messageOpenDelay;
    case 11: return s.pictureTextSpeed;
    // Some indexes report live state outside any record. Index 13 is 1 while the main interpreter
    // still holds commands, whichever record the store is bound to.
    case 12: return GameState.messageShown;
    case 13: return main.interpreter.HasCommands() ? 1 : 0;
    case 15: return s.keyRepeatDelay;
    case 16: return s.keyRepeatInterval;
    case 17: return s.choiceConfirmSe;
    case 18: return s.choiceCursorSe;
    case 19: return s.choiceCancelSe;
    case 20: return GameState.choiceResult;
    case 21: return main.textShadow;
    case 22: return main.choiceBlend;
    // While a transfer is pending, this reports the destination map rather than the current one.
    case 23: return GameState.transferRequested ? GameState.transferMapId : MapLink.currentMapId();
    case 24: return s.recordValid;
    case 25: return s.lastLoadedSlot;
    case 29: return s.playSeconds;
    case 30: return s.millisecondsInSecond;
    case 31: return s.framesPerSecond;
    case 32: return s.drawnFramesPerSecond;
    case 33: return s.frameSkipLevel;
    case 36: return s.partyOptionValue;
    case 37: return s.followerSpacing;
    case 39: return s.textEntryResult;
    case 40: return s.textEntryX;
    case 41: return s.textEntryY;
    // Indexes 43-48 follow the DownloadValue order one to one.
    case 43: return ModuleValueLink.downloadValue(DownloadReceived);
    case 44: return ModuleValueLink.downloadValue(DownloadTotal);
    case 45: return ModuleValueLink.downloadValue(DownloadRate);
    case 46: return ModuleValueLink.downloadValue(DownloadElapsed);
    case 47: return ModuleValueLink.downloadValue(DownloadRemaining);
    case 48: return ModuleValueLink.downloadValue(DownloadState);
    case 52: return GetKeyConfig(KeyConfigConfirm, true);
    case 53: return GetKeyConfig(KeyConfigCancel, true);
    case 54: return GetKeyConfig(KeyConfigSub, true);
    case 55: return GetKeyConfig(KeyConfigConfirm, false);
    case 56: return GetKeyConfig(KeyConfigCancel, false);
    case 57: return GetKeyConfig(KeyConfigSub, false);
    case 59: return s.keyInputConfirmRepeat;
    case 60: return s.keyInputCancelRepeat;
    case 61: return s.fogNumber;
    case 62: return s.fogScrollX;
    case 63: return s.fogScrollY;
    case 64: return s.fogBlend;
    case 65: return s.fogOpacity;
    case 66: return s.panoramaNumber;
    case 67: return s.panoramaScrollX;
    case 68: return s.panoramaScrollY;
    case 71: return Input.mouseX;
    case 72: return Input.mouseY;
    case 73: return main.clickAdvancesMessages;
    case 74: return IsCursorVisible() ? 1 : 0;
    case 77: case 78: case 79: case 80: case 81: case 82: return LocalTimeField(index);
    // 1 for any tile size other than 16 (32 gives 1), 0 for 16.
    case 84: return GameSettings.tileSize() != 16 ? 1 : 0;
    case 85: return SoftModeSetting == 1 ? 1 : 0;
    case 87: case 88: case 89: case 90: case 91: {
      const size_t follower = static_cast<size_t>(index - 87);
      // An entry the vector does not hold reads -1, the same as an unlisted index.
      return follower < main.followerOptionValues.size() ? main.followerOptionValues[follower] : -1;
    }
    case 95: return Sounds.Volume(0);
    case 96: return Sounds.Speed(0);
    case 97: return Sounds.Volume(1);
    case 98: return Sounds.Speed(1);
    default: return -1;  // write-only (14), unlisted and out-of-range indexes
  }
}

void VariableStore::SetSystemString(int32_t index, const std::string& text) {
  switch (index) {
    case 10: case 11: case 12: case 13: case 14: case 15:
      // Strings 10-15 set the graphic file of party members 0-5. When PartyMember returns null,
      // the text is dropped.
      if (Character* member = PartyMember(index - 10)) member->graphicFile = text;
      break;
    // Line breaks are stripped before the proxy host or port is stored.
    case 20: ProxySetting = WithoutLineBreaks(text); break;
    case 21: ProxyPortSetting = WithoutLineBreaks(text); break;
    default: break;  // the key names are read-only; unlisted indexes
  }
}

std::string VariableStore::GetSystemString(int32_t index) {
  switch (index) {
    case 1: return GetKeyConfigName(KeyConfigConfirm, true);
    case 2: return GetKeyConfigName(KeyConfigCancel, true);
    case 3: return GetKeyConfigName(KeyConfigSub, true);
    case 4: return GetKeyConfigName(KeyConfigConfirm, false);
    case 5: return GetKeyConfigName(KeyConfigCancel, false);
    case 6: return GetKeyConfigName(KeyConfigSub, false);
    case 10: case 11: case 12: case 13: case 14: case 15:
      // An absent party member reads as an empty string, the same as an unlisted index.
      if (const Character* member = PartyMember(index - 10)) return member->graphicFile;
      return std::string();
    case 20: return ProxySetting;
    case 21: return ProxyPortSetting;
    default: return std::string();
  }
}
