#pragma once
// The keyboard text entry as the run loop sees it: the string command opens an entry and stores its handle
// in the system state; every interpreter pauses while it is open, and the first one to run after it ends
// stores the text. The text-entry operations of the platform are reached through TextEntryLink, which holds
// them from the start; tests may install others (the stand-ins report every entry as finished with nothing
// typed).
#include <string>

struct TextEntryOperations {
  // 0 still typing, 1 finished, 2 cancelled.
  int (*getState)(int handle);
  // The typed text in Shift-JIS.
  std::string (*getText)(int handle);
  void (*remove)(int handle);
};

extern TextEntryOperations TextEntryLink;
TextEntryOperations NoTextEntryOperations();
// The platform's text entry (GetTextEntryState, GetTextEntryText, DeleteTextEntry).
TextEntryOperations PlatformTextEntryOperations();
