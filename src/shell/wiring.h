#pragma once
// The start-up wiring: the one place that fills the link tables through which a module reaches one above
// it (and the frame driver's seam), and installs the commands of the modules above the interpreter in its
// dispatch table. One function per direction (wiring.cpp):
//   the frame driver and the title/reset loop to the subsystems  FrameLink      (shell/frame_link.h)
//   the interpreter to the map's events and characters           MapLink        (interpreter/map_queries.h)
//   the interpreter to the modules above it: commands, values    the dispatch table, ModuleValueLink
//                                                                (interpreter/module_links.h)
//   the input poll to the key configuration and the replay log   InputLink      (core/input_state.h)
// Nothing else in the player assigns an entry. The scene object must outlive the connection.
#include "core/input_state.h"
#include "interpreter/map_queries.h"
#include "interpreter/module_links.h"
#include "shell/frame_link.h"

class SceneObject;

void ConnectGameSubsystems(SceneObject& scene);
// Empties every table and module command again, as before start-up, so that a test that runs the whole
// player leaves nothing connected behind it.
void DisconnectGameSubsystems();

// Calls visit(table) for every link table the wiring fills (the module commands are listed by
// ModuleCommandCodes).
template <class Visit>
void ForEachLinkTable(Visit&& visit) {
  visit(FrameLink);
  visit(MapLink);
  visit(ModuleValueLink);
  visit(InputLink);
}
