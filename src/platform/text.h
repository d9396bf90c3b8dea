#pragma once
// Fonts and text drawing over FreeType and fontconfig. Text arrives as Shift-JIS bytes.
//
// Font types: 0 plain, 1 edged (outlined), 2 anti-aliased, 3 anti-aliased and edged. A face the machine
// lacks falls back to an installed Japanese font (a Mincho-like name to a Mincho face). Font handles are
// positive and never reused; operations on 0, -1, unknown or deleted handles do nothing and return -1.
//
// Geometry: a font of size s has a character cell s pixels high; (x, y) given to the drawing calls is the
// top-left corner of the first cell, and the baseline lies inside the cell where the face puts it
// (about 0.88 s for the Japanese faces). Characters are laid out left to right, each cell after the
// previous one's advance. With a fixed-pitch face (the Japanese Gothic and Mincho faces) a one-byte
// character (ASCII, half-width kana) advances (s + 1) / 2 and a two-byte character s; with a proportional
// face every character advances by its glyph's own width, rounded to whole pixels. A text's width is the
// sum of its characters' advances, so measuring a string equals measuring its characters one by one. An
// edged font's outline reaches `edgeSize` pixels beyond the glyph and does not change the advance.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `size` in pixels (0 or less: the default font size), `thickness` 0-9 (7 and up draw bold), `fontType`
// 0-3 (-1: the default type), `edgeSize` in pixels (-1: 1). `charSet`, `italic`, `handle` and `reserved`
// are accepted for compatibility. Returns the new handle, or -1 when no font at all can be found.
int CreateFontToHandle(const std::string& sjisFace, int size, int thickness, int fontType, int charSet = -1,
                       int edgeSize = -1, int italic = 0, int handle = -1, int reserved = -1);
int DeleteFontHandle(int font);
// Opens the face a font of this name would use and draws one character with it into a font that is then
// dropped, so that the first text a game draws does not wait for the font library to start and the face
// file to be read. Sets nothing: handles and default font settings are as before.
void PrepareFontFace(const std::string& sjisFace, int size, int fontType);
// Makes ahead the glyphs of every character of `sjisText` for fonts of these settings (as
// CreateFontToHandle takes them, with the edge size 1): fonts made with the same settings find them made,
// so that their first text does not wait for them. They are kept, whatever fonts come and go, until glyphs
// are made ahead for fonts of other settings.
//
// Glyphs otherwise live with the fonts that draw them: fonts that draw alike share them (a font made while
// another of its kind lives finds the glyphs that one made), and they go with the last such font.
void PrepareGlyphs(const std::string& sjisFace, int size, int thickness, int fontType, std::string_view sjisText);
// Bytes held by the glyphs made so far (their masks and records), for the tests and the debug display.
size_t GlyphMemoryBytes();
// Deletes every font handle, and so every glyph but those made ahead. The default font settings are kept;
// the default font is rebuilt when next used.
int ReinitializeFonts();
// Fills `names` (when not null) with up to `capacity` installed face names (Shift-JIS, sorted, each family
// name of a face in every language it carries) and returns how many names there are. With `japaneseOnly`
// only faces that can show Japanese (kana and kanji) are counted.
int ListInstalledFonts(std::vector<std::string>* names, int capacity, int japaneseOnly);
// Registers a font file for this process only (game fonts); 0 or -1. Adding a file twice needs two removals.
int AddFontFile(const std::string& hostPath);
int RemoveFontFile(const std::string& hostPath);
// Registers a game's font file, named by a game path and opened below the game folder (see files.h).
// fontconfig and FreeType read it through that open descriptor, which stays open for the process. Gives
// the name to hand to RemoveFontFile, or nothing when the file cannot be opened or is not a font.
std::optional<std::string> AddGameFontFile(const std::string& sjisPath);

// The default font, used by GetTextWidth, DrawTextAt and DrawTextFormatted. Defaults: size 16, thickness
// 6, the Japanese Gothic face, type 0.
int SetDefaultFontSize(int size);
int SetDefaultFontThickness(int thickness);
int SetDefaultFontFace(const std::string& sjisFace, int charSet = -1);
int SetDefaultFontType(int fontType);

// Widths in pixels of the first `byteCount` bytes (stopping early at a NUL byte). `vertical` is accepted
// and ignored. GetTextWidthWithFont returns -1 for an invalid handle.
int GetTextWidth(const char* sjis, int byteCount, int vertical = 0);
int GetTextWidthWithFont(const char* sjis, int byteCount, int font, int vertical = 0);
// `color` and `edgeColor` are 0x00RRGGBB (MakeColor); the edge colour is used by edged fonts only. Text is
// blended onto the current draw target with the current blend mode and brightness, the glyph coverage
// acting as per-pixel alpha. 0, or -1 for an invalid handle.
int DrawTextAt(int x, int y, const std::string& sjis, uint32_t color, uint32_t edgeColor = 0);
int DrawTextWithFont(int x, int y, const std::string& sjis, uint32_t color, int font, uint32_t edgeColor = 0,
                     int vertical = 0);
// printf-style over Shift-JIS format strings, drawn with the default font.
int DrawTextFormatted(int x, int y, uint32_t color, const char* sjisFormat, ...)
    __attribute__((format(printf, 4, 5)));
// Draws as DrawTextWithFont would, zoomed by zoomX and zoomY about (x, y): each cell and the pen advance
// scale with the zoom. A zoom of 0 or less draws nothing.
int DrawTextScaled(int x, int y, double zoomX, double zoomY, const std::string& sjis, uint32_t color, int font,
                   uint32_t edgeColor = 0, int vertical = 0);
