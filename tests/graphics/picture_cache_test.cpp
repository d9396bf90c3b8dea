// The picture file cache: entries keyed by name and split, shared between pictures, freed when the last
// picture showing the file lets it go, rebuilt in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/error_report.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_messages.h"
#include "graphics/picture_test_support.h"
#include "graphics/screen_effects.h"
#include "graphics/text_messages.h"
#include "platform/draw.h"
#include "platform/testing.h"

namespace {

using namespace picture_test;

// Entries counts cache entries by their file names. Live reports whether a handle still names an
// image, which GetImageSize shows by returning 0.
class PictureCacheTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    WriteSolid("A.png", 100, 100, 0x204080);
    WriteSolid("B.png", 40, 20, 0x802040);
  }
  static size_t Entries() { return PictureFileNames.size(); }
  static bool Live(int image) {
    int w = 0, h = 0;
    return GetImageSize(image, &w, &h) == 0;
  }
};

// The same file with the same split is one entry holding one image. An erase takes effect at the
// next Update, and the entry is freed only after the last picture showing it is gone.
TEST_F(PictureCacheTest, TwoPicturesWithTheSameSplitShareOneEntryUntilBothAreErased) {
  Pictures.Show(1, "A.png", At(0, 0), false);
  Pictures.Show(2, "A.png", At(50, 0), false);
  ASSERT_EQ(Entries(), 1u);
  EXPECT_EQ(Pictures.Find(1)->image, Pictures.Find(2)->image);
  // The only entry sits at index 0 of the parallel handle vectors.
  const int whole = PictureImageHandles[0];

  Pictures.Erase(1, 0, 0, kPictureNeutralColour);
  Pictures.Update();
  EXPECT_EQ(Pictures.Find(1), nullptr);
  EXPECT_EQ(Entries(), 1u) << "picture 2 still shows the file";
  EXPECT_TRUE(Live(whole));

  Pictures.Erase(2, 0, 0, kPictureNeutralColour);
  Pictures.Update();
  EXPECT_EQ(Entries(), 0u);
  EXPECT_FALSE(Live(whole));
}

// A different split of the same file makes a second entry. PictureSplitCounts.x holds each entry's
// split in order, 1 then 4, and the split entry owns four piece handles.
TEST_F(PictureCacheTest, OneFileWithTwoSplitsIsTwoEntriesAndFreeingTheFileFreesBoth) {
  PictureArgs four = At(0, 0);
  four.splitX = 4;
  Pictures.Show(1, "A.png", At(0, 0), false);
  Pictures.Show(2, "A.png", four, false);
  ASSERT_EQ(Entries(), 2u);
  EXPECT_EQ(PictureSplitCounts.x, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(PicturePieceHandles[1].size(), 4u);
  // Every whole-image and piece handle is collected now, so the test can check later that all of
  // them were freed.
  std::vector<int> handles = {PictureImageHandles[0], PictureImageHandles[1]};
  for (const auto& pieces : PicturePieceHandles) handles.insert(handles.end(), pieces.begin(), pieces.end());

  // Both pictures change to another file: the first change keeps A for picture 2, the second frees both.
  Pictures.Show(1, "B.png", At(0, 0), false);
  // There are three entries: A whole, A split into 4, and B. Once picture 2 leaves A as well, both
  // A entries go and only B is left.
  EXPECT_EQ(Entries(), 3u);
  Pictures.Show(2, "B.png", At(0, 0), false);
  ASSERT_EQ(Entries(), 1u);
  EXPECT_EQ(PictureFileNames[0], "B.png");
  for (int handle : handles) EXPECT_FALSE(Live(handle)) << handle;
}

// A file shown by one picture is freed as soon as that picture changes file, and releasedName
// follows the new file.
TEST_F(PictureCacheTest, AChangeOfFileFreesTheOldFileOnlyWhenNoOtherPictureShowsIt) {
  Pictures.Show(1, "A.png", At(0, 0), false);
  Pictures.Show(1, "B.png", At(0, 0), false);
  EXPECT_EQ(PictureFileNames, (std::vector<std::string>{"B.png"}));
  EXPECT_EQ(Pictures.Find(1)->releasedName, "B.png");

  Pictures.Show(2, "B.png", At(0, 0), false);
  Pictures.Show(1, "A.png", At(0, 0), false);
  // B stays for picture 2, and A, loaded again, is appended after it.
  EXPECT_EQ(PictureFileNames, (std::vector<std::string>{"B.png", "A.png"}));
  // A string picture lets its file go too.
  Pictures.ShowText(2, text_test::kA, At(0, 0));
  EXPECT_EQ(PictureFileNames, (std::vector<std::string>{"A.png"}));
  // Changing to a string picture also lets B go, and the slot is left with no file name.
  EXPECT_EQ(Pictures.Find(2)->fileName, "");
}

// Piece width is the image width divided by the split and truncated, so 100 / 3 gives three 33 x
// 100 pieces.
TEST_F(PictureCacheTest, PiecesAreCutRowByRowAndTruncated) {
  PictureArgs a = At(0, 0);
  a.splitX = 3;
  Pictures.Show(1, "A.png", a, false);
  const PictureSlot& slot = *Pictures.Find(1);
  ASSERT_EQ(slot.pieces.size(), 3u);
  EXPECT_EQ(slot.pieceWidth, 33);
  EXPECT_EQ(slot.pieceHeight, 100);
  EXPECT_EQ(PicturePieceWidths[0], 33);
  for (int piece : slot.pieces) {
    int w = 0, h = 0;
    ASSERT_EQ(GetImageSize(piece, &w, &h), 0);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 100);
  }

  // 2 x 2 of a 40 x 20 image: pieces of 20 x 10, left to right, then the next row.
  WriteImage("Quad.png", 40, 20, [](int x, int y) { return Argb(255, x < 20 ? 10 : 20, y < 10 ? 30 : 40, 0); });
  a.splitX = 2;
  a.splitY = 2;
  Pictures.Show(2, "Quad.png", a, false);
  const PictureSlot& quad = *Pictures.Find(2);
  ASSERT_EQ(quad.pieces.size(), 4u);
  // The expected colours are the quadrants in cutting order: top-left, top-right, bottom-left,
  // bottom-right. Each piece has 20 * 10 = 200 pixels.
  const int expect[4][2] = {{10, 30}, {20, 30}, {10, 40}, {20, 40}};
  for (size_t i = 0; i < 4; ++i) {
    int w = 0, h = 0;
    const std::vector<uint32_t> px = platform_testing::ReadImagePixels(quad.pieces[i], &w, &h);
    ASSERT_EQ(px.size(), 200u);
    EXPECT_EQ((px[0] >> 16) & 0xFF, static_cast<uint32_t>(expect[i][0])) << i;
    EXPECT_EQ((px[0] >> 8) & 0xFF, static_cast<uint32_t>(expect[i][1])) << i;
  }
}

// A split of 50 is larger than the 40-pixel width. The report is formatted with the asked split
// and the image size, 50, 2, 40, 20, and its location field is empty. The slot falls back to a 1 x
// 1 split.
TEST_F(PictureCacheTest, ASplitLargerThanTheImageIsReportedAndCutAsOnePiece) {
  PictureArgs a = At(0, 0);
  a.splitX = 50;
  a.splitY = 2;
  Pictures.Show(1, "B.png", a, false);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  char expected[200];
  std::snprintf(expected, sizeof expected, kPictureSplitTooLargeFormat, 50, 2, 40, 20);
  EXPECT_EQ(reports[0][0], expected);
  EXPECT_EQ(reports[0][2], "");
  const PictureSlot& slot = *Pictures.Find(1);
  EXPECT_EQ(slot.pieces.size(), 1u);
  EXPECT_EQ(slot.splitX, 1);
  EXPECT_EQ(slot.splitY, 1);
  EXPECT_EQ(slot.pieceWidth, 40);
  // The entry keeps the split asked for, and a second picture with that split finds it without a report.
  EXPECT_EQ(PictureSplitCounts.x[0], 50);
  Pictures.Show(2, "B.png", a, false);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_EQ(Pictures.Find(2)->splitX, 1);
}

TEST_F(PictureCacheTest, AMissingFileIsShownInABoxExceptForAnEmptyNameOrAFailedStringRead) {
  Pictures.Show(1, "A.png", At(0, 0), false);
  const int image = Pictures.Find(1)->image;
  Pictures.Show(1, "Nope.png", At(0, 0), false);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  char text[200];
  std::snprintf(text, sizeof text, kPictureControlMissingFormat, "Data\\Nope.png");
  EXPECT_EQ(boxes[0], std::string(kFileReadErrorCaption) + "\t" + text);
  // The picture kept its images and leaves the list at the update.
  EXPECT_EQ(Pictures.Find(1)->image, image);
  EXPECT_EQ(Pictures.Find(1)->erased, 1);
  Pictures.Update();
  EXPECT_EQ(Pictures.Find(1), nullptr);

  // An empty name and the string "<<ERROR>>" fail without a box.
  Pictures.Show(2, "", At(0, 0), false);
  Pictures.Show(3, "<<ERROR>>", At(0, 0), false);
  EXPECT_TRUE(TakeBoxes().empty());
  // A file that is not an image counts as missing.
  WriteGameFile("Data/Broken.png", {1, 2, 3});
  // Three bytes are not an image, so this file gets a box just as a missing file does.
  Pictures.Show(4, "Broken.png", At(0, 0), false);
  EXPECT_EQ(TakeBoxes().size(), 1u);
  Pictures.Update();
  EXPECT_TRUE(Pictures.slots.empty());
}

// The window picture is given splits of 200 x 120 while shown as a window, and those values stay
// on the slot after the restore.
TEST_F(PictureCacheTest, RestoreRebuildsEveryEntryInPlaceAndGivesThePicturesTheNewImages) {
  PictureArgs window = At(10, 10);
  window.splitX = 200;
  window.splitY = 120;
  WriteSolid("Frame.png", 48, 48, 0x406080);
  Pictures.Show(1, "A.png", At(0, 0), false);
  Pictures.Show(2, "Frame.png", window, true);
  Pictures.ShowText(3, text_test::kA, At(0, 0));
  const int oldA = PictureImageHandles[0];
  const int oldFrame = PictureImageHandles[1];

  // The restore reloads every entry in its old order under new handles and frees the old ones.
  // Each slot then points at its entry's new image and pieces, and the string picture adds no
  // entry.
  Pictures.RePictureControl();
  ASSERT_EQ(PictureFileNames, (std::vector<std::string>{"A.png", "Frame.png"}));
  EXPECT_NE(PictureImageHandles[0], oldA);
  EXPECT_FALSE(Live(oldA));
  EXPECT_FALSE(Live(oldFrame));
  EXPECT_EQ(Pictures.Find(1)->image, PictureImageHandles[0]);
  EXPECT_EQ(Pictures.Find(2)->image, PictureImageHandles[1]);
  EXPECT_EQ(Pictures.Find(2)->pieces, PicturePieceHandles[1]);
  EXPECT_EQ(Pictures.Find(2)->splitX, 200) << "the window keeps its size";
  EXPECT_EQ(Pictures.Find(2)->splitY, 120);

  // A file gone from the disk stops the restore at its entry.
  std::filesystem::remove(game.path() / "Data" / "A.png");
  const int frameBefore = PictureImageHandles[1];
  Pictures.RePictureControl();
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_EQ(PictureImageHandles[1], frameBefore);
}

TEST_F(PictureCacheTest, ClearingWithReleaseEmptiesTheCacheAndWithoutKeepsIt) {
  Pictures.Show(1, "A.png", At(0, 0), false);
  const int image = PictureImageHandles[0];
  // The copy shares the cache, and Clear(false) on it leaves both the cache entry and the original
  // list's slot in place.
  PictureList copy = Pictures;
  copy.Clear(false);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(Pictures.slots.size(), 1u);
  // Clear(true) empties the slots and every parallel cache vector, and frees the image.
  Pictures.Clear(true);
  EXPECT_TRUE(Pictures.slots.empty());
  EXPECT_EQ(Entries(), 0u);
  EXPECT_TRUE(PicturePieceHandles.empty() && PicturePieceWidths.empty() && PictureSplitCounts.y.empty());
  EXPECT_FALSE(Live(image));
}

}  // namespace
