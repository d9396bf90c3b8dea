#include "shell/stand_ins.h"

int StandInHandleFunctionKeys(int) { return 0; }

int StandInMidiSetDevice(int, int) { return 0; }
void StandInMidiUnload() {}

void StandInLoadTextIcons() {}
void StandInRestoreGraphics() {}
