#include "interpreter/text_entry_link.h"

namespace {

int Finished(int) { return 1; }
std::string NothingTyped(int) { return std::string(); }
void NothingToRemove(int) {}

constexpr TextEntryOperations kNoTextEntry{Finished, NothingTyped, NothingToRemove};

}  // namespace

TextEntryOperations NoTextEntryOperations() { return kNoTextEntry; }

constinit TextEntryOperations TextEntryLink = kNoTextEntry;
