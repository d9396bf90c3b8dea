/*
 * Writes the whole sample game into a folder: generated graphics and sounds, game settings, three
 * databases, one common event, a tile set and two maps, each through a writer of the data layer.
 * Texts are Shift-JIS byte strings and game paths use backslashes; DataPath turns such a path into
 * a host path below Data. Maps are drawn as rows of characters that FillLayers turns into tile
 * numbers from layout, and their events carry command lists built by small helpers around
 * MakeEventCommand. Picture numbers, variables, the save slot and map positions come from layout,
 * so the maps, commands and databases refer to the same values. WriteSampleGame runs every write,
 * keeps going after a failure and reports the first failed path.
 */
#include "sample/sample_game.h"

#include <array>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "sample/art.h"
#include "sample/audio.h"
#include "sample/canvas.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/keyed_data_file.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace sample {

namespace {

using namespace layout;

// --- Texts of the game (Shift-JIS) ---

// はじまりの村
const std::string kGameTitle = "\x82\xCD\x82\xB6\x82\xDC\x82\xE8\x82\xCC\x91\xBA";
// 長老の家
const std::string kHouseName = "\x92\xB7\x98V\x82\xCC\x89\xC6";
// \f[30]\E\c[3]～ はじまりの村 ～
const std::string kTitleCaption =
    "\\f[30]\\E\\c[3]\x81\x60 \x82\xCD\x82\xB6\x82\xDC\x82\xE8\x82\xCC\x91\xBA \x81\x60";
// \f[20]\EZ・Enter：はじめから　　X：つづきから
const std::string kTitlePrompt =
    "\\f[20]\\EZ\x81" "EEnter\x81" "F\x82\xCD\x82\xB6\x82\xDF\x82\xA9\x82\xE7\x81\x40\x81\x40X\x81" "F\x82\xC2\x82"
    "\xC3\x82\xAB\x82\xA9\x82\xE7";
// \c[2]長老\c[0]「ようこそ、はじまりの村へ！
// 　矢印キーで歩き、Zキーで人に話しかけたり
// 　ものを調べたりできるぞ。」
const std::string kWelcome =
    "\\c[2]\x92\xB7\x98V\\c[0]\x81u\x82\xE6\x82\xA4\x82\xB1\x82\xBB\x81" "A\x82\xCD\x82\xB6\x82\xDC\x82\xE8\x82\xCC"
    "\x91\xBA\x82\xD6\x81I\n\x81@\x96\xEE\x88\xF3\x83L\x81[\x82\xC5\x95\xE0\x82\xAB\x81" "AZ\x83L\x81[\x82\xC5\x90l"
    "\x82\xC9\x98" "b\x82\xB5\x82\xA9\x82\xAF\x82\xBD\x82\xE8\n\x81@\x82\xE0\x82\xCC\x82\xF0\x92\xB2\x82\xD7\x82\xBD"
    "\x82\xE8\x82\xC5\x82\xAB\x82\xE9\x82\xBC\x81" "B\x81v";
// \c[4]商人\c[0]「いらっしゃい！　とれたての
// 　\i[1]\c[1]リンゴ\c[0]がひとつ\c[3]５０ゴールド\c[0]\i[2]だよ。
// 　おひとついかが？」
const std::string kMerchantOffer =
    "\\c[4]\x8F\xA4\x90l\\c[0]\x81u\x82\xA2\x82\xE7\x82\xC1\x82\xB5\x82\xE1\x82\xA2\x81I\x81@\x82\xC6\x82\xEA\x82\xBD"
    "\x82\xC4\x82\xCC\n\x81@\\i[1]\\c[1]\x83\x8A\x83\x93\x83S\\c[0]\x82\xAA\x82\xD0\x82\xC6\x82\xC2\\c[3]\x82T\x82O"
    "\x83S\x81[\x83\x8B\x83h\\c[0]\\i[2]\x82\xBE\x82\xE6\x81" "B\n\x81@\x82\xA8\x82\xD0\x82\xC6\x82\xC2\x82\xA2\x82\xA9"
    "\x82\xAA\x81H\x81v";
// 買う / やめておく
const std::string kBuy = "\x94\x83\x82\xA4";
// kBuy and kDecline are the choice's two rows, in that order, as MerchantCommands passes them.
const std::string kDecline = "\x82\xE2\x82\xDF\x82\xC4\x82\xA8\x82\xAD";
// \c[4]商人\c[0]「まいどあり！\i[3]」
// \i[1]\c[1]リンゴ\c[0]を手に入れた。
const std::string kMerchantThanks =
    "\\c[4]\x8F\xA4\x90l\\c[0]\x81u\x82\xDC\x82\xA2\x82\xC7\x82\xA0\x82\xE8\x81I\\i[3]\x81v\n\\i[1]\\c[1]\x83\x8A"
    "\x83\x93\x83S\\c[0]\x82\xF0\x8E\xE8\x82\xC9\x93\xFC\x82\xEA\x82\xBD\x81" "B";
// \c[4]商人\c[0]「そうかい、またどうぞ。」
const std::string kMerchantBye =
    "\\c[4]\x8F\xA4\x90l\\c[0]\x81u\x82\xBB\x82\xA4\x82\xA9\x82\xA2\x81" "A\x82\xDC\x82\xBD\x82\xC7\x82\xA4\x82\xBC\x81"
    "B\x81v";
// \c[5]いぬ\c[0]「ワン！　ワンワン！」
const std::string kDogBark =
    "\\c[5]\x82\xA2\x82\xCA\\c[0]\x81u\x83\x8F\x83\x93\x81I\x81@\x83\x8F\x83\x93\x83\x8F\x83\x93\x81I\x81v";
// \c[3]長老の家\c[0]
// とびらの前まで歩くと、中に入れます。
const std::string kSignText =
    "\\c[3]\x92\xB7\x98V\x82\xCC\x89\xC6\\c[0]\n\x82\xC6\x82\xD1\x82\xE7\x82\xCC\x91O\x82\xDC\x82\xC5\x95\xE0\x82\xAD"
    "\x82\xC6\x81" "A\x92\x86\x82\xC9\x93\xFC\x82\xEA\x82\xDC\x82\xB7\x81" "B";
// \c[2]長老\c[0]「おお、\c[1]リンゴ\c[0]を買ったのか。
// 　あの店のリンゴは村いちばんじゃ。」
const std::string kElderApple =
    "\\c[2]\x92\xB7\x98V\\c[0]\x81u\x82\xA8\x82\xA8\x81" "A\\c[1]\x83\x8A\x83\x93\x83S\\c[0]\x82\xF0\x94\x83\x82\xC1"
    "\x82\xBD\x82\xCC\x82\xA9\x81" "B\n\x81@\x82\xA0\x82\xCC\x93X\x82\xCC\x83\x8A\x83\x93\x83S\x82\xCD\x91\xBA\x82\xA2"
    "\x82\xBF\x82\xCE\x82\xF1\x82\xB6\x82\xE1\x81" "B\x81v";
// \c[2]長老\c[0]「よく来たな。
// 　ゆっくりしていきなさい。」
const std::string kElderHello =
    "\\c[2]\x92\xB7\x98V\\c[0]\x81u\x82\xE6\x82\xAD\x97\x88\x82\xBD\x82\xC8\x81" "B\n\x81@\x82\xE4\x82\xC1\x82\xAD"
    "\x82\xE8\x82\xB5\x82\xC4\x82\xA2\x82\xAB\x82\xC8\x82\xB3\x82\xA2\x81" "B\x81v";
// \c[2]長老\c[0]「遊んでくれてありがとう！\i[4]
// 　旅の記録はつけておくぞ。
// 　タイトルでXキーを押せば、つづきからじゃ。」
const std::string kElderBye =
    "\\c[2]\x92\xB7\x98V\\c[0]\x81u\x97V\x82\xF1\x82\xC5\x82\xAD\x82\xEA\x82\xC4\x82\xA0\x82\xE8\x82\xAA\x82"
    "\xC6\x82\xA4\x81I\\i[4]\n\x81\x40\x97\xB7\x82\xCC\x8BL\x98\x5E\x82\xCD\x82\xC2\x82\xAF\x82\xC4\x82\xA8"
    "\x82\xAD\x82\xBC\x81" "B\n\x81\x40\x83\x5E\x83" "C\x83g\x83\x8B\x82\xC5X\x83L\x81[\x82\xF0\x89\x9F\x82"
    "\xB9\x82\xCE\x81" "A\x82\xC2\x82\xC3\x82\xAB\x82\xA9\x82\xE7\x82\xB6\x82\xE1\x81" "B\x81v";
// 本がぎっしりと並んでいる。
// \c[2]『空に浮かぶ村の歴史』\c[0]……むずかしそうだ。
const std::string kShelfText =
    "\x96{\x82\xAA\x82\xAC\x82\xC1\x82\xB5\x82\xE8\x82\xC6\x95\xC0\x82\xF1\x82\xC5\x82\xA2\x82\xE9\x81" "B\n\\c[2]"
    "\x81w\x8B\xF3\x82\xC9\x95\x82\x82\xA9\x82\xD4\x91\xBA\x82\xCC\x97\xF0\x8Ej\x81x\\c[0]\x81" "c\x81" "c\x82\xDE\x82\xB8"
    "\x82\xA9\x82\xB5\x82\xBB\x82\xA4\x82\xBE\x81" "B";

// --- Files of the data folder (game paths, relative to Data) ---

const char kTileImage[] = "MapChip\\Village.png";
const char kWaterImage[] = "MapChip\\Water.png";
const char kHeroSheet[] = "CharaChip\\Hero.png";
const char kFollowerSheet[] = "CharaChip\\Follower.png";
const char kMerchantSheet[] = "CharaChip\\Merchant.png";
const char kElderSheet[] = "CharaChip\\Elder.png";
const char kDogSheet[] = "CharaChip\\Dog.png";
const char kShadowSheet[] = "CharaChip\\Shadow.png";
const char kTitleImage[] = "Picture\\Title.png";
const char kSkyImage[] = "Panorama\\Sky.png";
const char kRuleImage[] = "Transition\\Iris.png";
const char kWindowImage[] = "SystemFile\\Window.png";
const char kChoiceCursorImage[] = "SystemFile\\ChoiceCursor.png";
const char kWaitCursorImage[] = "SystemFile\\WaitCursor.png";
// The map files are listed in the Maps type of SystemDatabase and written by WriteSampleGame at
// these same game paths, so both uses go through these constants.
const char kVillageMapFile[] = "MapData\\Village.map";
const char kHouseMapFile[] = "MapData\\House.map";
// Named by the BGM and BGS rows of SystemDatabase and written from VillageTune and BrookAmbience.
const char kTuneFile[] = "BGM\\Village.mid";
const char kBrookFile[] = "BGS\\Brook.ogg";

// Sound effects by data number of the system database's effect type.
enum Effect : int { kCursorSe = 0, kDecideSe = 1, kCancelSe = 2, kDoorSe = 3, kChimeSe = 4 };
// Indexed by Effect, so the enum's values, these files, effectNames in SystemDatabase and the
// sound generators in WriteSampleGame must all keep one order.
const std::array<const char*, 5> kEffectFiles = {"SE\\Cursor.wav", "SE\\Decide.wav", "SE\\Cancel.wav", "SE\\Door.wav",
                                                 "SE\\Chime.wav"};

// A host path below the game folder for a game path such as "MapChip\\Village.png" inside Data.
std::filesystem::path DataPath(const std::filesystem::path& game, const std::string& gamePath) {
  // Each backslash-separated part becomes its own path component, so "MapChip\\Village.png" turns
  // into game/Data/MapChip/Village.png with the host's separator.
  std::filesystem::path path = game / "Data";
  size_t start = 0;
  while (true) {
    // The last part has no backslash after it: npos then takes the rest of the string and ends the
    // loop.
    const size_t slash = gamePath.find('\\', start);
    path /= gamePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) return path;
    start = slash + 1;
  }
}

// --- Event commands ---

EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  // Every helper below puts its command's number first among the operands and passes the indent
  // through; Say and GoThroughDoor build theirs at indent 0, so their lists fit only at the top
  // level of a command list.
  return MakeEventCommand(indent, std::move(operands), std::move(strings));
}

// 100 in each of the three low bytes: 100 * 65536 + 100 * 256 + 100 = 6579300.
constexpr int32_t kNeutralColour = 100 * 65536 + 100 * 256 + 100;

// The variable of a store ID = value.
EventCommand SetVariable(int indent, int32_t id, int32_t value) { return Line(indent, {121, id, value, 0, 0}); }
// The effect's data number goes from bit 8 up, beside the fixed 2 << 4; kDoorSe (3) gives 32 + 768
// = 800.
EventCommand PlayEffect(int indent, int effect) { return Line(indent, {140, (2 << 4) | (effect << 8), 0}); }
EventCommand Wait(int indent, int ticks) { return Line(indent, {180, ticks}); }
// Screen tone (percentages, 100 neutral) or, with flash set, a flash of that colour.
EventCommand ScreenColour(int indent, int r, int g, int b, int frames, bool flash = false) {
  // Red, green and blue fill the low three bytes and the flash flag bit 24: a flash of 200, 200,
  // 200 packs to 200 + 51200 + 13107200 + 16777216 = 29935816.
  return Line(indent, {151, r | (g << 8) | (b << 16) | (flash ? 1 << 24 : 0), frames});
}
// A file picture, anchored at its top-left corner.
EventCommand ShowPicture(int indent, int number, const std::string& file, int x, int y, int frames) {
  return Line(indent, {150, 0x00, number, frames, 1, 1, 1, 255, x, y, 100, 0, 0}, {file});
}
// A string picture, anchored at its centre.
EventCommand ShowText(int indent, int number, const std::string& text, int x, int y, int frames) {
  return Line(indent, {150, 0x20 | (1 << 12), number, frames, 0, 0, 1, 255, x, y, 100, 0, 0}, {text});
}
EventCommand ErasePictures(int indent, int first, int last, int frames) {
  // Takes a range of picture numbers, first to last, in one command; the opening passes
  // kTitlePicture to kPromptPicture to remove its title pictures together.
  return Line(indent, {150, 2 | (1 << 24), first, frames, 0, kNeutralColour, last});
}

// The frame behind the message text: a window picture built from the window graphic.
EventCommand ShowMessageFrame(int indent) {
  // Uses kMessageFramePicture, the number HideMessageFrame erases, so a frame shown here is
  // removed by that call; the string is the window graphic's game path.
  return Line(indent, {150, 0x30, kMessageFramePicture, 6, 624, 180, 1, 255, 8, 292, 100, 0, 0}, {kWindowImage});
}
EventCommand HideMessageFrame(int indent) { return Line(indent, {150, 2, kMessageFramePicture, 6}); }

// A message in its frame.
std::vector<EventCommand> Say(const std::string& text) {
  // The frame goes up before the message and comes down after it, so each Say leaves the screen as
  // it found it.
  return {ShowMessageFrame(0), Line(0, {101}, {text}), HideMessageFrame(0)};
}

// Goes to a map with the door's sound, behind a short cross-fade.
std::vector<EventCommand> GoThroughDoor(int map, int x, int y) {
  // x and y are the arrival cell on map; the move sits between the 161 and 162 lines, in the same
  // place where the opening erases its title pictures.
  return {PlayEffect(0, kDoorSe), Line(0, {160, -1, 24}), Line(0, {161}), Line(0, {130, -1, x, y, map}),
          Line(0, {162})};
}

// The opening: runs once (while the opening variable is 0) as an autorun common event.
std::vector<EventCommand> OpeningCommands() {
  // The last command sets kOpeningDoneVariable to 1, which ends the autorun that WriteSampleGame
  // sets to run while that variable is 0. The three variable writes near the start store Effect
  // numbers, so they name rows of the SE type. Lines at indent 1 belong to the branch line just
  // before them, and the 499 line at indent 0 closes the block.
  return {
      // The follower joins the party; the choice window's sounds.
      Line(0, {270, 2, 2}, {kFollowerSheet}),
      SetVariable(0, 9000017, kDecideSe),
      SetVariable(0, 9000018, kCursorSe),
      SetVariable(0, 9000019, kCancelSe),
      // Night over the map while the title shows.
      ScreenColour(0, 0, 0, 0, 0),
      ShowPicture(0, kTitlePicture, kTitleImage, 0, 0, 30),
      Wait(0, 20),
      ShowText(0, kCaptionPicture, kTitleCaption, 320, 300, 20),
      ShowText(0, kPromptPicture, kTitlePrompt, 320, 452, 20),
      PlayEffect(0, kChimeSe),
      // Until the confirm key (a new game) or the cancel key (the saved game, when there is one: a load
      // that fails goes on with a new game).
      Line(0, {123, kTitleKeyVariable, 0x80 | 0x10 | 0x20}),
      Line(0, {111, 1, kTitleKeyVariable, kCancelKeyCode, 0x12}),  // == the cancel key
      Line(0, {401, 1}),
      Line(1, {220, 1, kSaveSlot}),
      Line(0, {499}),
      PlayEffect(0, kDecideSe),
      ScreenColour(0, 200, 200, 200, 24, true),
      Wait(0, 24),
      // The title dissolves through the rule into the map, whose tone then turns from night to day.
      Line(0, {160, 0, 60 | 0x10000}),
      Line(0, {161}),
      ErasePictures(0, kTitlePicture, kPromptPicture, 0),
      ScreenColour(0, 55, 60, 95, 0),
      Line(0, {162}),
      ScreenColour(0, 100, 100, 100, 90),
      Wait(0, 60),
      ShowMessageFrame(0),
      Line(0, {101}, {kWelcome}),
      HideMessageFrame(0),
      SetVariable(0, kOpeningDoneVariable, 1),
  };
}

// The choice stores 1 (bought) or 2 (declined) in kAppleChoiceVariable, which ElderCommands tests;
// both branches stay inside the one frame opened at the start and hidden at the end.
std::vector<EventCommand> MerchantCommands() {
  return {
      ShowMessageFrame(0),
      Line(0, {101}, {kMerchantOffer}),
      Line(0, {102, 2 | (3 << 4)}, {kBuy, kDecline}),  // cancel picks the second row
      Line(0, {401, 2}),
      SetVariable(1, kAppleChoiceVariable, 1),
      Line(1, {101}, {kMerchantThanks}),
      Line(0, {401, 3}),
      SetVariable(1, kAppleChoiceVariable, 2),
      Line(1, {101}, {kMerchantBye}),
      Line(0, {499}),
      HideMessageFrame(0),
  };
}

// The apple line sits under the branch for kAppleChoiceVariable equal to 1, the value the merchant
// stores after a purchase; the farewell follows in either case, and the save writes kSaveSlot, the
// slot the opening loads with the cancel key.
std::vector<EventCommand> ElderCommands() {
  return {
      ShowMessageFrame(0),
      Line(0, {111, 1, kAppleChoiceVariable, 1, 0x12}),  // the apple was bought
      Line(0, {401, 1}),
      Line(1, {101}, {kElderApple}),
      Line(0, {401, 0}),
      Line(1, {101}, {kElderHello}),
      Line(0, {499}),
      Line(0, {101}, {kElderBye}),
      HideMessageFrame(0),
      // The elder keeps the record of the journey: the game is saved once the frame has gone.
      Wait(0, 10),
      Line(0, {220, 0, kSaveSlot}),
  };
}

// --- Maps ---

// Ground layer characters.
int GroundTile(char c) {
  // Unlisted characters give -1, and FillLayers then leaves the ground cell as allocated; '~' is
  // handled before this is consulted.
  switch (c) {
    case '.': return kGrass;
    case ',': return kGrassTufts;
    case ':': return kPath;
    case 'L': return kCliffLip;
    case 'V': return kCliffFace;
    case 'S': return kStoneFloor;
    case 'R': return kRoof;
    case 'E': return kRoofEdge;
    case 'B': return kBrick;
    case 'D': return kDoorway;
    case 'W': return kStoneWall;
    case 'C': return kCounter;
    case '=': return kWoodFloor;
    case 'c': return kCarpet;
    case 'P': return kPlaster;
    case 'H': return kPlasterHigh;
    case 'N': return kWindowWall;
    case 'K': return kBookshelf;
    default: return -1;  // ' ' (nothing) and '~' (water)
  }
}

// Object layer characters (a tree's crown goes into the top layer, one row higher).
int ObjectTile(char c) {
  // Unlisted characters, spaces included, give -1 and place nothing on the object layer.
  switch (c) {
    case 'b': return kBush;
    case 'T': return kTreeTrunk;
    case 'f': return kFlowers;
    case 'F': return kFence;
    case 'r': return kRock;
    case 's': return kSign;
    case 'p': return kPot;
    case 't': return kTable;
    default: return -1;
  }
}

// The layers of a map drawn as rows of characters (every row as wide as the map).
void FillLayers(MapData& map, const std::vector<std::string>& ground, const std::vector<std::string>& objects) {
  // Precondition: ground and objects each hold at least h rows of at least w characters, since
  // they are indexed without checks; the maps below use exactly 26 rows of 28 and 15 rows of 20.
  const int w = map.header.width, h = map.header.height;
  map.AllocateLayers(true, 0, 0);
  auto water = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return true;  // the map's edge continues the water
    return ground[y][x] == '~';
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char g = ground[y][x];
      if (g == '~') {
        // Each quarter takes the pattern row its neighbours select.
        const int tl = AutotileDigit(water(x - 1, y), water(x, y - 1), water(x - 1, y - 1));
        const int tr = AutotileDigit(water(x + 1, y), water(x, y - 1), water(x + 1, y - 1));
        const int bl = AutotileDigit(water(x - 1, y), water(x, y + 1), water(x - 1, y + 1));
        const int br = AutotileDigit(water(x + 1, y), water(x, y + 1), water(x + 1, y + 1));
        // The four quarter digits are packed as decimal places above 2 * NoTileCell, tl in the
        // thousands down to br in the units: digits 1, 2, 3, 4 add 1234.
        map.layers[0][x][y] = 2 * NoTileCell + tl * 1000 + tr * 100 + bl * 10 + br;  // the first autotile
      } else if (GroundTile(g) >= 0) {
        map.layers[0][x][y] = GroundTile(g);
      }
      const int object = ObjectTile(objects[y][x]);
      if (object >= 0) map.layers[1][x][y] = object;
      // Layers are indexed [layer][x][y]; a trunk on the top row gets no crown because there is no
      // row above it.
      if (object == kTreeTrunk && y > 0) map.layers[2][x][y - 1] = kTreeTop;
    }
}

// Holds the settings of an event's single page that differ from event to event; Event copies them
// into page 0.
struct PageSpec {
  std::string sheet;  // empty: no graphic
  int trigger = 0;    // 0 confirm key, 3 hero touch
  int moveType = 0;   // 2: random
  uint8_t options = 0x02;  // walking animation
  std::vector<EventCommand> commands;
};

// Only pages[0] is filled and pageCount is set to 1, so every event built here has exactly one
// page; commandCount is kept equal to the number of commands.
MapEvent Event(int id, const std::string& name, int x, int y, PageSpec spec) {
  MapEvent event(id);
  event.name = name;
  event.x = x;
  event.y = y;
  EventPage& page = event.pages[0];
  page.graphic.fileName = spec.sheet;
  page.graphic.direction = 2;
  page.graphic.pattern = 1;
  page.conditions.triggerKind = static_cast<uint8_t>(spec.trigger);
  page.route.moveType = static_cast<uint8_t>(spec.moveType);
  page.route.optionFlags = spec.options;
  page.commands = std::move(spec.commands);
  page.commandCount = static_cast<int32_t>(page.commands.size());
  event.pageCount = 1;
  return event;
}

// The width and height must match the character rows: 28 columns and 26 rows. The Dog at (7, 19)
// stands inside the fence drawn in rows 17 to 21, and the Sign at (22, 8) sits on the 's' of the
// object rows, so moving a drawing means moving its event as well.
MapData VillageMap() {
  MapData map;
  map.header.name = kGameTitle;
  map.header.width = 28;
  map.header.height = 26;
  const std::vector<std::string> ground = {
      "                            ",
      "                            ",
      "      ....        ....      ",
      "  .EEEEEE........RRRRRRR..  ",
      "  .WSSSSW..,.....RRRRRRR... ",
      " ..CCCCCC....,...EEEEEEE... ",
      " ...::::.........BBBDBBB... ",
      " .:::::::::::::::::::::::.. ",
      " .,.......:.....,.......... ",
      " ......,..:...........,.... ",
      " .........:....~~~~........ ",
      " .........:...~~~~~~....... ",
      " .........:...~~~~~~....... ",
      " .........:....~~~~.....,.. ",
      " .....,...:................ ",
      " .........:.,.............. ",
      " .........:.........,...... ",
      " .......................... ",
      " ..............,........... ",
      " ........................,. ",
      " ......................,... ",
      "  ......................... ",
      " LLLLLLLLLLLLLLLLLLLLLLLLLL ",
      " VVVVVVVVVVVVVVVVVVVVVVVVVV ",
      " VVVVVVVVVVVVVVVVVVVVVVVVVV ",
      "                            ",
  };
  const std::vector<std::string> objects = {
      "                            ",
      "                            ",
      "                            ",
      "           T  T         f   ",
      "    p  p f                  ",
      "                         T  ",
      " r                          ",
      "                            ",
      "                      s  b  ",
      "            b      b        ",
      "  bbb   f                   ",
      "  bbbb       b        f   T ",
      "   bb               b       ",
      "                            ",
      " T            b          r  ",
      "      f                     ",
      "                        T   ",
      "   FFFFFFFFFF               ",
      "  TF        F      r f      ",
      "   F        F               ",
      "   F        F   T           ",
      "   FFFFFFFFFF               ",
      "                            ",
      "                            ",
      "                            ",
      "                            ",
  };
  FillLayers(map, ground, objects);
  map.events.push_back(Event(0, "Merchant", kMerchantX, kMerchantY, {kMerchantSheet, 0, 0, 0x02, MerchantCommands()}));
  map.events.push_back(Event(1, "Dog", 7, 19, {kDogSheet, 0, 2, 0x03, Say(kDogBark)}));
  // The door has no graphic and a touch trigger, and takes the hero to the house's arrival cell.
  map.events.push_back(Event(2, "Door", kDoorX, kDoorY, {"", 3, 0, 0x02, GoThroughDoor(kHouseMap, kHouseArrivalX, kHouseArrivalY)}));
  map.events.push_back(Event(3, "Sign", 22, 8, {"", 0, 0, 0x02, Say(kSignText)}));
  // eventCount must equal the number of events pushed above; the ids 0 to 3 follow the push order.
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

// 20 by 15 cells, walls in rows 1 and 2 and floor from row 3 to row 12; the Shelf at (5, 2) stands
// on a 'K' of the ground rows and the Exit at (10, 12) on the carpet cell there.
MapData HouseMap() {
  MapData map;
  map.header.name = kHouseName;
  map.header.width = 20;
  map.header.height = 15;
  const std::vector<std::string> ground = {
      "                    ",
      "    HHHHHHHHHHHH    ",
      "    PKKPNPPNPKKP    ",
      "    ============    ",
      "    ============    ",
      "    ===cccccc===    ",
      "    ===cccccc===    ",
      "    ===cccccc===    ",
      "    ===cccccc===    ",
      "    ============    ",
      "    ============    ",
      "    ============    ",
      "    ======c=====    ",
      "                    ",
      "                    ",
  };
  const std::vector<std::string> objects = {
      "                    ",
      "                    ",
      "                    ",
      "    p          p    ",
      "                    ",
      "             tt     ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
      "                    ",
  };
  FillLayers(map, ground, objects);
  map.events.push_back(Event(0, "Elder", kElderX, kElderY, {kElderSheet, 0, 0, 0x02, ElderCommands()}));
  // The exit puts the hero one row below the village door, off the door event's own cell.
  map.events.push_back(Event(1, "Exit", 10, 12, {"", 3, 0, 0x02, GoThroughDoor(kVillageMap, kDoorX, kDoorY + 1)}));
  map.events.push_back(Event(2, "Shelf", 5, 2, {"", 0, 0, 0x02, Say(kShelfText)}));
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

// flags holds 8 leading entries before the image's tiles, so tile t's flag is at 8 + t; entries 0
// and 1 cover the empty cell and the water, and every entry not set here stays 0. Flags combine by
// OR, so the counter's value is 0x0F | 0x80 = 0x8F. tags are all 0.
TileSetList Tiles() {
  TileSet set;
  set.name = kGameTitle;
  set.fileNames[0] = kTileImage;
  set.fileNames[1] = kWaterImage;
  const int count = 8 + kTileCount;
  set.flags.assign(count, 0);
  set.tags.assign(count, 0);
  constexpr int32_t kWall = 0x0F, kAbove = 0x10, kBushFlag = 0x40, kCounterFlag = 0x80;
  set.flags[0] = kWall;  // nothing: the sky around the island
  set.flags[1] = kWall;  // water
  auto flag = [&set](int tile, int32_t value) { set.flags[8 + tile] = value; };
  for (int tile : {kRoof, kRoofEdge, kBrick, kStoneWall, kTreeTrunk, kRock, kCliffFace, kTable, kBookshelf,
                   kWindowWall, kPot, kPlaster, kPlasterHigh, kSign})
    flag(tile, kWall);
  flag(kCounter, kWall | kCounterFlag);
  flag(kFence, kWall | kCounterFlag);  // the dog can be talked to across its fence
  flag(kBush, kBushFlag);
  flag(kTreeTop, kAbove);
  flag(kCliffLip, 0x01);  // no step down over the edge
  TileSetList list;
  list.sets = {set};
  return list;
}

// --- Databases ---

struct Column {
  std::string name;
  int32_t code;  // 1000 + i integer i, 2000 + i string i
};

struct Row {
  std::string name;
  std::vector<int32_t> integers;
  std::vector<std::string> strings;
};

// Rebuilds one database type from scratch: column codes and names go into parallel lists, the
// per-column definition lists are resized to the column count with empty defaults, and each row
// becomes a DbRow whose name lands in dataNames at the same index. Each row lists its integers and
// its strings separately, in the order of their columns.
void SetType(Database& db, int type, const std::string& name, const std::vector<Column>& columns,
             const std::vector<Row>& rows) {
  DbTypeData& data = db.types[type];
  DbTypeDefinition& definition = db.definitions[type];
  data.contentCodes.clear();
  definition.typeName = name;
  definition.contentNames.clear();
  for (const Column& column : columns) {
    data.contentCodes.push_back(column.code);
    definition.contentNames.push_back(column.name);
  }
  const size_t n = columns.size();
  definition.contentStrings.assign(n, std::string());
  definition.contentStringLists.assign(n, {});
  definition.contentIntegerLists.assign(n, {});
  definition.defaultValues.assign(n, 0);
  std::vector<DbRow> records;
  definition.dataNames.clear();
  for (const Row& row : rows) {
    records.push_back({row.integers, row.strings});
    definition.dataNames.push_back(row.name);
  }
  SetDbRows(data, records);
}

// All 15 types are first reset to empty, so types never set below (4, 5, 6 and 8) still exist,
// with no columns and no rows. Each Row gives its integers in the order of the integer columns:
// the SE rows give 80 for Volume and 0 for Speed and Release.
Database SystemDatabase() {
  Database db;
  db.types.resize(15);
  db.definitions.resize(15);
  for (int type = 0; type < 15; ++type) SetType(db, type, "", {}, {});
  const std::vector<Column> soundColumns = {{"File", 2000}, {"Volume", 1000}, {"Speed", 1001}, {"Loop start", 1002}};
  SetType(db, 0, "Maps", {{"File", 2000}, {"BGM", 1000}, {"BGS", 1001}, {"Loop", 1002}, {"Panorama", 1003}},
          {{"Village", {0, 0, 0, 0}, {kVillageMapFile}}, {"House", {-2, -1, 0, -1}, {kHouseMapFile}}});
  SetType(db, 1, "BGM", soundColumns, {{"Village", {80, 0, 0}, {kTuneFile}}});
  SetType(db, 2, "BGS", soundColumns, {{"Brook", {70, 0, 0}, {kBrookFile}}});
  std::vector<Row> effects;
  const char* effectNames[] = {"Cursor", "Decide", "Cancel", "Door", "Chime"};
  // Relies on effectNames holding as many entries as kEffectFiles; the row index is the data
  // number PlayEffect packs.
  for (size_t i = 0; i < kEffectFiles.size(); ++i) effects.push_back({effectNames[i], {80, 0, 0}, {kEffectFiles[i]}});
  SetType(db, 3, "SE", {{"File", 2000}, {"Volume", 1000}, {"Speed", 1001}, {"Release", 1002}}, effects);
  SetType(db, 7, "Start", {{"Map", 1000}, {"X", 1001}, {"Y", 1002}}, {{"Start", {kVillageMap, kStartX, kStartY}, {}}});
  SetType(db, 9, "Shadows", {{"File", 2000}}, {{"Shadow", {}, {kShadowSheet}}});
  SetType(db, 10, "Windows", {{"File", 2000}, {"Frames", 1000}},
          {{"Wait cursor", {kWaitCursorFrames}, {kWaitCursorImage}},
           {"Choice window", {0}, {kWindowImage}},
           {"Choice cursor", {1}, {kChoiceCursorImage}}});
  SetType(db, 11, "Transitions", {{"File", 2000}}, {{"Iris", {}, {kRuleImage}}});
  // Text colours \c[0] to \c[13] (13 is the ruby colour).
  const std::array<std::array<int, 3>, 14> colours = {{{255, 255, 255}, {255, 120, 120}, {128, 208, 255},
                                                       {255, 214, 80},  {136, 240, 136}, {255, 176, 96},
                                                       {192, 192, 192}, {64, 64, 64},    {255, 144, 255},
                                                       {255, 255, 144}, {255, 255, 255}, {224, 224, 224},
                                                       {32, 32, 32},    {255, 232, 168}}};
  std::vector<Row> colourRows;
  for (const auto& c : colours) colourRows.push_back({"", {c[0], c[1], c[2]}, {}});
  SetType(db, 12, "Text colours", {{"R", 1000}, {"G", 1001}, {"B", 1002}}, colourRows);
  SetType(db, 13, "Panoramas", {{"File", 2000}, {"Scroll X", 1000}, {"Scroll Y", 1001}, {"Divisor", 1002}},
          {{"Sky", {3, 0, 0}, {kSkyImage}}});
  // Names of the normal variables, for the variable viewer of a test play.
  std::vector<Row> variables;
  // Ten unnamed rows; only the three named here get a label, the others stay empty.
  for (int i = 0; i < 10; ++i) variables.push_back({"", {}, {}});
  variables[0].name = "Opening done";
  variables[1].name = "Apple (1 bought, 2 declined)";
  variables[9].name = "Title key";
  SetType(db, 14, "Variables", {}, variables);
  return db;
}

// The changeable database, saved with the game: the journey's record.
Database ChangeableDatabase() {
  // A single type with one integer column and one row whose value starts at 0.
  Database db;
  db.types.resize(1);
  db.definitions.resize(1);
  SetType(db, 0, "Journey", {{"Talks with the elder", 1000}}, {{"Journey", {0}, {}}});
  return db;
}

// --- The whole folder ---

GameSettingsRecord Settings() {
  // Fields not set keep the record's defaults; heroGraphic is the game path of the hero sheet that
  // WriteSampleGame writes.
  GameSettingsRecord settings;
  settings.title() = kGameTitle;
  settings.tileSize() = 32;
  settings.characterDirections() = 8;
  settings.movementDirections() = 8;
  settings.framesPerSecond() = 60;
  settings.shadows() = 1;
  settings.animationPatterns() = 3;
  settings.wholeTileMovement() = 1;
  settings.heroGraphic() = kHeroSheet;
  return settings;
}

// The player's settings for a first start, as the player itself writes them: a window, music and effects.
const char kGameIni[] =
    "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3  # 0:SE\xA5" "BGM\x82\xC8\x82\xB5 1:SE\x82\xCC"
    "\x82\xDD 2:BGM\x82\xCC\x82\xDD 3:SE+BGM\x82\xA0\x82\xE8\r\nFrameSkip=0\r\nProxy=\r\nProxyPort=\r\n"
    "ScreenShotFlag=1";

}  // namespace

// Builds the map anew on each call; any id other than the village or the house yields a
// default-constructed MapData.
MapData SampleGameMap(int mapId) {
  if (mapId == layout::kVillageMap) return VillageMap();
  if (mapId == layout::kHouseMap) return HouseMap();
  return MapData{};
}

// Writes graphics, sounds, then data files. check turns ok false at the first failure and fills
// *error, when given, for that first path only, while the later writes still run; the result is
// true only if every write succeeded.
bool WriteSampleGame(const std::filesystem::path& folder, std::string* error) {
  bool ok = true;
  auto check = [&](bool written, const std::filesystem::path& path) {
    if (!written && ok) {
      ok = false;
      if (error) *error = "cannot write " + path.string();
    }
  };
  auto png = [&](const std::string& gamePath, const Canvas& canvas, bool alpha = true) {
    const std::filesystem::path path = DataPath(folder, gamePath);
    check(WritePng(path, canvas, alpha), path);
  };
  // An empty buffer counts as failure, which covers an Ogg encoder that refuses and returns
  // nothing.
  auto bytes = [&](const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    check(!data.empty() && WriteHostFile(path, data), path);
  };

  std::error_code ignored;
  // Its error is ignored; only the file writes themselves are checked.
  std::filesystem::create_directories(folder / "Data" / "BasicData", ignored);

  // Graphics.
  png(kTileImage, TileSetImage());
  png(kWaterImage, WaterAutotile());
  png(kHeroSheet, CharacterSheet(Figure::kHero));
  png(kFollowerSheet, CharacterSheet(Figure::kFollower));
  png(kMerchantSheet, CharacterSheet(Figure::kMerchant));
  png(kElderSheet, CharacterSheet(Figure::kElder));
  png(kDogSheet, CharacterSheet(Figure::kDog));
  png(kShadowSheet, ShadowSheet());
  png(kTitleImage, TitlePicture(), false);
  png(kSkyImage, SkyPanorama(), false);
  png(kRuleImage, RuleImage(), false);
  png(kWindowImage, WindowSkin());
  png(kChoiceCursorImage, ChoiceCursor());
  png(kWaitCursorImage, WaitCursor());
  // Names icon001.png to icon004.png; the "icon00" prefix plus to_string gives three digits only
  // for 1 to 9.
  for (int icon = 1; icon <= 4; ++icon) png("BasicData\\icon00" + std::to_string(icon) + ".png", Icon(icon));

  // Sounds.
  bytes(DataPath(folder, kTuneFile), VillageTune());
  bytes(DataPath(folder, kBrookFile), EncodeOggVorbis(BrookAmbience(), 2, kAmbienceRate, 0.3f));
  // Same order as kEffectFiles and Effect, so generator i writes the file of effect i.
  const std::array<std::function<std::vector<int16_t>()>, 5> effects = {CursorSound, DecideSound, CancelSound,
                                                                        DoorSound, ChimeSound};
  for (size_t i = 0; i < effects.size(); ++i)
    bytes(DataPath(folder, kEffectFiles[i]), WavFile(effects[i](), kEffectRate));

  // Data. Fixed seeds keep every file the same from one generation to the next.
  check(WriteGameDat(folder / "Game.dat", Settings(), GameDatWriteOptions{7, true}), folder / "Game.dat");
  const std::filesystem::path basic = folder / "Data" / "BasicData";
  check(WriteDatabaseFiles(basic, "SysDataBase", SystemDatabase(), DatabaseWriteOptions{11}), basic / "SysDataBase");
  // The main database is written from a default-constructed, empty Database.
  check(WriteDatabaseFiles(basic, "DataBase", Database(), DatabaseWriteOptions{12}), basic / "DataBase");
  check(WriteDatabaseFiles(basic, "CDataBase", ChangeableDatabase(), DatabaseWriteOptions{13}), basic / "CDataBase");
  CommonEventList commonEvents;
  commonEvents.Resize(1);
  CommonEvent& opening = commonEvents.events[0];
  opening.name = "Opening";
  // Runs while kOpeningDoneVariable equals compareValue 0; the opening's last command sets it to
  // 1.
  opening.trigger = 0x21;  // autorun while the condition holds: variable == value
  opening.conditionVariable = kOpeningDoneVariable;
  opening.compareValue = 0;
  opening.commands = OpeningCommands();
  check(WriteCommonEventFile(basic / "CommonEvent.dat", commonEvents, DataFileScramble{false, 14}),
        basic / "CommonEvent.dat");
  check(WriteTileSetFile(basic / "TileSetData.dat", Tiles(), TileSetWordFlagsVersion, DataFileScramble{false, 15}),
        basic / "TileSetData.dat");
  check(WriteMapFile(DataPath(folder, kVillageMapFile), VillageMap(), DataFileScramble{false, 16}),
        DataPath(folder, kVillageMapFile));
  check(WriteMapFile(DataPath(folder, kHouseMapFile), HouseMap(), DataFileScramble{false, 17}),
        DataPath(folder, kHouseMapFile));

  // Written only when missing, so settings the player has changed survive a new generation; binary
  // mode keeps the \r\n line ends exactly as in kGameIni.
  if (!std::filesystem::exists(folder / "Game.ini")) {
    std::ofstream ini(folder / "Game.ini", std::ios::binary);
    ini << kGameIni;
    // The stream's state after the write is the success check.
    check(static_cast<bool>(ini), folder / "Game.ini");
  }
  return ok;
}

}  // namespace sample
