/*
 * Gives the function-key handler a body that returns 0 for any query.
 */
#include "shell/stand_ins.h"

int StandInHandleFunctionKeys(int) { return 0; }
