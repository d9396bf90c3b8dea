/*
 * Loads the image files that pictures show into a cache shared by every picture, cuts each file
 * into pieces and hands an entry's handles to a picture slot. It also frees entries that no
 * picture still shows and reloads every entry after the images were lost. Each entry is one index
 * across the parallel lists of the header, so a load pushes one value onto every list and an erase
 * removes that index from all of them. RePictureControl reloads the cache first and then runs
 * PictureControl again for each slot, so the slots take up the new handles.
 */
#include "graphics/picture_cache.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "common/format.h"
#include "core/globals.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_messages.h"
#include "graphics/pictures.h"
#include "graphics/text_messages.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {



// The box of a missing picture file; none for an empty name or the neutral value of a failed string read,
// which was reported where it was read.
void ShowMissing(const char* format, const std::string& name, const std::string& path) {
  if (name.empty() || name == kPictureErrorName) return;
  ShowMessageBox(FormatText(format, path.c_str()), kFileReadErrorCaption, MB_KIND_OK_CANCEL);
}


// A split below 1 counts as 1.
int32_t AtLeastOne(int32_t split) { return split < 1 ? 1 : split; }

// Cuts the pieces row by row, each width / splitX by height / splitY.
std::vector<int> CutPieces(int whole, int32_t splitX, int32_t splitY, int32_t pieceWidth, int32_t pieceHeight) {
  std::vector<int> pieces;
  // The product is taken in 64 bits so that a large split cannot overflow int32_t; UsedSplit has
  // already made both counts at least 1.
  pieces.reserve(static_cast<size_t>(static_cast<int64_t>(splitX) * splitY));
  for (int32_t row = 0; row < splitY; ++row)
    for (int32_t column = 0; column < splitX; ++column)
      pieces.push_back(CreateSubImage(column * pieceWidth, row * pieceHeight, pieceWidth, pieceHeight, whole));
  return pieces;
}

// The split the cutting uses for an image of width x height: the asked split (at least 1 x 1), or 1 x 1
// (after the report) when the image is smaller than the split.
void UsedSplit(int32_t askedX, int32_t askedY, int width, int height, bool report, int32_t* splitX,
               int32_t* splitY) {
  *splitX = AtLeastOne(askedX);
  *splitY = AtLeastOne(askedY);
  // This tests the asked counts, not the ones raised to 1, so a split of 0 or below never reports.
  // For example, asking 4 x 4 of a 3 x 10 image falls back to 1 x 1.
  if (width < askedX || height < askedY) {
    if (report) ReportError(FormatText(kPictureSplitTooLargeFormat, askedX, askedY, width, height), FormatErrorLocation(), "");
    *splitX = 1;
    *splitY = 1;
  }
}

// The list positions stay in place; every caller either overwrites the handles or erases the entry
// afterwards.
void DeleteEntryImages(size_t index) {
  DeleteImage(PictureImageHandles[index], 0);
  for (int piece : PicturePieceHandles[index]) DeleteImage(piece, 0);
}

// Every list must lose the same index, or names and handles of later entries would no longer line
// up.
void EraseEntry(size_t index) {
  const auto at = [index](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(index)); };
  at(PictureFileNames);
  at(PictureImageHandles);
  at(PictureSplitCounts.x);
  at(PictureSplitCounts.y);
  at(PicturePieceHandles);
  at(PicturePieceWidths);
  at(PicturePieceHeights);
}

}  // namespace

int32_t FindPictureFile(const std::string& name, int32_t splitX, int32_t splitY) {
  for (size_t i = 0; i < PictureFileNames.size(); ++i) {
    // The key is the split as asked, not the split used, so asking 0 x 0 and 1 x 1 of one file
    // makes two entries.
    if (PictureFileNames[i] == name && PictureSplitCounts.x[i] == splitX && PictureSplitCounts.y[i] == splitY)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool PictureSlot::PictureControl(const std::string& name, int32_t askedX, int32_t askedY) {
  const std::string path = DataFolder + name;
  int32_t index = FindPictureFile(name, askedX, askedY);
  // A failed read returns false before any member of the slot is touched.
  if (index < 0) {
    bool reported = false;
    const std::optional<int> whole = ReadImageFile(path, &reported);
    if (!whole) {
      if (!reported) ShowMissing(kPictureControlMissingFormat, name, path);
      return false;
    }
    int width = 0, height = 0;
    GetImageSize(*whole, &width, &height);
    int32_t cutX = 1, cutY = 1;
    // Only the first load reports a split that is too fine; the reload in RePictureControl passes
    // false.
    UsedSplit(askedX, askedY, width, height, true, &cutX, &cutY);
    // Integer division drops the remainder, so a 100-pixel-wide image split 3 gives 33-pixel
    // pieces covering 99 pixels, and the last column lies in no piece.
    const int32_t w = width / cutX;
    const int32_t h = height / cutY;
    PictureFileNames.push_back(name);
    PictureImageHandles.push_back(*whole);
    // The asked values are stored so that a later identical request finds this entry.
    PictureSplitCounts.x.push_back(askedX);
    PictureSplitCounts.y.push_back(askedY);
    PicturePieceWidths.push_back(w);
    PicturePieceHeights.push_back(h);
    PicturePieceHandles.push_back(CutPieces(*whole, cutX, cutY, w, h));
    index = static_cast<int32_t>(PictureFileNames.size()) - 1;
  }
  const size_t i = static_cast<size_t>(index);
  image = PictureImageHandles[i];
  previousPieces = pieces;
  pieces = PicturePieceHandles[i];
  // The sizes being replaced are what Draw interpolates from while a change runs.
  previousPieceWidth = pieceWidth;
  previousPieceHeight = pieceHeight;
  pieceWidth = PicturePieceWidths[i];
  pieceHeight = PicturePieceHeights[i];
  // The split used: 1 x 1 when the entry fell back to a single piece.
  const int64_t asked = static_cast<int64_t>(AtLeastOne(askedX)) * AtLeastOne(askedY);
  // The piece count differs from the asked product only after a fallback. For example, asking 3 x
  // 3 of a 2 x 2 image yields 1 piece instead of 9, so the split becomes 1 x 1.
  const bool whole = static_cast<int64_t>(pieces.size()) != asked;
  splitX = whole ? 1 : AtLeastOne(askedX);
  splitY = whole ? 1 : AtLeastOne(askedY);
  return true;
}

void ReleasePictureFile(const std::string& name, int includeOwn, int32_t pictureNumber) {
  if (name.empty()) return;
  // Any picture that counts as a user and still names the file keeps every entry of it.
  for (const PictureSlot& slot : Pictures.slots) {
    if (includeOwn == 0 && slot.number == pictureNumber) continue;
    if (slot.fileName == name) return;
  }
  for (size_t i = 0; i < PictureFileNames.size();) {
    if (PictureFileNames[i] != name) {
      ++i;
      continue;
    }
    // i is not advanced after an erase, because the next entry has shifted into i; every split of
    // the name goes.
    DeleteEntryImages(i);
    EraseEntry(i);
  }
}

void ReleaseAllPictureFiles() {
  // The images are deleted while the lists still hold their handles, and only then are the lists
  // emptied.
  for (size_t i = 0; i < PictureFileNames.size(); ++i) DeleteEntryImages(i);
  PictureFileNames.clear();
  PictureImageHandles.clear();
  PictureSplitCounts.x.clear();
  PictureSplitCounts.y.clear();
  PicturePieceHandles.clear();
  PicturePieceWidths.clear();
  PicturePieceHeights.clear();
}

void PictureList::RePictureControl() {
  // Each entry is reloaded in place, so indices and keys stay as they were.
  for (size_t i = 0; i < PictureFileNames.size(); ++i) {
    const std::string& name = PictureFileNames[i];
    const std::string path = DataFolder + name;
    bool reported = false;
    const std::optional<int> whole = ReadImageFile(path, &reported);
    if (!whole) {
      if (!reported) ShowMissing(kRePictureControlMissingFormat, name, path);
      // A failed read stops the whole rebuild: earlier entries already hold new images, while this
      // entry, the later entries and all slots keep their old handles.
      return;
    }
    // The old images are deleted only after the new read succeeded.
    DeleteEntryImages(i);
    PictureImageHandles[i] = *whole;
    int width = 0, height = 0;
    GetImageSize(*whole, &width, &height);
    int32_t cutX = 1, cutY = 1;
    UsedSplit(PictureSplitCounts.x[i], PictureSplitCounts.y[i], width, height, false, &cutX, &cutY);
    PicturePieceHandles[i] = CutPieces(*whole, cutX, cutY, width / cutX, height / cutY);
  }
  for (PictureSlot& slot : slots) {
    if (slot.fileName.empty()) continue;
    if (slot.windowFlag) {
      // The window keeps its size.
      const int32_t width = slot.splitX, height = slot.splitY;
      // For a window, PictureControl overwrites splitX and splitY with the piece split, which is
      // why the size was saved first.
      slot.PictureControl(slot.fileName, 3, 3);
      slot.splitX = width;
      slot.splitY = height;
    } else {
      slot.PictureControl(slot.fileName, slot.splitX, slot.splitY);
    }
  }
}
