// The interpreter module's global objects, in their order of construction: the variable store, then the
// system state with the main interpreter (the store keeps a link to it).
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"

VariableStore Variables;
SystemState MainInterpreter;
