#pragma once
// Stand-ins for the parts of other subsystems that the shell calls before those parts exist. Each one is
// as small as the shell needs and is removed by the change that brings the real part; the call sites in
// the shell then switch to the real names.

// The function keys, handled after every frame.
int StandInHandleFunctionKeys(int query);
