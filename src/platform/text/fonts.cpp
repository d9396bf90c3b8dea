// Font handles, the default font, face lookup through fontconfig and game font files.
#include <fontconfig/fontconfig.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/text/face_internal.h"
#include "platform/text/font_store.h"

namespace text_internal {

namespace {

// Used when a size of zero or less is asked for.
constexpr int kDefaultSize = 16;
constexpr int kDefaultThickness = 6;
constexpr int kMaxSize = 1024;  // keeps one glyph's mask within a megabyte
// The largest outline width MakeFontFor accepts; wider requests are clamped to it.
constexpr int kMaxEdge = 16;
// "ＭＳ ゴシック", the face a game gets when it names none.
const char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

FT_Library Library() {
  // FreeType is started once, on first use. If it fails the library stays null and every face open
  // fails.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Faces stay open for the life of the process, shared by every font made from them.
std::map<std::pair<std::string, int>, FT_Face>& OpenFaces() {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  return faces;
}

// Faces are cached by file and face index.
FT_Face OpenFace(const std::string& file, int index) {
  auto& faces = OpenFaces();
  auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, file.c_str(), index, &face) != 0) face = nullptr;
  // The Unicode charmap lets glyph lookups take code points directly; its result is not checked.
  if (face) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  faces[key] = face;  // a file that fails is not tried again
  return face;
}

FcConfig* Config() {
  // FcInit runs once; when it fails, every caller gets a null configuration.
  static bool ready = FcInit() == FcTrue;
  return ready ? FcConfigGetCurrent() : nullptr;
}

// Game font files, in the order added (a file added twice is listed twice).
std::vector<std::string>& AddedFiles() {
  static std::vector<std::string> files;
  return files;
}

// Only ASCII letters change; the bytes of multi-byte UTF-8 pass through untouched.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Family names compare as fontconfig compares them: ASCII case and blanks do not count.
bool SameName(const std::string& a, const std::string& b) {
  // For example, "MS Gothic" and "msgothic" compare equal.
  auto squeeze = [](const std::string& s) {
    std::string out;
    for (char c : Lower(s))
      if (c != ' ') out += c;
    return out;
  };
  return squeeze(a) == squeeze(b);
}

bool Contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// The input must already be lowercase. "serif" counts as Mincho only without "sans", so
// "sans-serif" does not.
bool LooksMincho(const std::string& utf8Lower) {
  return Contains(utf8Lower, "\xE6\x98\x8E\xE6\x9C\x9D" /* 明朝 */) || Contains(utf8Lower, "mincho") ||
         (Contains(utf8Lower, "serif") && !Contains(utf8Lower, "sans"));
}

bool LooksProportional(const std::string& utf8Lower) {
  static const char* const marks[] = {"\xEF\xBC\xB0" /* Ｐ */, "\xEF\xBD\x90" /* ｐ */, "pgothic", "pmincho",
                                      "p gothic", "p mincho", "p\xE3\x82\xB4" /* pゴ */,
                                      "p\xE6\x98\x8E" /* p明 */, "p \xE3\x82\xB4", "p \xE6\x98\x8E"};
  for (const char* m : marks)
    if (Contains(utf8Lower, m)) return true;
  return false;
}

// A font without a charset counts as not covering Japanese. All four test characters must be
// present.
bool CoversJapanese(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
  // あ, ア, 日, 本
  for (FcChar32 c : {0x3042u, 0x30A2u, 0x65E5u, 0x672Cu})
    if (!FcCharSetHasChar(chars, c)) return false;
  return true;
}

// fontconfig may list several family names for one font, for example one per language; all of them
// are returned.
std::vector<std::string> Families(FcPattern* font) {
  std::vector<std::string> names;
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &s) == FcResultMatch; ++i)
    names.emplace_back(reinterpret_cast<const char*>(s));
  return names;
}

// A face fontconfig found. `cell` means fixed pitch, and `valid` is false until a file path is
// read.
struct Candidate {
  std::string file;
  int index = 0;
  bool cell = false;
  bool valid = false;
};

Candidate ToCandidate(FcPattern* font) {
  Candidate c;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return c;
  c.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) c.index = index;
  int spacing = FC_PROPORTIONAL;
  // FC_DUAL, FC_MONO and FC_CHARCELL all count as fixed pitch. A font with no spacing entry counts
  // as proportional.
  if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch) c.cell = spacing >= FC_DUAL;
  c.valid = true;
  return c;
}

bool IsScalable(FcPattern* font) {
  FcBool scalable = FcFalse;
  return FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
}

struct Resolved {
  Candidate primary;   // the named face, or the fallback when the machine lacks it
  Candidate japanese;  // the Japanese face that stands in for it (and supplies missing characters)
};

// Results are kept per UTF-8 name, including failed ones, until ForgetResolvedFaces.
std::map<std::string, Resolved>& ResolveCache() {
  static std::map<std::string, Resolved> cache;
  return cache;
}

// A stricter test than CoversJapanese: the font's language set must claim "ja" exactly.
bool SupportsJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

Resolved ResolveUncached(const std::string& utf8Name) {
  Resolved result;
  FcConfig* config = Config();
  if (!config) return result;
  std::string lower = Lower(utf8Name);
  bool wantMincho = LooksMincho(lower);
  bool wantProportional = LooksProportional(lower);

  FcPattern* pattern = FcPatternCreate();
  if (!utf8Name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Name.c_str()));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wantMincho ? "serif" : "sans-serif"));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // Configuration and default substitutions must be applied before sorting, as fontconfig matching
  // requires.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  // Without trimming, FcFontSort returns every font, ordered by closeness to the pattern.
  FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &res);
  FcPatternDestroy(pattern);
  if (!set) return result;

  // In fontconfig's order: the first face carrying the name, and the best Japanese stand-in (full
  // Japanese coverage first, then the style the name suggests: Mincho or Gothic, fixed or proportional).
  struct Scored {
    Candidate c;
    int score;
  };
  std::vector<Scored> japanese;
  // These are last resorts when neither the name nor any Japanese face is found.
  Candidate firstScalable, first;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    Candidate c = ToCandidate(font);
    if (!c.valid) continue;
    if (!first.valid) first = c;
    // Bitmap-only faces can only be the last resort `first`.
    if (!IsScalable(font)) continue;
    if (!firstScalable.valid) firstScalable = c;
    std::vector<std::string> families = Families(font);
    if (!result.primary.valid && !utf8Name.empty()) {
      for (const std::string& f : families)
        if (SameName(f, utf8Name)) result.primary = c;
    }
    if (!CoversJapanese(font)) continue;
    bool mincho = false;
    for (const std::string& f : families) mincho = mincho || LooksMincho(Lower(f));
    // Scores run from 0 to 7. For example, a name with no Mincho or proportional marks wants
    // Gothic at fixed pitch: a fixed-pitch Gothic claiming "ja" scores 4+2+1 = 7, and a
    // proportional Mincho claiming "ja" scores 4.
    int score = (SupportsJapanese(font) ? 4 : 0) + (mincho == wantMincho ? 2 : 0) + (c.cell != wantProportional ? 1 : 0);
    japanese.push_back({c, score});
  }
  FcFontSetDestroy(set);
  int bestScore = -1;
  for (const Scored& s : japanese) {
    bool same = result.primary.valid && s.c.file == result.primary.file && s.c.index == result.primary.index;
    if (!same && s.score > bestScore) {
      bestScore = s.score;
      result.japanese = s.c;
    }
  }
  // With no named face and nothing covering Japanese, the first scalable face is used, else the
  // first face of any kind.
  if (!result.japanese.valid && !result.primary.valid) result.japanese = firstScalable.valid ? firstScalable : first;
  if (!result.primary.valid) result.primary = result.japanese;
  return result;
}

const Resolved& Resolve(const std::string& utf8Name) {
  auto& cache = ResolveCache();
  auto it = cache.find(utf8Name);
  // References stay valid as the map grows, since std::map does not move its entries.
  if (it == cache.end()) it = cache.emplace(utf8Name, ResolveUncached(utf8Name)).first;
  return it->second;
}

// Each font gets its own FT_Size on a shared face, so fonts of different sizes share one open
// face; Rasterise activates the size before loading a glyph.
FontFace* MakeFace(const Candidate& c, int pixelSize) {
  if (!c.valid) return nullptr;
  FT_Face face = OpenFace(c.file, c.index);
  if (!face) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  // The new size must be active for the pixel size to apply to it and not to another font's size.
  FT_Activate_Size(size);
  // When the size cannot be set and the face has no strikes, the face is still used.
  if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0 && face->num_fixed_sizes > 0) {
    // A bitmap-only face: take the strike nearest to the size.
    int best = 0;
    // For example, strikes of 12, 16 and 24 pixels with a size of 18 give 16 (a difference of 2
    // against 6). The earlier strike wins ties.
    for (int i = 1; i < face->num_fixed_sizes; ++i)
      if (std::abs(face->available_sizes[i].height - pixelSize) <
          std::abs(face->available_sizes[best].height - pixelSize))
        best = i;
    FT_Select_Size(face, best);
  }
  auto* ff = new FontFace;
  ff->face = face;
  ff->size = size;
  return ff;
}

void FreeFace(FontFace* ff) {
  if (!ff) return;
  // Only this font's size object is freed; the face stays open in OpenFaces.
  if (ff->size) FT_Done_Size(ff->size);
  delete ff;
}

// Pixels from the cell top to the baseline: the face's ascent, with the cell (ascent + descent) fitted to
// the font size.
int Baseline(FontFace* ff, int pixelSize) {
  // 7/8 of the size, rounded: 16 gives (112 + 4) / 8 = 14.
  if (!ff) return (pixelSize * 7 + 4) / 8;
  FT_Face face = ff->face;
  double ascent = 0, descent = 0;
  if (FT_IS_SCALABLE(face)) {
    // Scalable faces give design units and bitmap faces give 26.6 size metrics; only the ratio is
    // used, so the units cancel.
    ascent = face->ascender;
    descent = -static_cast<double>(face->descender);
  } else {
    ascent = static_cast<double>(ff->size->metrics.ascender);
    descent = -static_cast<double>(ff->size->metrics.descender);
  }
  if (ascent <= 0 || ascent + descent <= 0) return (pixelSize * 7 + 4) / 8;
  // For example, ascender 880, descender -120 and size 16 give 16 × 880 / 1000 = 14.08, so 14.
  return static_cast<int>(std::lround(pixelSize * ascent / (ascent + descent)));
}

struct DefaultSettings {
  int size = kDefaultSize;
  int thickness = kDefaultThickness;
  int type = 0;
  std::string face;  // empty: the Japanese Gothic face
  // Set by each setting that changes. DefaultFont rebuilds `font` on its next call.
  bool dirty = true;
  std::unique_ptr<Font> font;
};

DefaultSettings& Defaults() {
  static DefaultSettings d;
  return d;
}

// The map owns its fonts, so erasing a handle destroys its font and releases its glyph set.
std::map<int, std::unique_ptr<Font>>& Handles() {
  static std::map<int, std::unique_ptr<Font>> handles;
  return handles;
}

int& NextHandle() {
  // Handles start at 1 and are never handed out twice.
  static int next = 1;
  return next;
}

// Later lookups see the changed font files. Fonts already built keep their faces, but the default
// font is rebuilt on its next use.
void ForgetResolvedFaces() {
  ResolveCache().clear();
  Defaults().dirty = true;
}

}  // namespace

Font::~Font() {
  // Gives up the font's share of the glyph set, then its own size objects; the shared faces stay
  // open.
  ReleaseGlyphSet(glyphs);
  FreeFace(primary);
  FreeFace(fallback);
}

Font* MakeFont(const std::string& sjisFace, int size, int thickness, int type, int edgeSize) {
  // An empty name selects the default face. Names are resolved in UTF-8, the form fontconfig uses.
  const Resolved& r = Resolve(SjisToUtf8(sjisFace.empty() ? std::string(kDefaultFace) : sjisFace));
  if (!r.primary.valid) return nullptr;
  auto font = std::make_unique<Font>();
  font->size = size;
  font->thickness = thickness;
  font->type = type;
  font->edgeSize = edgeSize;
  font->primary = MakeFace(r.primary, size);
  // On failure the unique_ptr deletes the half-built font; its glyph set is still null, which
  // ReleaseGlyphSet ignores.
  if (!font->primary) return nullptr;
  if (r.japanese.valid && (r.japanese.file != r.primary.file || r.japanese.index != r.primary.index))
    font->fallback = MakeFace(r.japanese, size);
  // `cellWidths` and `baseline` must be set before AcquireGlyphSet, since the set's kind includes
  // them.
  font->cellWidths = r.primary.cell;
  font->baseline = Baseline(font->primary, size);
  font->glyphs = AcquireGlyphSet(*font);
  // The caller owns the returned font.
  return font.release();
}

Font* FindFont(int handle) {
  auto& handles = Handles();
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second.get();
}

Font* DefaultFont() {
  DefaultSettings& d = Defaults();
  // A build that failed leaves `font` null, so it is tried again on every call.
  if (d.dirty || !d.font) {
    // MakeFont runs before reset deletes the old font. When the settings still give the same kind,
    // the set never loses its last user and its glyphs survive.
    d.font.reset(MakeFont(d.face, d.size, d.thickness, d.type, 1));
    d.dirty = false;
  }
  return d.font.get();
}

}  // namespace text_internal

using namespace text_internal;

namespace {

int ClampSize(int size) {
  // For example, 0 gives 16 and 5000 gives 1024.
  if (size <= 0) return kDefaultSize;
  return std::min(size, kMaxSize);
}

}  // namespace

Font* text_internal::MakeFontFor(const std::string& sjisFace, int size, int thickness, int fontType, int edgeSize) {
  // -1 takes the default font's type; any other value outside 0-3 fails.
  if (fontType == -1) fontType = Defaults().type;
  if (fontType < 0 || fontType > 3) return nullptr;
  if (thickness < 0) thickness = kDefaultThickness;
  // Edge sizes are clamped to 1-16: for example, -1 becomes 1 and 40 becomes 16.
  edgeSize = edgeSize < 1 ? 1 : std::min(edgeSize, kMaxEdge);
  return MakeFont(sjisFace, ClampSize(size), thickness, fontType, edgeSize);
}

int CreateFontToHandle(const std::string& sjisFace, int size, int thickness, int fontType, int charSet,
                       int edgeSize, int italic, int handle, int reserved) {
  Font* font = MakeFontFor(sjisFace, size, thickness, fontType, edgeSize);
  if (!font) return -1;
  // The counter moves only after a font is built, so failed calls use up no handle.
  int id = NextHandle()++;
  Handles()[id].reset(font);
  return id;
}

// 0 when a handle was removed, -1 when there was none.
int DeleteFontHandle(int font) { return Handles().erase(font) ? 0 : -1; }

void PrepareFontFace(const std::string& sjisFace, int size, int fontType) {
  const std::unique_ptr<Font> font(
      MakeFont(sjisFace, ClampSize(size), kDefaultThickness, std::clamp(fontType, 0, 3), 1));
  // Rendering one glyph resolves the name and opens the faces, and both stay cached after the
  // temporary font is gone.
  if (font) GlyphFor(*font, U'\u3042', 2);  // "あ"
}

int ReinitializeFonts() {
  // Measured before the fonts go, so the difference is what freeing them released.
  const size_t before = GlyphStoreBytes();
  Handles().clear();
  Defaults().font.reset();
  Defaults().dirty = true;
#if defined(__GLIBC__)
  // Glyphs are small blocks spread over the heap, whose freed pages the allocator keeps: after fonts of
  // many large sizes the process would stay at its highest size. A large release hands them back.
  constexpr size_t kTrimAfter = 32u << 20;
  // The min avoids an unsigned wrap should the store have grown. At least 32 MiB must have been
  // freed before the heap is trimmed.
  if (before - std::min(before, GlyphStoreBytes()) >= kTrimAfter) malloc_trim(0);
#endif
  return 0;
}

// Returns the count of distinct names even when it exceeds `capacity`. With null `names` it only
// counts.
int ListInstalledFonts(std::vector<std::string>* names, int capacity, int japaneseOnly) {
  FcConfig* config = Config();
  if (names) names->clear();
  if (!config) return 0;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, FC_SCALABLE, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<std::string> all;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      if (!IsScalable(font)) continue;
      if (japaneseOnly && !CoversJapanese(font)) continue;
      for (const std::string& family : Families(font)) {
        std::string sjis = Utf8ToSjis(family);
        if (SjisToUtf8(sjis) == family) all.push_back(sjis);  // names Shift-JIS cannot hold are left out
      }
    }
    FcFontSetDestroy(set);
  }
  // Sorting and removing duplicates merges family names that several styles share.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (names && capacity > 0)
    names->assign(all.begin(), all.begin() + std::min<size_t>(all.size(), static_cast<size_t>(capacity)));
  return static_cast<int>(all.size());
}

// Only fonts resolved after this see the new file.
int AddFontFile(const std::string& hostPath) {
  FcConfig* config = Config();
  if (!config || hostPath.empty()) return -1;
  if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(hostPath.c_str())) != FcTrue) return -1;
  AddedFiles().push_back(hostPath);
  ForgetResolvedFaces();
  return 0;
}

std::optional<std::string> AddGameFontFile(const std::string& sjisPath) {
  int fd = OpenGameFileDescriptor(sjisPath);
  // On success the descriptor stays open, and the returned name is what RemoveFontFile takes.
  if (fd < 0) return std::nullopt;
  // The descriptor's own name: nothing looks the game path up again, and the number is never reused while
  // the descriptor stays open, so faces cached under this name stay right.
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (AddFontFile(name) != 0) {
    close(fd);
    return std::nullopt;
  }
  return name;
}

int RemoveFontFile(const std::string& hostPath) {
  FcConfig* config = Config();
  auto& files = AddedFiles();
  // Only paths added here can be removed, one entry per call, so a file added twice stays until
  // removed twice.
  auto it = std::find(files.begin(), files.end(), hostPath);
  if (!config || it == files.end()) return -1;
  files.erase(it);
  // fontconfig drops application fonts only all at once: clear them and add back the ones that stay.
  FcConfigAppFontClear(config);
  std::vector<std::string> seen;
  for (const std::string& f : files) {
    // A file listed twice is added back once; the results of adding back are not checked.
    if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
    seen.push_back(f);
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
  }
  ForgetResolvedFaces();
  return 0;
}

int SetDefaultFontSize(int size) {
  DefaultSettings& d = Defaults();
  size = ClampSize(size);
  // The default font is marked for rebuilding only when the value really changes.
  if (d.size != size) {
    d.size = size;
    d.dirty = true;
  }
  return 0;
}

int SetDefaultFontThickness(int thickness) {
  DefaultSettings& d = Defaults();
  if (thickness < 0) thickness = kDefaultThickness;
  if (d.thickness != thickness) {
    d.thickness = thickness;
    d.dirty = true;
  }
  return 0;
}

int SetDefaultFontFace(const std::string& sjisFace, int charSet) {
  DefaultSettings& d = Defaults();
  // The raw Shift-JIS names are compared; an empty name selects the default face when the font is
  // built.
  if (d.face != sjisFace) {
    d.face = sjisFace;
    d.dirty = true;
  }
  return 0;
}

int SetDefaultFontType(int fontType) {
  // Types outside 0-3 are rejected and leave the setting unchanged.
  if (fontType < 0 || fontType > 3) return -1;
  DefaultSettings& d = Defaults();
  if (d.type != fontType) {
    d.type = fontType;
    d.dirty = true;
  }
  return 0;
}
