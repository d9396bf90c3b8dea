#pragma once
// The fonts and text icons of the text renderer: the four font faces a game names, a cache of font
// handles by face, edge and pixel size, and the inline text icons "icon???.png" of the BasicData folder.
#include <array>
#include <string>
#include <vector>

class TextResourceSet {
 public:
  static constexpr int kFaceCount = 4;
  // Five pairs of tables are kept; the fifth is reset like the others and never filled.
  static constexpr int kFontTableCount = 5;
  static constexpr int kFontSizes = 250;
  static constexpr int kIconSlots = 1000;
  // More fonts than this created since the last reset: the next lookup drops them all first.
  static constexpr int kMaxCreatedFonts = 30;
  // The thickness the text renderer asks for (it is not part of the cache key).
  static constexpr int kFontThickness = 5;

  // Empty tables, lists and names; no platform call.
  TextResourceSet() = default;

  // Takes the face names from the game settings (an empty one becomes the default face), resets the font
  // cache, picks the font types by the smoothing setting and marks the faces that are installed Japanese
  // fonts.
  void SetupFonts();
  // The font handle of face 0-3 at a pixel size 0-249, plain (edge 0) or edged (edge 1). Created on first
  // use; a face that cannot be created is reported once and replaced by the default face for good.
  int GetFont(int face, int size, int thickness, int edge);
  // Drops every font (also the platform's default font) and empties the cache.
  void ResetFonts();
  // (Re)loads the text icons listed in DataFolder + "BasicData\\" on disk.
  void LoadIcons();

  // Icon n's image handle (0 or -1: none) and size, for the renderer; 0 beyond the lists.
  int IconHandle(int n) const;
  int IconWidth(int n) const;
  int IconHeight(int n) const;

  // font tables [face][edge]: handle by pixel size (0 = not created yet).
  std::array<std::array<std::vector<int>, 2>, kFontTableCount> fontTables;
  int plainFontType = 0;
  int edgedFontType = 0;
  int createdFontCount = 0;
  // -1 when the face is an installed Japanese font, else 0.
  std::array<int, kFaceCount> charSets{};
  std::vector<std::string> faceNames;
  // Grows to the highest icon number + 1.
  std::vector<int> iconHandles;
  std::vector<int> iconWidths;
  std::vector<int> iconHeights;
};

extern TextResourceSet TextResources;
