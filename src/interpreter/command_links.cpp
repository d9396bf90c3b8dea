#include "interpreter/command_links.h"

namespace {

void NoPlay(int32_t, int32_t, int32_t, int32_t) {}
void NoLoad(int32_t, int32_t) {}
bool NoRelease(int32_t, int32_t) { return false; }
void NoRefresh() {}
void NoPlace(int32_t, int32_t, int32_t) {}
void NoErase(int32_t, int32_t) {}
void NoRoute(Character*, const MoveRoute&) {}

constexpr CommandOperations kNoOperations{NoPlay, NoLoad, NoRelease, NoRefresh, NoPlace, NoErase, NoRoute};

}  // namespace

CommandOperations NoCommandOperations() { return kNoOperations; }

constinit CommandOperations CommandLink = kNoOperations;
