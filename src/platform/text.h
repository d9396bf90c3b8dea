#pragma once
// Fonts and text drawing over FreeType and fontconfig. Text arrives as Shift-JIS bytes.
//
// Font types: 0 plain, 1 edged (outlined), 2 anti-aliased, 3 anti-aliased and edged. A face the machine
// lacks falls back to an installed Japanese font. Font handles are positive and never reused.
#include <cstdint>
#include <string>
#include <vector>

int CreateFontToHandle(const std::string& sjisFace, int size, int thickness, int fontType, int charSet = -1,
                       int edgeSize = -1, int italic = 0, int handle = -1, int reserved = -1);
int DeleteFontHandle(int font);
// Deletes every font handle and restores the default font settings.
int ReinitializeFonts();
// Fills `names` (when not null) with up to `capacity` installed face names (Shift-JIS) and returns how many
// faces there are.
int ListInstalledFonts(std::vector<std::string>* names, int capacity, int sorted);
// Registers a font file for this process only (game fonts); 0 or -1.
int AddFontFile(const std::string& hostPath);
int RemoveFontFile(const std::string& hostPath);

// The default font, used by GetTextWidth, DrawTextAt and DrawTextFormatted.
int SetDefaultFontSize(int size);
int SetDefaultFontThickness(int thickness);
int SetDefaultFontFace(const std::string& sjisFace);
int SetDefaultFontType(int fontType);

int GetTextWidth(const char* sjis, int byteCount, int vertical = 0);
int GetTextWidthWithFont(const char* sjis, int byteCount, int font, int vertical = 0);
int DrawTextAt(int x, int y, const std::string& sjis, uint32_t color, uint32_t edgeColor = 0);
int DrawTextWithFont(int x, int y, const std::string& sjis, uint32_t color, int font, uint32_t edgeColor = 0,
                     int vertical = 0);
// printf-style over Shift-JIS format strings, drawn with the default font.
int DrawTextFormatted(int x, int y, uint32_t color, const char* sjisFormat, ...);
int DrawTextScaled(int x, int y, double zoomX, double zoomY, const std::string& sjis, uint32_t color, int font,
                   uint32_t edgeColor = 0, int vertical = 0);
