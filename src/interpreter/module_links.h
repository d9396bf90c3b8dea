#pragma once
// How the interpreter reaches the modules above it: the event commands whose work belongs to one of them,
// and the values it reads from them.
//
// Commands: the dispatch table beside EventInterpreter::Dispatch holds every command the player knows. The
// interpreter's own commands are members of EventInterpreter; the commands of the graphics module (the
// pictures, the screen tone and flash, the transition settings), of the save module (save, load and
// replay, the variables inside saves), of the download and of the scenario scripts are handlers of those
// modules, which the wiring installs in the table's slots for the codes below. A slot of that list that is
// still empty when its command runs is a fault, like an empty link entry; any other code the table does not
// know completes and does nothing.
//
// Values: the download job's figures (system variables 43-48) and a picture's properties (the game-value
// command) come through ModuleValueLink.
#include <cstdint>
#include <span>
#include <tuple>

#include "core/link_entry.h"
#include "interpreter/command_code.h"
#include "interpreter/system_variables.h"

class EventInterpreter;

// A module's handler of one command; true: the line is done, false: run it again next frame.
using ModuleCommandHandler = bool (*)(EventInterpreter& interpreter);

// The codes whose slots the modules above the interpreter fill.
std::span<const CommandCode> ModuleCommandCodes();
// Fills the slot of one of those codes (nullptr empties it again); other codes are refused and leave the
// table as it was.
void InstallModuleCommand(CommandCode code, ModuleCommandHandler handler);
// The handler in a module command's slot (null while empty).
ModuleCommandHandler InstalledModuleCommand(CommandCode code);

struct ModuleValues {
  // DownloadJob::Value on CurrentDownload.
  LinkEntry<int32_t(DownloadValue which)> downloadValue{"ModuleValueLink.downloadValue"};
  // PictureList::GetProperty(number, property) on Pictures.
  LinkEntry<int32_t(int32_t number, int32_t property)> pictureProperty{"ModuleValueLink.pictureProperty"};
};

inline auto LinkEntries(ModuleValues& v) { return std::tie(v.downloadValue, v.pictureProperty); }
static_assert(ListsEveryLinkEntry<ModuleValues>());

extern ModuleValues ModuleValueLink;
