#pragma once
// Drawing and images over a 32-bit software frame buffer.
//
// Pixels are 0xAARRGGBB. Image handles are positive integers, never reused; operations on 0, -1 or a
// deleted handle do nothing (and return -1 where they return a status). A sub-image shares its parent's
// pixels and stays valid after the parent is deleted.
//
// Blend modes (a = parameter * pixel alpha / 255, every channel clamped to 0..255):
//   0 copy, 1 alpha (dst + (src - dst) * a), 2 add (dst + src * a), 3 subtract (dst - src * a),
//   4 multiply (dst + (dst * src / 255 - dst) * a).
// Brightness multiplies the source colour per channel before blending. With the transparent flag,
// pixels of the transparent colour are skipped and per-pixel alpha is honoured; without it the image is
// drawn opaque.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kBackScreen = -2;  // SetDrawTarget: the back buffer

// 0x00RRGGBB, each component clamped to 0..255.
uint32_t MakeColor(int r, int g, int b);

// Clears the draw target to black (an image with alpha to transparent black).
int ClearScreen();
// kBackScreen or an image made by CreateEmptyImage (or a sub-image of one). 0 or -1. When the target image
// is deleted, drawing goes to the back buffer.
int SetDrawTarget(int target);
// mode 0-4 with its parameter (clamped to 0-255); -1 for another mode.
int SetBlendMode(int mode, int parameter);
// Per-channel multipliers 0-255 for the source colour of every later draw (images, rectangles, text).
int SetBrightness(int r, int g, int b);
int SetTransparentColor(int r, int g, int b);
// 0 nearest neighbour, 1 bilinear (scaled and rotated draws). Filtering never reads outside the image's
// own rectangle and gives transparent pixels (key colour included) no weight in their neighbours' colour.
int SetFilterMode(int mode);

// Draws return 0, or -1 for a handle that is not a live image. Everything is clipped to the draw target.

int DrawImage(int x, int y, int image, bool transparent);
// Onto the rectangle x1,y1 (inclusive) to x2,y2 (exclusive); a reversed rectangle mirrors.
int DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent);
// Centred on (cx, cy), zoomed by scale, turned clockwise by angle radians; mirrored flips the image left to
// right before it is turned.
int DrawImageRotated(double cx, double cy, double scale, double angle, int image, bool transparent,
                     bool mirrored = false);
// The part (srcX, srcY, width, height) of the image at (x, y); only the image's own pixels are drawn.
int DrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int image, bool transparent,
                  bool mirrored = false);
// Draws the image through a rule image stretched over the whole draw target (the screen). The border (0 to
// 255) sets an edge e = border * (255 + range) / 255 - range: where the rule's grey level is at or below e
// the image is not drawn (the screen under it shows), it fades in over the `range` grey levels above e, and
// is fully drawn beyond. So at border 0 the image is drawn whole and at 255 not at all. The rule's alpha
// scales the result.
int DrawImageWithRule(int x, int y, int image, bool transparent, int ruleImage, int border, int range);
// x1,y1 (inclusive) to x2,y2 (exclusive), filled or as a one-pixel outline, in the current blend mode.
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, bool filled);

// Copies the back buffer's rectangle x1,y1 (inclusive) to x2,y2 (exclusive) into the top left of an image
// made by CreateEmptyImage.
int CaptureScreenToImage(int x1, int y1, int x2, int y2, int image, int useAlpha = 0);
// Writes a rectangle of the back buffer as an 8-bit RGB PNG at a game path (Shift-JIS, backslashes);
// compression is zlib's level 0-9. 0, or -1 when the file could not be written.
int SaveScreenshotPng(int x1, int y1, int x2, int y2, const std::string& sjisPath, int compression);

// Images larger than this on a side, or with more pixels in all, are refused.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

// PNG, JPEG or BMP bytes. `alphaData`, when given, is a second image of the same size whose grey level
// becomes the alpha channel. `textureFlag` is accepted for compatibility; `mirrored` flips the image left to
// right. The image handle, or -1 for damaged or too large images.
int CreateImageFromMemory(const void* data, size_t size, const void* alphaData = nullptr, size_t alphaSize = 0,
                          int textureFlag = 1, int mirrored = 0);
// A rectangle of the parent (which must lie inside it), sharing its pixels.
int CreateSubImage(int x, int y, int width, int height, int parent);
// Black (transparent black with alpha); it can be drawn into (SetDrawTarget) and captured into.
int CreateEmptyImage(int width, int height, int withAlpha);
// A rule image (greyscale) from a data file; a file of the same name with "_a" before the extension, when
// present, is its alpha channel. -1 when the file is missing or damaged.
int LoadBlendImage(const std::string& sjisPath);
// Decodes a rule image ahead of its LoadBlendImage, which then takes it without decoding while the file
// and its alpha file hold the same bytes (a file changed since is decoded afresh). Keeps a few images.
void PrepareBlendImage(const std::string& sjisPath);
int GetImageSize(int image, int* width, int* height);
// `logOff` is accepted for compatibility.
int DeleteImage(int image, int logOff = 0);
void DeleteAllImages();
int CountImages();
