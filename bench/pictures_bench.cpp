// One frame of pictures and screen effects as the frame driver runs it: the picture update, then the
// screen tone's darkening, a full-screen stand-in map, the tone's additive part, both picture passes and
// a flash. 200 pictures: 20 full-screen (10 opaque, 10 at half opacity), 50 rotated and zoomed, 130 small
// ones in the four blends, some of them tinted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "graphics/screen_effects.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/window.h"
#include "writers/png_writer.h"

namespace {

// Channels are not masked, so each must be 0-255; the gradients below stay in range (x * 255 / 640
// is at most 254).
uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// Built once through TheSetup and shared by both benchmarks; its destructor clears the pictures,
// shuts the kit and deletes the folder at exit.
struct Setup {
  std::filesystem::path folder;
  int map = -1;

  Setup() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    InitializeKit();
    TileSize = 32;
    DrawScale = 1;
    TicksPerFrame = 1;
    folder = std::filesystem::temp_directory_path() / ("tarv-pictures-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data");
    SetGameRoot(folder.string());
    DataFolder = "Data\\";

    // A round emblem with soft edges (alpha), a full-screen backdrop and the stand-in map.
    std::vector<uint32_t> emblem(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = std::hypot(x - 31.5, y - 31.5);
        // Opaque to radius 28, fading over 28-31 ((31 - d) * 85, so d = 29.5 gives 127),
        // transparent beyond.
        const int a = d > 31 ? 0 : (d > 28 ? static_cast<int>((31 - d) * 85) : 255);
        emblem[static_cast<size_t>(y) * 64 + x] = Argb(a, 200 + x / 2, 120 + y, 60);
      }
    Write("Emblem.png", 64, 64, emblem);
    std::vector<uint32_t> backdrop(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) backdrop[static_cast<size_t>(y) * 640 + x] = Argb(255, x * 255 / 640, y * 255 / 480, 90);
    Write("Backdrop.png", 640, 480, backdrop);
    // The backdrop is read back from the data folder and made into an image of its own, drawn as
    // the full-screen map.
    const auto bytes = ReadWholeDataFile("Data\\Backdrop.png");
    map = CreateImageFromMemory(bytes->data(), bytes->size());

    MainInterpreter = SystemState();
    Pictures.Clear(true);
    int32_t number = 0;
    for (int i = 0; i < 20; ++i) {
      PictureArgs a;
      a.opacity = i < 10 ? 255 : 128;
      Pictures.Show(number++, "Backdrop.png", a, false);
    }
    for (int i = 0; i < 50; ++i) {
      PictureArgs a;
      a.x = 40 + (i % 10) * 60;
      a.y = 40 + (i / 10) * 90;
      a.anchor = 1;
      // Zoom rises 120, 122, ... 218 and the angle by 70 per picture.
      a.zoomX = a.zoomY = 120 + i * 2;
      a.angle = 70 * i + 13;
      a.opacity = 200;
      Pictures.Show(number++, "Emblem.png", a, false);
    }
    for (int i = 0; i < 130; ++i) {
      PictureArgs a;
      a.x = (i * 37) % 600;
      a.y = (i * 53) % 440;
      a.blend = i % 4;
      a.opacity = 160 + i % 96;
      // Every fifth small picture gets the colour 150, 100, 60 packed as red * 65536 + green * 256
      // + blue.
      if (i % 5 == 0) a.colour = 150 * 65536 + 100 * 256 + 60;
      // Numbers run on from 70; the first 110 take 70-179 and the last 20 take 100000 + 180 to
      // 100000 + 199, so the numbering has a large gap.
      Pictures.Show(number < 180 ? number++ : 100000 + number++, "Emblem.png", a, false);
    }
    // One picture update and two screen-effect updates run before any timing.
    Pictures.Update();
    MainInterpreter.SetScreenTone(-60, -30, 40, 0);
    MainInterpreter.UpdateScreenEffects();
    MainInterpreter.UpdateScreenEffects();
  }
  ~Setup() {
    Pictures.Clear(true);
    ShutDownKit();
    std::filesystem::remove_all(folder);
  }
  void Write(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels) {
    const std::vector<uint8_t> png = EncodeArgbPng(w, h, pixels, true);
    std::ofstream(folder / "Data" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_PicturesFrame(benchmark::State& state) {
  Setup& s = TheSetup();
  // Anything but 200 slots means the pictures did not show, and the frame is skipped.
  if (Pictures.slots.size() != 200) {
    state.SkipWithError("pictures not shown");
    return;
  }
  for (auto _ : state) {
    // The flash is re-armed before it runs out, so every timed frame draws one.
    if (MainInterpreter.flashFramesLeft < 2) MainInterpreter.SetScreenFlash(255, 240, 200, 1000);
    Pictures.Update();
    MainInterpreter.UpdateScreenEffects();
    SetDrawTarget(kBackScreen);
    ClearScreen();
    MainInterpreter.DrawScreenTone(0, 0);
    SetBlendMode(0, 255);
    DrawImage(0, 0, s.map, false);
    MainInterpreter.DrawScreenTone(1, 0);
    MainInterpreter.DrawScreenTone(0, 1);
    Pictures.DrawPass(0);
    Pictures.DrawPass(1);
    MainInterpreter.DrawScreenFlash();
  }
  state.counters["pictures"] = static_cast<double>(Pictures.slots.size());
}
BENCHMARK(BM_PicturesFrame)->Unit(benchmark::kMillisecond);

// The same frame without the 20 full-screen pictures, to show what they cost.
void BM_PicturesFrameWithoutFullScreen(benchmark::State& state) {
  Setup& s = TheSetup();
  // The full list is saved so it can be put back for any later run.
  PictureList saved = Pictures;
  // Drops the first 20 slots, those of the 20 backdrops shown first.
  Pictures.slots.erase(Pictures.slots.begin(), Pictures.slots.begin() + 20);
  for (auto _ : state) {
    Pictures.Update();
    SetDrawTarget(kBackScreen);
    ClearScreen();
    MainInterpreter.DrawScreenTone(0, 0);
    SetBlendMode(0, 255);
    DrawImage(0, 0, s.map, false);
    MainInterpreter.DrawScreenTone(1, 0);
    MainInterpreter.DrawScreenTone(0, 1);
    Pictures.DrawPass(0);
    Pictures.DrawPass(1);
    MainInterpreter.DrawScreenFlash();
  }
  // Restores all 200 pictures.
  Pictures = saved;
}
BENCHMARK(BM_PicturesFrameWithoutFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
