#pragma once
// The graphic cache: the images the map view draws (the tile image, the autotile images, character sheets
// and shadows, the panorama and the fog), each read once from the data folder, made into one image and
// cut into equal cells addressed by number. It lives for one map: a transfer to another map and the load
// of a save empty it (FreeAllGraphics), and the next drawing loads again what it needs.
//
// Three globals kept in step; an entry's index is its place in load order and never changes while the
// entry exists. Readers look a name up in GraphicIndexByName and take handles from GraphicHandleLists at
// that index; only the functions below write them.
//
// Beside the cache stands LoadGraphicSP, the uncached loader of the graphics their owners keep themselves.
// After a device loss the cache reloads its files with ReLoadGraphic, as part of the scene object's
// restore (SceneObject::RestoreGraphics).
//
// Names are relative to the data folder (DataFolder + name is read, loose or from an archive). A name that
// leaves the game folder counts as a missing file; an image that cannot be decoded is a failed load and is
// not cached.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/name_index_map.h"

// The key of the cache: the file name, byte for byte as the caller passed it (the split is not part of it).
extern NameIndexMap GraphicIndexByName;
// By index: element 0 the whole image, then the cells row by row, left to right: cell (column c, row r) is
// element 1 + r * splitX + c.
extern std::vector<std::vector<int>> GraphicHandleLists;
// By index: the number of columns (x) and rows (y) the entry was cut into.
struct GraphicSplitLists {
  std::vector<int32_t> x;
  std::vector<int32_t> y;
};
extern GraphicSplitLists GraphicSplitCounts;

// Makes sure the name is cached. cellSizeMode 0: splitX and splitY count columns and rows; 1: they are the
// width and height of one cell in pixels (made into counts by integer division; a cell larger than the
// image gives 0 columns or rows and the entry holds only the whole image). A name already cached keeps its
// first cutting. True when cached before, when the name is empty (nothing is cached) or when loaded; false
// (after a message box, caching nothing) when the file is missing or is not an image.
bool LoadGraphic(const std::string& name, int32_t splitX, int32_t splitY, int32_t cellSizeMode);
// Makes every entry again from its file, in the index's name order. True when all were made; false at the
// first file that is missing or not an image (after a message box): that entry and those after it keep
// their old images.
bool ReLoadGraphic();
// Deletes every image of the cache and empties it. Always true.
bool FreeAllGraphics();
// The cache index of a name, or -1.
int32_t FindGraphic(const std::string& name);
// The handle of part `part` (0 the whole image) of entry `index`, or -1 when either lies outside the cache.
int GraphicPart(int32_t index, int32_t part);
// The number of parts of entry `index` (whole image included), 0 outside the cache.
int32_t GraphicPartCount(int32_t index);

// Uncached load; the caller owns and deletes the result. Returns the whole image, or -1 when the name is
// empty (no message), the file is missing or is not an image (a message box unless quiet is 1). When
// `parts` is given and splitX or splitY is above 1, the list is emptied and receives the whole image
// followed by the splitX x splitY cells, row by row; otherwise the list is left as it was.
int LoadGraphicSP(const std::string& name, int32_t splitX, int32_t splitY, std::vector<int>* parts, int32_t quiet);

// Reads a data file whole and makes it one image: the handle, or nothing when the file is missing or is
// not an image. Used by both image caches. A file that is no image is remembered by its path and
// contents: reading it again unchanged gives nothing at once, without decoding, and sets `reportedBefore`
// so that its failure is reported only once.
std::optional<int> ReadImageFile(const std::string& path, bool* reportedBefore = nullptr);

