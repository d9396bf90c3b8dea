/*
 * Caches named images split into cells. LoadGraphic reads each name under DataFolder once and
 * appends an entry to three tables kept in step by index: the name map, the split counts and the
 * handle lists, where each list holds the whole image followed by its cells. ReLoadGraphic
 * rebuilds every list from the files using the stored counts, and FreeAllGraphics empties all
 * three tables together. LoadGraphicSP loads outside the cache into the caller's vector. Every
 * read goes through ReadImageFile, which remembers files that failed to decode, so an unchanged
 * broken file is refused without decoding and reported only once.
 */
#include "graphics/graphic_cache.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "common/checked_math.h"
#include "common/format.h"
#include "core/globals.h"
#include "graphics/graphic_messages.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {



void ShowFileError(const std::string& text) { ShowMessageBox(text, kGraphicFileErrorCaption, MB_KIND_OK_CANCEL); }


// Appends the whole image and its splitX x splitY cells, row by row, each w / splitX by h / splitY.
void AppendCells(std::vector<int>& list, int whole, int32_t splitX, int32_t splitY) {
  int width = 0, height = 0;
  GetImageSize(whole, &width, &height);
  // Cell sizes are whole pixels; for example, 100 pixels split 3 ways gives 33-pixel cells, and
  // the last pixel column is left unused.
  const int32_t cellWidth = CheckedDiv(width, splitX);
  const int32_t cellHeight = CheckedDiv(height, splitY);
  list.push_back(whole);
  for (int32_t row = 0; row < splitY; ++row)
    for (int32_t column = 0; column < splitX; ++column)
      list.push_back(CreateSubImage(column * cellWidth, row * cellHeight, cellWidth, cellHeight, whole));
}

void DeleteHandles(std::vector<int>& list) {
  for (int handle : list) DeleteImage(handle, 0);
  list.clear();
}

}  // namespace

namespace {

// Files that were read but are no image, by path, with their size and a hash of their bytes: while a file
// stays the same it is refused without being decoded again, and reported only the first time.
struct DamagedImage {
  size_t size = 0;
  uint64_t hash = 0;
};

std::unordered_map<std::string, DamagedImage>& DamagedImages() {
  static std::unordered_map<std::string, DamagedImage> damaged;
  return damaged;
}

uint64_t HashBytes(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ULL;
  // A 64-bit multiply-xor hash over every byte; together with the size, it tells whether a damaged
  // file has changed.
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
  return h;
}

}  // namespace

// reportedBefore becomes true only for an unchanged file already known to be damaged. A missing
// file, or a first decode failure, returns with it false so the caller reports it. A successful
// decode forgets the file, so a later damage is reported again.
std::optional<int> ReadImageFile(const std::string& path, bool* reportedBefore) {
  if (reportedBefore) *reportedBefore = false;
  const auto bytes = ReadWholeDataFile(path);
  if (!bytes) return std::nullopt;
  const DamagedImage seen{bytes->size(), HashBytes(*bytes)};
  auto& damaged = DamagedImages();
  if (auto it = damaged.find(path);
      it != damaged.end() && it->second.size == seen.size && it->second.hash == seen.hash) {
    if (reportedBefore) *reportedBefore = true;
    return std::nullopt;
  }
  const int image = CreateImageFromMemory(bytes->data(), bytes->size(), nullptr, 0, 1, 0);
  if (image <= 0) {
    damaged[path] = seen;
    return std::nullopt;
  }
  damaged.erase(path);
  return image;
}

bool LoadGraphic(const std::string& name, int32_t splitX, int32_t splitY, int32_t cellSizeMode) {
  // A name already cached returns true without reading the file; an empty name returns true with
  // nothing loaded.
  if (GraphicIndexByName.Find(name) != -1) return true;
  if (name.empty()) return true;
  const std::string path = DataFolder + name;
  bool reported = false;
  const std::optional<int> whole = ReadImageFile(path, &reported);
  if (!whole) {
    if (!reported) ShowFileError(FormatText(kLoadGraphicMissing, path.c_str()));
    return false;
  }
  int width = 0, height = 0;
  GetImageSize(*whole, &width, &height);
  // In cell-size mode the split values are pixel sizes turned into counts; for example, a 96-pixel
  // width with 32 gives 3.
  if (cellSizeMode == 1) {
    splitX = CheckedDiv(width, splitX);
    splitY = CheckedDiv(height, splitY);
  }
  const int32_t index = static_cast<int32_t>(GraphicHandleLists.size());
  GraphicIndexByName.Set(name, index);
  GraphicSplitCounts.x.push_back(splitX);
  GraphicSplitCounts.y.push_back(splitY);
  GraphicHandleLists.emplace_back();
  AppendCells(GraphicHandleLists.back(), *whole, splitX, splitY);
  return true;
}

bool ReLoadGraphic() {
  for (const auto& [name, index] : GraphicIndexByName.Entries()) {
    if (name.empty()) continue;
    const std::string path = DataFolder + name;
    bool reported = false;
    const std::optional<int> whole = ReadImageFile(path, &reported);
    // The first unreadable file ends the reload with false; lists before it are rebuilt and the
    // rest keep their old handles.
    if (!whole) {
      if (!reported) ShowFileError(FormatText(kReLoadGraphicMissing, path.c_str(), name.c_str()));
      return false;
    }
    if (index < 0 || static_cast<size_t>(index) >= GraphicHandleLists.size()) {
      DeleteImage(*whole, 0);
      continue;
    }
    std::vector<int>& list = GraphicHandleLists[static_cast<size_t>(index)];
    DeleteHandles(list);
    AppendCells(list, *whole, GraphicSplitCounts.x[static_cast<size_t>(index)],
                GraphicSplitCounts.y[static_cast<size_t>(index)]);
  }
  return true;
}

bool FreeAllGraphics() {
  for (std::vector<int>& list : GraphicHandleLists) DeleteHandles(list);
  GraphicHandleLists.clear();
  GraphicIndexByName.Clear();
  GraphicSplitCounts.x.clear();
  GraphicSplitCounts.y.clear();
  return true;
}

int32_t FindGraphic(const std::string& name) { return GraphicIndexByName.Find(name); }

// Part 0 is the whole image and parts 1 onward are the cells; a bad index or part gives -1.
int GraphicPart(int32_t index, int32_t part) {
  if (index < 0 || static_cast<size_t>(index) >= GraphicHandleLists.size()) return -1;
  const std::vector<int>& list = GraphicHandleLists[static_cast<size_t>(index)];
  if (part < 0 || static_cast<size_t>(part) >= list.size()) return -1;
  return list[static_cast<size_t>(part)];
}

int32_t GraphicPartCount(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= GraphicHandleLists.size()) return 0;
  return static_cast<int32_t>(GraphicHandleLists[static_cast<size_t>(index)].size());
}

int LoadGraphicSP(const std::string& name, int32_t splitX, int32_t splitY, std::vector<int>* parts, int32_t quiet) {
  if (name.empty()) return -1;
  const std::string path = DataFolder + name;
  bool reported = false;
  const std::optional<int> whole = ReadImageFile(path, &reported);
  if (!whole) {
    if (quiet != 1 && !reported) ShowFileError(FormatText(kLoadGraphicSpMissing, path.c_str(), splitX, splitY));
    return -1;
  }
  // The caller's vector is cleared and filled only on success and when one of the splits is more
  // than 1; otherwise it is left as it was. The returned whole-image handle belongs to the caller,
  // since nothing is cached here.
  if (parts && (splitX > 1 || splitY > 1)) {
    parts->clear();
    AppendCells(*parts, *whole, splitX, splitY);
  }
  return *whole;
}

