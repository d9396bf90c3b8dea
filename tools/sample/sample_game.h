#pragma once
// The bundled sample game: every file of a small game folder, written with the project's writers and
// drawn and composed by the generator itself. The opening (a common event that runs once) shows a title
// picture and a string picture, waits for the confirm key, flashes the screen, dissolves to the map
// through a rule transition while the screen tone turns from night to day, and greets the player with a
// message; the cancel key at the title loads the saved game instead. The village map has walls, a pond (an
// animated autotile), a counter with a merchant who talks and asks a choice, bushes, trees, a wandering
// dog behind a fence and the sky as a panorama; the hero walks with a follower; the door of the house
// plays a sound and leads to the second map, where the elder saves the game after his last words. Music
// is a MIDI tune, the brook an Ogg Vorbis loop, the effects WAV files.
#include <cstdint>
#include <filesystem>
#include <string>

#include "data/map_file.h"

namespace sample {

// Writes the game into `folder` (created when missing), replacing the files it makes and leaving
// everything else there (saves, screenshots, the player's Game.ini) alone; Game.ini is written only when
// there is none. False when a file could not be made; `error` then names it.
bool WriteSampleGame(const std::filesystem::path& folder, std::string* error = nullptr);

// The map the game writes for a map id of the layout below (the default map for any other id).
MapData SampleGameMap(int mapId);

// Where things are, for tests that play the game. Positions are in tiles.
namespace layout {
inline constexpr int kVillageMap = 0;
inline constexpr int kHouseMap = 1;
inline constexpr int kStartX = 10, kStartY = 8;            // the hero's start on the village map
inline constexpr int kMerchantX = 5, kMerchantY = 4;       // behind the counter of row 5
inline constexpr int kCounterY = 5;
inline constexpr int kDoorX = 20, kDoorY = 6;              // the house door on the village map
inline constexpr int kHouseArrivalX = 10, kHouseArrivalY = 11;
inline constexpr int kElderX = 10, kElderY = 4;
// Normal variables (store IDs).
inline constexpr int32_t kOpeningDoneVariable = 2000000;  // 1 once the opening has run
inline constexpr int32_t kAppleChoiceVariable = 2000001;  // 1 bought the apple, 2 declined
inline constexpr int32_t kTitleKeyVariable = 2000009;     // the key that ended the title
// The title's key codes: confirm starts a new game, cancel loads the saved game.
inline constexpr int32_t kConfirmKeyCode = 10, kCancelKeyCode = 11;
// The elder saves the game into this slot after his last words; the title loads it.
inline constexpr int32_t kSaveSlot = 1;
// The picture numbers of the opening and the message frame.
inline constexpr int kTitlePicture = 1, kCaptionPicture = 2, kPromptPicture = 3, kMessageFramePicture = 50;
}  // namespace layout

}  // namespace sample
