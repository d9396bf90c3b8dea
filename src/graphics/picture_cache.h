#pragma once
// The picture file cache: the image files that numbered pictures show. Unlike the map's graphic cache it is
// keyed by file name and split together, it lives across map transfers, and an entry is freed as soon as no
// picture of Pictures shows its file any more. Each entry is one image for the whole file plus its pieces
// (the pattern cells of a picture), cut row by row.
//
// Parallel lists indexed alike, one index per entry in load order; erasing an entry shifts the later ones
// down. PictureSlot::PictureControl finds or loads an entry and hands it to one picture,
// ReleasePictureFile frees entries that no picture uses, PictureList::RePictureControl rebuilds all of
// them after the display lost its images.
#include <cstdint>
#include <string>
#include <vector>

// File names relative to the data folder, byte for byte as the picture names them.
extern std::vector<std::string> PictureFileNames;
// The whole image of each entry.
extern std::vector<int> PictureImageHandles;
// The split asked for when the entry was made (the key together with the name).
struct PictureSplitLists {
  std::vector<int32_t> x;
  std::vector<int32_t> y;
};
extern PictureSplitLists PictureSplitCounts;
// The pieces of each entry, row by row.
extern std::vector<std::vector<int>> PicturePieceHandles;
// Image width / split X and image height / split Y of each entry.
extern std::vector<int32_t> PicturePieceWidths;
extern std::vector<int32_t> PicturePieceHeights;

// Frees every entry of that name (any split) unless a picture of Pictures still shows the file. With
// includeOwn 0 the picture numbered pictureNumber does not count as a user; with 1 every picture counts.
// An empty name frees nothing.
void ReleasePictureFile(const std::string& name, int includeOwn, int32_t pictureNumber);
// Deletes every image of the cache and empties every list.
void ReleaseAllPictureFiles();
// The cache index of the entry with that name and split, or -1.
int32_t FindPictureFile(const std::string& name, int32_t splitX, int32_t splitY);
