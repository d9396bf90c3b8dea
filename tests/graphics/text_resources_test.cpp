// Fonts by face, edge and size with the reset rule, the face names and font types from the game settings,
// and the text icons listed from the BasicData folder on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/game_settings.h"
#include "graphics/text_box.h"
#include "graphics/text_messages.h"
#include "graphics/text_resources.h"
#include "graphics/text_test_support.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {

using namespace text_test;

class TextResourcesTest : public TextFixture {};

TEST_F(TextResourcesTest, OneFontPerFaceEdgeAndSizeWhateverTheThickness) {
  TextResourceSet& r = TextResources;
  const int plain = r.GetFont(0, 20, 5, 0);
  EXPECT_GT(plain, 0);
  EXPECT_EQ(r.createdFontCount, 1);
  EXPECT_EQ(r.GetFont(0, 20, 9, 0), plain);
  EXPECT_EQ(r.createdFontCount, 1);
  const int edged = r.GetFont(0, 20, 5, 1);
  EXPECT_NE(edged, plain);
  EXPECT_EQ(r.createdFontCount, 2);
  EXPECT_NE(r.GetFont(1, 20, 5, 0), plain);
  EXPECT_NE(r.GetFont(0, 21, 5, 0), plain);
  EXPECT_EQ(r.createdFontCount, 4);
  EXPECT_EQ(r.fontTables[0][1][20], edged);
}

TEST_F(TextResourcesTest, TheCallAfterThirtyOneFontsDropsThemAll) {
  TextResourceSet& r = TextResources;
  std::vector<int> handles;
  for (int size = 1; size <= 31; ++size) handles.push_back(r.GetFont(0, size, 5, 0));
  EXPECT_EQ(r.createdFontCount, 31);  // the 31st creation triggers nothing
  EXPECT_EQ(GetTextWidthWithFont("A", 1, handles[0]), 1);
  const int again = r.GetFont(0, 1, 5, 0);  // the count passed 30: everything goes first
  EXPECT_EQ(r.createdFontCount, 1);
  EXPECT_NE(again, handles[0]);
  EXPECT_EQ(GetTextWidthWithFont("A", 1, handles[5]), -1);
  EXPECT_EQ(r.fontTables[0][0][6], 0);
  for (const auto& pair : r.fontTables)
    for (const std::vector<int>& table : pair) EXPECT_EQ(table.size(), 250u);
}

TEST_F(TextResourcesTest, FaceIndexesAndSizesOutsideTheTablesAreKeptIn) {
  TextResourceSet& r = TextResources;
  const int last = r.GetFont(3, 20, 5, 0);
  EXPECT_EQ(r.GetFont(7, 20, 5, 0), last);
  EXPECT_EQ(r.GetFont(-2, 20, 5, 0), r.GetFont(0, 20, 5, 0));
  EXPECT_EQ(r.GetFont(0, 400, 5, 0), r.GetFont(0, 249, 5, 0));
}

TEST_F(TextResourcesTest, FaceNamesComeFromTheSettingsAndEmptyOnesUseTheDefault) {
  GameSettings.fontFace(0) = "IPAGothic";
  GameSettings.fontFace(1) = "";
  GameSettings.fontFace(2) = kBoxFace;
  GameSettings.fontFace(3) = "No Such Face Anywhere";
  TextResources.SetupFonts();
  ASSERT_EQ(TextResources.faceNames.size(), 4u);
  EXPECT_EQ(TextResources.faceNames[0], "IPAGothic");
  EXPECT_EQ(TextResources.faceNames[1], kDefaultFontFace);
  EXPECT_EQ(TextResources.faceNames[2], kBoxFace);
  EXPECT_EQ(TextResources.faceNames[3], "No Such Face Anywhere");
  // Installed Japanese faces are marked.
  EXPECT_EQ(TextResources.charSets[0], -1);
  EXPECT_EQ(TextResources.charSets[3], 0);
  // A face the machine lacks still gives a font (an installed Japanese face stands in).
  EXPECT_GT(TextResources.GetFont(3, 20, 5, 0), 0);
  EXPECT_EQ(TextResources.faceNames[3], "No Such Face Anywhere");

  for (int i = 0; i < 4; ++i) GameSettings.fontFace(i).clear();
  TextResources.SetupFonts();
  for (const std::string& face : TextResources.faceNames) EXPECT_EQ(face, kDefaultFontFace);
}

TEST_F(TextResourcesTest, FontTypesFollowTheSmoothingSetting) {
  GameSettings.fontSmoothingOff() = 0;
  TextResources.SetupFonts();
  EXPECT_EQ(TextResources.plainFontType, 2);
  EXPECT_EQ(TextResources.edgedFontType, 3);
  GameSettings.fontSmoothingOff() = 1;
  TextResources.SetupFonts();
  EXPECT_EQ(TextResources.plainFontType, 0);
  EXPECT_EQ(TextResources.edgedFontType, 1);
}

TEST_F(TextResourcesTest, SetupAndResetDropEveryFont) {
  const int font = TextResources.GetFont(0, 20, 5, 0);
  TextResources.ResetFonts();
  EXPECT_EQ(TextResources.createdFontCount, 0);
  EXPECT_EQ(TextResources.fontTables[0][0][20], 0);
  EXPECT_EQ(GetTextWidthWithFont("A", 1, font), -1);
}

// After fonts of every size in both types have drawn kana and kanji (the messages' own font among them), a
// reset leaves the glyphs that the title start made ahead and nothing else, and the message text still
// finds those made, after the reset and after the next title start.
TEST_F(TextResourcesTest, AResetKeepsOnlyTheGlyphsTheTitleStartMadeAhead) {
  std::string kana;  // あ to ほ: 40 hiragana
  for (int code = 0x82A0; kana.size() < 80; code += 2) kana += {'\x82', static_cast<char>(code & 0xFF)};
  const std::string text = kNichi + (kHon + kana);  // large sizes draw only what fits the screen
  MainInterpreter.messageFontSize = SystemState::DefaultMessageFontSize();
  const size_t madeAhead = GlyphMemoryBytes();
  EXPECT_GT(madeAhead, 0u);
  EXPECT_LT(madeAhead, 512u * 1024);  // some 270 characters at 22 pixels

  size_t most = 0;
  for (int size = 8; size <= 200; size += 7) {  // 22, the messages' size, among them
    for (int edge : {0, 1}) {
      EXPECT_EQ(DrawTextWithFont(0, 0, text, 0xFFFFFF, TextResources.GetFont(0, size, 5, edge), 0), 0);
      most = std::max(most, GlyphMemoryBytes());
    }
  }
  EXPECT_GT(most, madeAhead + 1024u * 1024);  // the fonts alive between the resets after every 31st
  TextResources.ResetFonts();
  EXPECT_EQ(GlyphMemoryBytes(), madeAhead);

  for (int titleStart = 0; titleStart < 2; ++titleStart) {
    TextBox box(0, 0);
    box.instantFlag = 1;
    box.sourceText = kana;
    box.Render(1, 1.0, 1.0);
    EXPECT_FALSE(ReadInk(0, 0, 640, 480).Empty());
    EXPECT_EQ(GlyphMemoryBytes(), madeAhead) << titleStart;  // every character found made
    TextResources.SetupFonts();
    EXPECT_EQ(GlyphMemoryBytes(), madeAhead) << titleStart;
  }
}

TEST_F(TextResourcesTest, IconsAreListedFromBasicDataOnDiskAndNumberedByTheirName) {
  WriteGameFile("Data/BasicData/icon012.png", SolidPng(8, 6, 0xFF0000));
  WriteGameFile("Data/BasicData/iconabc.png", SolidPng(5, 5, 0x00FF00));   // no digits: icon 0
  WriteGameFile("Data/BasicData/ICON003.PNG", SolidPng(3, 4, 0x0000FF));   // any letter case
  WriteGameFile("Data/BasicData/icon1x2.png", SolidPng(2, 2, 0xFFFFFF));   // leading digits: icon 1
  WriteGameFile("Data/BasicData/icon-01.png", SolidPng(2, 2, 0xFFFFFF));   // negative: skipped
  WriteGameFile("Data/BasicData/icon0004.png", SolidPng(2, 2, 0xFFFFFF));  // four characters: not listed
  WriteGameFile("Data/BasicData/icon005.png", {'n', 'o', 't', 'p', 'n', 'g'});  // damaged: skipped
  WriteGameFile("Data/icon006.png", SolidPng(2, 2, 0xFFFFFF));             // not in BasicData
  TextResources.LoadIcons();
  TextResourceSet& r = TextResources;
  ASSERT_EQ(r.iconHandles.size(), 13u);
  EXPECT_EQ(r.iconWidths.size(), 1000u);
  EXPECT_EQ(r.iconHeights.size(), 1000u);
  EXPECT_GT(r.iconHandles[12], 0);
  EXPECT_EQ(r.IconWidth(12), 8);
  EXPECT_EQ(r.IconHeight(12), 6);
  EXPECT_GT(r.iconHandles[0], 0);
  EXPECT_EQ(r.IconWidth(0), 5);
  EXPECT_GT(r.iconHandles[3], 0);
  EXPECT_EQ(r.IconHeight(3), 4);
  EXPECT_GT(r.iconHandles[1], 0);
  EXPECT_EQ(r.iconHandles[4], 0);
  EXPECT_EQ(r.iconHandles[5], 0);
  EXPECT_EQ(r.IconHandle(6), 0);
  EXPECT_EQ(r.IconHandle(500), 0);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());  // icons load quietly
}

TEST_F(TextResourcesTest, ReloadingIconsReplacesTheOldImages) {
  WriteGameFile("Data/BasicData/icon999.png", SolidPng(4, 4, 0xFF0000));
  TextResources.LoadIcons();
  ASSERT_EQ(TextResources.iconHandles.size(), 1000u);
  const int first = TextResources.iconHandles[999];
  EXPECT_GT(first, 0);
  TextResources.LoadIcons();
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(first, &w, &h), -1);
  EXPECT_GT(TextResources.iconHandles[999], first);
  EXPECT_EQ(TextResources.IconWidth(999), 4);
}

}  // namespace
