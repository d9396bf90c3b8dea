// The graphic cache: loading and cutting, the cache key, freeing, reloading after a device loss, the
// uncached loader, and the failures (missing, damaged and outside files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "graphics/graphic_cache.h"
#include "graphics/graphic_messages.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "support/test_data.h"
#include "writers/png_writer.h"

namespace {

// Every pixel tells where it lies: red = x, green = y, blue = the image's tag.
std::vector<uint8_t> PositionPng(int width, int height, int tag) {
  // Pixels are pushed row by row with y outside, so index y * width + x holds pixel (x, y) and
  // index 0 is the top-left pixel that Info reads back.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 |
                       static_cast<uint32_t>(tag & 0xFF));
  return EncodeArgbPng(width, height, pixels, false);
}

// What a loaded handle looks like when read back; first is masked to its colour bits so it
// compares directly with At, whatever the alpha.
struct ImageInfo {
  int width = 0, height = 0;
  uint32_t first = 0;  // top-left pixel
};
// If the read returns no pixels, first stays 0 while width and height are whatever the reader
// wrote.
ImageInfo Info(int handle) {
  ImageInfo info;
  const std::vector<uint32_t> pixels = platform_testing::ReadImagePixels(handle, &info.width, &info.height);
  if (!pixels.empty()) info.first = pixels[0] & 0xFFFFFF;
  return info;
}
// The colour PositionPng gave pixel (x, y), without the byte mask, so it is only right for
// coordinates below 256; for example, At(32, 16, 3) is 0x201003.
uint32_t At(int x, int y, int tag) {
  return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(tag);
}

// Each test gets its own temporary game root with the data folder "Data\\", so names are relative
// to it. The cache is emptied at both ends so that indices start at 0, and queued message boxes
// are drained so Boxes() sees only this test's.
class GraphicCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    SetGameRoot(game.path().string());
    DataFolder = "Data\\";
    FreeAllGraphics();
    platform_testing::TakeMessageBoxes();
  }
  void TearDown() override {
    FreeAllGraphics();
    platform_testing::TakeMessageBoxes();
    ShutDownKit();
    DataFolder.clear();
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    game.Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  std::vector<std::string> Boxes() { return platform_testing::TakeMessageBoxes(); }
  // A recorded message box is its caption and text joined by a tab.
  static std::string Box(const std::string& text) { return std::string(kGraphicFileErrorCaption) + "\t" + text; }

  testsupport::TempDir game;
};

// With the count mode (last argument 0) the 100 x 50 image is cut into 3 columns and 2 rows, each
// cell truncated to 100 / 3 = 33 by 50 / 2 = 25, so pixel column 99 lies in no cell. Part 0 is the
// whole image and the cells follow row by row, which puts column c of row r at part 1 + r * 3 + c.
TEST_F(GraphicCacheTest, CountModeCutsRowByRowWithTruncatedCellSizes) {
  Write("Data/Chara/hero.png", PositionPng(100, 50, 7));
  ASSERT_TRUE(LoadGraphic("Chara\\hero.png", 3, 2, 0));
  const int index = FindGraphic("Chara\\hero.png");
  ASSERT_EQ(index, 0);
  EXPECT_EQ(GraphicSplitCounts.x[0], 3);
  EXPECT_EQ(GraphicSplitCounts.y[0], 2);
  ASSERT_EQ(GraphicPartCount(index), 7);
  const ImageInfo whole = Info(GraphicPart(index, 0));
  EXPECT_EQ(whole.width, 100);
  EXPECT_EQ(whole.height, 50);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const ImageInfo cell = Info(GraphicPart(index, 1 + r * 3 + c));
      EXPECT_EQ(cell.width, 33);
      EXPECT_EQ(cell.height, 25);
      EXPECT_EQ(cell.first, At(c * 33, r * 25, 7)) << c << "," << r;
    }
  // Asking for part 7 (one past the six cells) or for index 1 (no second entry) gives -1.
  EXPECT_EQ(GraphicPart(index, 7), -1);
  EXPECT_EQ(GraphicPart(1, 0), -1);
}

// In mode 1 the numbers are cell sizes: columns = width / cell width, and each cell is then drawn
// width / columns wide. For example, 100 / 32 gives 3 columns and 100 / 3 gives cells of 33.
TEST_F(GraphicCacheTest, CellSizeModeTurnsSizesIntoCountsAndWidensUnevenCells) {
  struct Case {
    int width, height, cellW, cellH, columns, rows, drawnW, drawnH;
  };
  const Case cases[] = {
      {100, 64, 32, 32, 3, 2, 33, 32},  // 100 pixels in 32-pixel cells: 3 cells of 33
      {64, 64, 16, 16, 4, 4, 16, 16},   // autotile quarters of a 32-pixel game
      {20, 40, 32, 32, 0, 1, 0, 0},     // a cell wider than the image: no columns, only the whole image
      {40, 40, 0, 8, 0, 5, 0, 0},       // a cell width of 0 cuts nothing
  };
  // Each case loads a new name in order, so the tag also equals the cache index it should get.
  int tag = 0;
  for (const Case& c : cases) {
    const std::string name = "Tile" + std::to_string(tag) + ".png";
    Write("Data/" + name, PositionPng(c.width, c.height, tag));
    ASSERT_TRUE(LoadGraphic(name, c.cellW, c.cellH, 1));
    const int index = FindGraphic(name);
    ASSERT_EQ(index, tag);
    EXPECT_EQ(GraphicSplitCounts.x[index], c.columns) << name;
    EXPECT_EQ(GraphicSplitCounts.y[index], c.rows) << name;
    ASSERT_EQ(GraphicPartCount(index), 1 + c.columns * c.rows) << name;
    // With no cells only the whole image (part 0) exists, so there is no last cell to inspect.
    if (c.columns * c.rows > 0) {
      const ImageInfo last = Info(GraphicPart(index, c.columns * c.rows));
      EXPECT_EQ(last.width, c.drawnW);
      EXPECT_EQ(last.height, c.drawnH);
      EXPECT_EQ(last.first, At((c.columns - 1) * c.drawnW, (c.rows - 1) * c.drawnH, tag));
    }
    ++tag;
  }
}

// The later loads with other cuttings still return true but reuse the first entry, so the part
// count stays at 1 + 2 * 2 = 5 and the handles stay the same.
TEST_F(GraphicCacheTest, TheNameAloneIsTheKeyAndTheFirstCuttingStands) {
  Write("Data/a.png", PositionPng(64, 64, 1));
  ASSERT_TRUE(LoadGraphic("a.png", 2, 2, 0));
  const int before = GraphicPart(0, 1);
  EXPECT_TRUE(LoadGraphic("a.png", 4, 4, 0));
  EXPECT_TRUE(LoadGraphic("a.png", 8, 8, 1));
  EXPECT_EQ(GraphicIndexByName.Size(), 1u);
  EXPECT_EQ(GraphicPartCount(0), 5);
  EXPECT_EQ(GraphicPart(0, 1), before);
  // Another spelling of the same file is another entry (the key is byte for byte).
  EXPECT_TRUE(LoadGraphic("A.PNG", 1, 1, 0));
  EXPECT_EQ(FindGraphic("A.PNG"), 1);
}

// An empty name counts as success for LoadGraphic, yet no entry or handle list appears. The
// uncached loader returns -1 and leaves the caller's list as it was, and no box is shown.
TEST_F(GraphicCacheTest, AnEmptyNameIsLoadedWithoutCachingAnything) {
  EXPECT_TRUE(LoadGraphic("", 1, 1, 0));
  EXPECT_EQ(GraphicIndexByName.Size(), 0u);
  EXPECT_TRUE(GraphicHandleLists.empty());
  std::vector<int> parts{5, 6};
  EXPECT_EQ(LoadGraphicSP("", 2, 2, &parts, 0), -1);
  EXPECT_EQ(parts, (std::vector<int>{5, 6}));
  EXPECT_TRUE(Boxes().empty());
}

// A failed load leaves no entry behind, so once the file exists the same name loads and takes
// index 0.
TEST_F(GraphicCacheTest, AMissingFileShowsTheBoxCachesNothingAndIsTriedAgain) {
  EXPECT_FALSE(LoadGraphic("Chara\\gone.png", 1, 1, 0));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(
                         "\x81\xA1LoadGraphic error:\x83t\x83@\x83" "C\x83\x8B Data\\Chara\\gone.png \x82\xAA\x8C\xA9"
                         "\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n")});
  EXPECT_EQ(FindGraphic("Chara\\gone.png"), -1);
  EXPECT_TRUE(GraphicHandleLists.empty());
  Write("Data/Chara/gone.png", PositionPng(8, 8, 0));
  EXPECT_TRUE(LoadGraphic("Chara\\gone.png", 1, 1, 0));
  EXPECT_EQ(FindGraphic("Chara\\gone.png"), 0);
}

// A truncated image and a text file both fail. LoadGraphic shows one box; the uncached loader,
// given 1 as its last argument, fails without one.
TEST_F(GraphicCacheTest, ADamagedImageIsAFailedLoadAndIsNotCached) {
  std::vector<uint8_t> damaged = PositionPng(16, 16, 0);
  damaged.resize(damaged.size() / 2);
  Write("Data/half.png", damaged);
  Write("Data/text.png", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  for (const char* name : {"half.png", "text.png"}) {
    EXPECT_FALSE(LoadGraphic(name, 1, 1, 0)) << name;
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(FindGraphic(name), -1);
    EXPECT_EQ(LoadGraphicSP(name, 1, 1, nullptr, 1), -1);
    EXPECT_TRUE(Boxes().empty());
  }
  EXPECT_TRUE(GraphicHandleLists.empty());
}

// While the bytes stay the same, both loaders keep failing but only the first frame shows a box.
// After a valid image is written the name loads; after the cache is freed and different bad bytes
// are written, one new box appears for two failed loads.
TEST_F(GraphicCacheTest, ADamagedImageIsReportedOnceAndNotDecodedAgainUntilItChanges) {
  // A 57-byte image whose text chunk declares 1 GiB.
  std::vector<uint8_t> hostile = PositionPng(1, 1, 0);
  hostile.resize(33);
  hostile.insert(hostile.end(), {0x40, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'k', 'e', 'y', 0});
  hostile.resize(57, 'x');
  Write("Data/hostile.png", hostile);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(LoadGraphic("hostile.png", 1, 1, 0));
    EXPECT_EQ(LoadGraphicSP("hostile.png", 1, 1, nullptr, 0), -1);
    EXPECT_EQ(Boxes().size(), frame == 0 ? 1u : 0u) << frame;
  }
  // Mended, it loads.
  Write("Data/hostile.png", PositionPng(4, 4, 3));
  EXPECT_TRUE(LoadGraphic("hostile.png", 1, 1, 0));
  EXPECT_TRUE(Boxes().empty());
  // Damaged again, with other bytes: reported again, once.
  FreeAllGraphics();
  Write("Data/hostile.png", std::vector<uint8_t>{'B', 'M', 0});
  EXPECT_FALSE(LoadGraphic("hostile.png", 1, 1, 0));
  EXPECT_FALSE(LoadGraphic("hostile.png", 1, 1, 0));
  EXPECT_EQ(Boxes().size(), 1u);
}

// Names are resolved against the game root: climbing above it fails like a missing file, with one
// box from each loader, and caches nothing.
TEST_F(GraphicCacheTest, NamesThatLeaveTheGameFolderCountAsMissing) {
  // A real image just outside the game folder, and one beside the data folder.
  const std::filesystem::path outside = game.path().parent_path() / (game.path().filename().string() + "-outside.png");
  {
    const std::vector<uint8_t> png = PositionPng(8, 8, 0);
    std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
  }
  Write("inside.png", PositionPng(8, 8, 1));
  // Starting from Data, two steps up leave the game folder and reach the temporary file placed
  // beside it.
  const std::string climbs = "..\\..\\" + outside.filename().string();
  EXPECT_FALSE(LoadGraphic(climbs, 1, 1, 0));
  EXPECT_EQ(LoadGraphicSP(climbs, 1, 1, nullptr, 0), -1);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(GraphicHandleLists.empty());
  // Climbing out of the data folder but staying inside the game folder is allowed.
  EXPECT_TRUE(LoadGraphic("..\\inside.png", 1, 1, 0));
  std::filesystem::remove(outside);
}

// Loading a cut 2 x 2 adds 5 images (the whole image and 4 cells), and loading one cut 1 x 1 adds
// 2. Freeing takes the count back, clears the name index, the handle lists and the split counts,
// and makes the old handles undrawable.
TEST_F(GraphicCacheTest, FreeAllDeletesEveryImageAndTheSameNamesLoadAgainFresh) {
  Write("Data/a.png", PositionPng(32, 32, 1));
  Write("Data/b.png", PositionPng(32, 32, 2));
  const int imagesBefore = CountImages();
  ASSERT_TRUE(LoadGraphic("a.png", 2, 2, 0));
  ASSERT_TRUE(LoadGraphic("b.png", 1, 1, 0));
  EXPECT_EQ(CountImages(), imagesBefore + 5 + 2);
  const int oldWhole = GraphicPart(0, 0);
  EXPECT_TRUE(FreeAllGraphics());
  EXPECT_EQ(CountImages(), imagesBefore);
  EXPECT_EQ(GraphicIndexByName.Size(), 0u);
  EXPECT_TRUE(GraphicHandleLists.empty());
  EXPECT_TRUE(GraphicSplitCounts.x.empty());
  EXPECT_TRUE(GraphicSplitCounts.y.empty());
  EXPECT_EQ(DrawImage(0, 0, oldWhole, true), -1);
  ASSERT_TRUE(LoadGraphic("b.png", 1, 1, 0));
  EXPECT_EQ(FindGraphic("b.png"), 0);
  EXPECT_NE(GraphicPart(0, 0), oldWhole);
}

// The reload keeps each entry at its index with its split counts, here 64 / 32 = 2 columns and 1
// row. It makes new handles from the file's current bytes, so the cell at x = 32 now carries tag
// 9, and the old handles can no longer be drawn.
TEST_F(GraphicCacheTest, ReloadMakesEveryEntryAgainInPlaceWithItsCounts) {
  Write("Data/b.png", PositionPng(64, 32, 1));
  Write("Data/a.png", PositionPng(32, 32, 2));
  ASSERT_TRUE(LoadGraphic("b.png", 32, 32, 1));  // index 0, 2 x 1
  ASSERT_TRUE(LoadGraphic("a.png", 2, 2, 0));    // index 1
  const std::vector<int> oldB = GraphicHandleLists[0];
  Write("Data/b.png", PositionPng(64, 32, 9));
  EXPECT_TRUE(ReLoadGraphic());
  EXPECT_EQ(FindGraphic("b.png"), 0);
  EXPECT_EQ(GraphicSplitCounts.x[0], 2);
  EXPECT_EQ(GraphicSplitCounts.y[0], 1);
  ASSERT_EQ(GraphicPartCount(0), 3);
  for (size_t i = 0; i < oldB.size(); ++i) EXPECT_NE(GraphicHandleLists[0][i], oldB[i]);
  EXPECT_EQ(DrawImage(0, 0, oldB[1], true), -1);
  EXPECT_EQ(Info(GraphicPart(0, 2)).first, At(32, 0, 9));
  EXPECT_EQ(GraphicPartCount(1), 5);
  EXPECT_TRUE(Boxes().empty());
}

// Loaded as c, a, b (indices 0, 1, 2) but reloaded in name order a, b, c. The missing b stops the
// walk: a has already been remade, while b and c keep their earlier handles, which still hold the
// 16-pixel image.
TEST_F(GraphicCacheTest, ReloadStopsAtAMissingFileInNameOrder) {
  for (const char* name : {"c.png", "a.png", "b.png"}) Write(std::string("Data/") + name, PositionPng(16, 16, 0));
  for (const char* name : {"c.png", "a.png", "b.png"}) ASSERT_TRUE(LoadGraphic(name, 1, 1, 0));
  const std::vector<std::vector<int>> before = GraphicHandleLists;
  std::filesystem::remove(game.path() / "Data" / "b.png");
  EXPECT_FALSE(ReLoadGraphic());
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(
                         "\x81\xA1ReLoadGraphic error:\x83t\x83@\x83" "C\x83\x8B Data\\b.png \x82\xAA\x8C\xA9\x82\xC2"
                         "\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\nb.png")});
  EXPECT_NE(GraphicHandleLists[FindGraphic("a.png")], before[FindGraphic("a.png")]);  // before b: made again
  EXPECT_EQ(GraphicHandleLists[FindGraphic("b.png")], before[FindGraphic("b.png")]);  // kept
  EXPECT_EQ(GraphicHandleLists[FindGraphic("c.png")], before[FindGraphic("c.png")]);  // after b: kept
  EXPECT_EQ(Info(GraphicPart(FindGraphic("b.png"), 0)).width, 16);

  // A file that became damaged stops the reload the same way and keeps that entry's images.
  std::vector<uint8_t> damaged = PositionPng(16, 16, 0);
  // Twenty bytes of a valid image make the file undecodable, and b again stops the reload.
  damaged.resize(20);
  Write("Data/b.png", damaged);
  const std::vector<int> keptB = GraphicHandleLists[FindGraphic("b.png")];
  EXPECT_FALSE(ReLoadGraphic());
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(GraphicHandleLists[FindGraphic("b.png")], keptB);
  EXPECT_EQ(Info(keptB[0]).width, 16);
}

// With a 1 x 1 cut the uncached loader returns the whole image and leaves the caller's list
// untouched. With 3 x 3 it fills the list with 10 handles: the whole image first, then the cells
// row by row. Element 6 is therefore cell 5 (row 1, column 2), found at (32, 16) and 48 / 3 = 16
// wide.
TEST_F(GraphicCacheTest, UncachedLoaderCutsIntoTheCallersListOnlyWhenSplit) {
  Write("Data/System/frame.png", PositionPng(48, 48, 3));
  std::vector<int> parts{42};
  const int same = LoadGraphicSP("System\\frame.png", 1, 1, &parts, 0);
  EXPECT_GT(same, 0);
  EXPECT_EQ(parts, std::vector<int>{42});
  const int whole = LoadGraphicSP("System\\frame.png", 3, 3, &parts, 0);
  ASSERT_EQ(parts.size(), 10u);
  EXPECT_EQ(parts[0], whole);
  EXPECT_EQ(Info(parts[6]).first, At(32, 16, 3));  // column 2, row 1
  EXPECT_EQ(Info(parts[6]).width, 16);
  EXPECT_EQ(GraphicIndexByName.Size(), 0u);  // nothing cached
  const int plain = LoadGraphicSP("System\\frame.png", 2, 1, nullptr, 0);
  EXPECT_EQ(Info(plain).width, 48);
  EXPECT_TRUE(Boxes().empty());

  // On failure the list keeps its 10 handles. A last argument of 1 fails without a box, while 0
  // shows one naming the file and the requested cut.
  EXPECT_EQ(LoadGraphicSP("System\\none.png", 2, 3, &parts, 1), -1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(LoadGraphicSP("System\\none.png", 2, 3, &parts, 0), -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(
                         "\x81\xA1LoadGraphicSP error:\x83t\x83@\x83" "C\x83\x8B Data\\System\\none.png (\x95\xAA\x8A\x84"
                         " 2,3)\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n")});
  EXPECT_EQ(parts.size(), 10u);
  // These uncached images were made outside the named cache, so the test deletes them itself.
  for (int h : {same, whole, plain}) DeleteImage(h);
}

}  // namespace
