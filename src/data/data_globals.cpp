// The game data's global records, defined together so that their order is fixed: the game settings, then
// the system, user and changeable databases, then the common events. They are built before every other
// global object of the player and destroyed after all of them (the priority below): the main interpreter's
// constructor reads the common events, and these records read no other global object when they are built
// or destroyed. Programs made only of the data module (its tests, the writers) get them from here as well.
// The order of all the player's global objects is described in core/globals.h.
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"

// Below the default priority of every other global object's construction (which is the lowest there is).
#define TARV_DATA_GLOBAL __attribute__((init_priority(1000)))

GameSettingsRecord GameSettings TARV_DATA_GLOBAL;
Database SystemDb TARV_DATA_GLOBAL;
Database UserDb TARV_DATA_GLOBAL;
Database VariableDb TARV_DATA_GLOBAL;
CommonEventList CommonEvents TARV_DATA_GLOBAL;
