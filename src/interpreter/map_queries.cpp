#include "interpreter/map_queries.h"

namespace {

int32_t NoMapId() { return -1; }
int32_t NoEventIndex(int32_t) { return -1; }
int32_t NoEvents() { return 0; }
int32_t NoEventId(int32_t) { return -1; }
int32_t NoPages(int32_t) { return 0; }
CommandList NoPage(int32_t, int32_t) { return CommandList(); }
CommandList NoCurrentPage(int32_t) { return CommandList(); }
bool NoRequest(int32_t) { return false; }
int32_t NoTrigger(int32_t) { return 0; }
void NoAction(int32_t) {}
Character* NoCharacterAt(int32_t) { return nullptr; }
Character* NoHero() { return nullptr; }
CharacterPlace NoPlace(const Character*) { return CharacterPlace{}; }
void NoSetPlace(Character*, const CharacterPlace&) {}
bool No() { return false; }
void Nothing() {}

constexpr MapQueries kNoMap{
    NoMapId,  NoEventIndex, NoEvents, NoEventId,     NoPages, NoPage,     NoCurrentPage, NoRequest,
    NoTrigger, NoAction,    NoAction, NoAction,      NoAction, NoCharacterAt, NoHero,    NoCharacterAt,
    NoPlace,  NoSetPlace,   No,       Nothing,       No,      No,
};

}  // namespace

MapQueries NoMapQueries() { return kNoMap; }

constinit MapQueries MapLink = kNoMap;
