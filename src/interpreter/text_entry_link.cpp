/*
 * Builds the two text-entry operation tables and installs the platform's one in TextEntryLink at
 * constant initialisation, so it is set before any code runs. The other table reports every handle
 * finished, with empty text and no removal.
 */
#include "interpreter/text_entry_link.h"

#include "platform/text_entry.h"

namespace {

int Finished(int) { return 1; }
std::string NothingTyped(int) { return std::string(); }
void NothingToRemove(int) {}

void RemoveEntry(int handle) { DeleteTextEntry(handle); }

constexpr TextEntryOperations kNoTextEntry{Finished, NothingTyped, NothingToRemove};
constexpr TextEntryOperations kPlatformTextEntry{GetTextEntryState, GetTextEntryText, RemoveEntry};

}  // namespace

TextEntryOperations NoTextEntryOperations() { return kNoTextEntry; }
TextEntryOperations PlatformTextEntryOperations() { return kPlatformTextEntry; }

constinit TextEntryOperations TextEntryLink = kPlatformTextEntry;
