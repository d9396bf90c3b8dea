// A busy map view, drawn as a frame draws it: three layers of 32-pixel tiles (autotiles on the ground,
// translucent tiles above, row-by-row and above-the-characters tiles on top), 100 event sprites with
// shadows (some on bushes), the hero, a panorama with parallax and an additive fog, all scrolling and
// animating. Also the same view in a 16-pixel game drawn at scale 2. Reports the time per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/map_draw.h"
#include "graphics/map_view.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/window.h"
#include "writers/database_writer.h"
#include "writers/png_writer.h"

namespace {

// Packs the four channels into one ARGB word; red, green and blue are cut to their low 8 bits and
// alpha is not, so Argb(255, 300, 0, 0) has red 44 and alpha must already be 0-255.
uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r & 255) << 16 | static_cast<uint32_t>(g & 255) << 8 |
         static_cast<uint32_t>(b & 255);
}

// An image whose pixels come from f(x, y).
template <typename F>
std::vector<uint8_t> Image(int w, int h, F f) {
  // Pixels are row-major (index y * w + x), and the size_t cast keeps w * h from overflowing int.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = f(x, y);
  return EncodeArgbPng(w, h, pixels, true, 1);
}

// Builds a throwaway game on disk and in the globals for one tile size, then draws frames of it;
// the constructor's steps run in order, the view is made only after images, database and map
// exist, and the destructor undoes it all.
class Game {
 public:
  explicit Game(int tile) : tile_(tile) {
    // Overwrite 0 keeps any driver the caller already chose; otherwise SDL's dummy drivers let the
    // kit start without a display or sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    InitializeKit();
    // The process id and tile size in the folder name keep the 32- and 16-pixel games, and runs at
    // the same time, from sharing files.
    folder_ = std::filesystem::temp_directory_path() / ("tarv-mapview-bench-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(tile));
    std::filesystem::create_directories(folder_ / "Data");
    SetGameRoot(folder_.string());
    DataFolder = "Data\\";
    TileSize = tile;
    // A 16-pixel game is drawn at scale 2; every other tile size at scale 1.
    DrawScale = tile == 16 ? 2 : 1;
    TicksPerFrame = 1;
    DrawTransparent = 1;
    GameSettings = GameSettingsRecord();
    GameSettings.tileSize() = static_cast<int8_t>(tile);
    MainInterpreter = SystemState();
    FreeAllGraphics();
    WriteImages();
    BuildDatabase();
    BuildMap();
    view_ = std::make_unique<MapView>();
  }
  ~Game() {
    // The view goes before the graphics are freed, then the map and hero are reset to empty;
    // remove_all gets an error_code so a failed delete does not throw.
    view_.reset();
    FreeAllGraphics();
    CurrentMap = MapState();
    Hero = HeroCharacter(BeforeSettings{});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // One frame: the world moves a little, then the view is drawn.
  void Frame() {
    MapState& map = CurrentMap;
    // The counter wraps at 2400000 instead of growing without end.
    map.frameCounter = (map.frameCounter + 1) % 2400000;
    ++step_;
    // The camera uses four units per pixel (the origin is cameraX / 4), so it swings 6 tiles
    // either side in x and 4 in y: at t = 32 the amplitude is 32 * 4 * 6 = 768 units, 192 pixels.
    map.cameraX = base_ + static_cast<int32_t>(std::lround(std::sin(step_ * 0.01) * tile_ * 4 * 6));
    map.cameraY = base_ + static_cast<int32_t>(std::lround(std::cos(step_ * 0.013) * tile_ * 4 * 4));
    for (size_t i = 0; i < map.events.size(); ++i) {
      EventCharacter& e = map.events[i];
      // Patterns cycle 0, 1, 2 every 8 steps, offset by the event's index so neighbours are out of
      // step.
      e.pattern = static_cast<int16_t>((step_ / 8 + static_cast<int>(i)) % 3);
      // Flips between 0 and 1 every 30 steps, again offset by index.
      e.movedThisFrame = static_cast<uint8_t>((step_ / 30 + i) % 2);
    }
    ClearScreen();
    view_->renderer.SetOrigin(map.cameraX / 4, map.cameraY / 4);
    view_->Draw();
  }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = folder_ / "Data" / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  // Every sheet is sized in tiles, so both tile sizes give the same layout.
  void WriteImages() {
    const int t = tile_;
    // 8 x 16 tiles: rows 0-7 opaque ground, rows 8-15 with transparent parts (objects, tree tops, roofs).
    Write("Tiles.png", Image(8 * t, 16 * t, [t](int x, int y) {
      // k is the tile's index in the 8-column sheet (0-127); ex and ey the pixel inside the tile.
      const int k = (y / t) * 8 + x / t, ex = x % t, ey = y % t;
      if (y / t < 8) return Argb(255, 40 + k * 3, 120 + (ex ^ ey) % 30, 50 + k);
      const double dx = ex + 0.5 - t / 2.0, dy = ey + 0.5 - t / 2.0;
      // Lower tiles hold a disc of squared radius t * t / 4.5 (about 0.47 t); outside it the pixel
      // is 0, fully transparent.
      return dx * dx + dy * dy < t * t / 4.5 ? Argb(255, 30 + k, 100 + (ex * 7 % 40), 40) : 0u;
    }));
    for (int a = 0; a < 7; ++a)
      Write("Auto" + std::to_string(a) + ".png", Image(4 * t, 5 * t, [t, a](int x, int y) {
              const int frame = x / t;
              return Argb(255, 30 + a * 20, 80 + frame * 20 + (x % t) * 2, 160 + (y / t) * 15);
            }));
    // Six characters of width 24 * t / 32 (24 pixels at t = 32, 12 at t = 16) by 4 rows: a head
    // circle and a body box on transparency.
    Write("People.png", Image(6 * 24 * t / 32, 4 * t, [t](int x, int y) {
      const int cw = 24 * t / 32;
      const double cx = x % cw + 0.5 - cw / 2.0, cy = y % t + 0.5;
      if (std::hypot(cx, cy - t * 0.3) < cw * 0.25) return Argb(255, 250, 215, 180);
      if (cy > t * 0.45 && cy < t - 1 && std::fabs(cx) < cw * 0.3) return Argb(255, 60 + x, 40 + y, 200);
      return 0u;
    }));
    Write("Shadow.png", Image(6 * 24 * t / 32, 4 * t, [t](int x, int y) {
      const int cw = 24 * t / 32;
      // Coordinates are scaled so the shadow is the unit disc, centred at 80 % of the cell's
      // height, at alpha 120.
      const double cx = (x % cw + 0.5 - cw / 2.0) / (cw / 2.0), cy = (y % t + 0.5 - t * 0.8) / (t * 0.18);
      return cx * cx + cy * cy < 1 ? Argb(120, 10, 10, 20) : 0u;
    }));
    // The panorama and fog cover the screen in game pixels: 640 x 480 at scale 1, 320 x 240 at
    // scale 2.
    const int sw = 640 / DrawScale, sh = 480 / DrawScale;
    Write("Sky.png", Image(sw, sh, [sw, sh](int x, int y) {
      return Argb(255, 80 + y * 100 / sh, 130 + y * 80 / sh, 220 - x * 20 / sw);
    }));
    Write("Mist.png", Image(sw, sh, [sw, sh](int x, int y) {
      // Three waves across and two down, so g stays within 60-180.
      const int g = 120 + static_cast<int>(60 * std::sin(x * 6.2831853 * 3 / sw) * std::cos(y * 6.2831853 * 2 / sh));
      return Argb(255, g, g, g + 10);
    }));
  }

  void BuildDatabase() {
    SystemDb = Database();
    // Sized to 14 so that types 9 and 13 exist.
    SystemDb.types.resize(14);
    SystemDb.definitions.resize(14);
    SystemDb.types[9] = MakeDbType({2000}, {{{}, {"Shadow.png"}}});
    SystemDb.types[13] = MakeDbType({2000, 1000, 1001, 1002}, {{{3, 0, 2}, {"Sky.png"}}, {{16, 6, 1}, {"Mist.png"}}});
    // Panorama 0 and fog 1 follow the order of Sky.png and Mist.png in type 13; the fog draws at
    // half opacity.
    MainInterpreter.panoramaNumber = 0;
    MainInterpreter.fogNumber = 1;
    MainInterpreter.fogBlend = 1;
    MainInterpreter.fogOpacity = 128;
  }

  void BuildMap() {
    const int t = tile_;
    const int w = 60, h = 40;
    CurrentMap = MapState();
    MapState& map = CurrentMap;
    map.mapId = 1;
    map.mapData.header.width = w;
    map.mapData.header.height = h;
    map.mapData.AllocateLayers(true, 0, 0);
    map.tileImageName = "Tiles.png";
    for (int a = 0; a < 7; ++a) map.autotileImageNames[static_cast<size_t>(a)] = "Auto" + std::to_string(a) + ".png";
    // Flags sit 8 places past the tile number, for 128 sheet tiles: tiles 64-79 are drawn row by
    // row, 80-95 above, tile 5 is bush.
    map.tileFlags.assign(8 + 128, 0);
    for (int k = 64; k < 80; ++k) map.tileFlags[static_cast<size_t>(8 + k)] = 0x100;  // row by row
    for (int k = 80; k < 96; ++k) map.tileFlags[static_cast<size_t>(8 + k)] = 0x10;   // above
    map.tileFlags[8 + 5] = 0x40;                                                       // bush
    map.loadedTileFlags = map.tileFlags;
    map.tileTags.assign(map.tileFlags.size(), 0);
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator returning 15 bits (0-32767), so every run builds
    // the same map; adding or removing any next() call changes all that follows.
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        // Layer 0: every cell; a third autotiles with varied quarter patterns.
        if (next() % 3 == 0) {
          const int a = static_cast<int>(next() % 7);
          const int pattern = static_cast<int>(next() % 5) * 1000 + static_cast<int>(next() % 5) * 100 +
                              static_cast<int>(next() % 5) * 10 + static_cast<int>(next() % 5);
          // Autotile ids are (image + 2) * 100000 plus four digits 0-4: image 0 with digits 3, 1,
          // 4, 0 gives 203140.
          map.mapData.layers[0][x][y] = (a + 2) * 100000 + pattern;
        } else {
          // The rest use the opaque tiles 0-63.
          map.mapData.layers[0][x][y] = static_cast<int32_t>(next() % 64);
        }
        // Layer 1: half the cells, objects with transparent parts.
        if (next() % 2 == 0) map.mapData.layers[1][x][y] = 64 + static_cast<int32_t>(next() % 16);
        // Layer 2: most cells, objects drawn row by row or above.
        if (next() % 4 != 0) map.mapData.layers[2][x][y] = 64 + static_cast<int32_t>(next() % 32);
      }
    // Camera units are tile * t * 4, the scale the events' pixel positions use.
    base_ = 20 * t * 4;  // the camera around tile (20, 12)
    for (int i = 0; i < 100; ++i) {
      map.events.emplace_back();
      EventCharacter& e = map.events.back();
      e.graphicFile = "People.png";
      e.eightDirGraphics = 1;
      e.options = {0};
      e.facing = static_cast<int16_t>(2 + 2 * (i % 4));
      e.passThrough = static_cast<uint8_t>(i % 10 == 0);
      e.alwaysOnTop = static_cast<uint8_t>(i % 17 == 0);
      // x and y count half tiles (tiles 20-39 across, 12-26 down), and pixelX = x * 2 * t: tile 25
      // at t = 32 gives 50 and 3200.
      e.x = 2 * (20 + static_cast<int32_t>(next() % 20));
      e.y = 2 * (12 + static_cast<int32_t>(next() % 15));
      e.pixelX = e.x * 2 * t;
      e.pixelY = e.y * 2 * t;
      // Every fifth event's ground cell becomes tile 5, the bush tile, so its sprite is drawn as
      // standing in grass.
      if (i % 5 == 0) map.mapData.layers[0][e.x / 2][e.y / 2] = 5;  // standing in tall grass
    }
    Hero = HeroCharacter(BeforeSettings{});
    Hero.graphicFile = "People.png";
    Hero.eightDirGraphics = 1;
    Hero.x = 2 * 30;
    Hero.y = 2 * 19;
    Hero.pixelX = Hero.x * 2 * t;
    Hero.pixelY = Hero.y * 2 * t;
    map.cameraX = base_;
    map.cameraY = base_;
  }

  int tile_;
  std::filesystem::path folder_;
  std::unique_ptr<MapView> view_;
  // Advanced once per Frame; it drives the camera swing and the animation.
  int step_ = 0;
  int32_t base_ = 0;
};

void RunFrames(benchmark::State& state, int tile) {
  Game game(tile);
  // The 30 warm-up frames keep loading out of the timed frames.
  for (int i = 0; i < 30; ++i) game.Frame();  // every image loaded, caches warm
  // What one frame draws, for the report.
  std::vector<MapDrawCall> calls;
  // Recording is on for exactly one frame and off again before timing, so the counters describe
  // one frame and the timed frames pay nothing for it.
  map_draw::Record(&calls);
  game.Frame();
  map_draw::Record(nullptr);
  double images = 0, parts = 0;
  for (const MapDrawCall& c : calls) {
    if (c.kind == MapDrawCall::Image || c.kind == MapDrawCall::Stretched) images += 1;
    if (c.kind == MapDrawCall::Part || c.kind == MapDrawCall::StretchedPart) parts += 1;
  }
  state.counters["images"] = images;
  state.counters["parts"] = parts;
  // The time reported is the time of one frame.
  for (auto _ : state) game.Frame();
}

void BM_BusyMapView32(benchmark::State& state) { RunFrames(state, 32); }
void BM_BusyMapView16AtScale2(benchmark::State& state) { RunFrames(state, 16); }

}  // namespace

// Wall-clock time is reported in place of CPU time.
BENCHMARK(BM_BusyMapView32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusyMapView16AtScale2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
