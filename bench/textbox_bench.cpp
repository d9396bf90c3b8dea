// The message window as a frame draws it: four full lines of Japanese text (with a colour code) laid out
// and drawn every frame, with the glyph cache warm. Also the measure pass alone and a measure followed by
// the drawing pass (what a string picture costs when its text changes every frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/message_window.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "writers/database_writer.h"

namespace {

// 「あいうえおかきくけこさしすせそたちつてとなにぬね」 and friends: 24 full-width characters a line.
std::string Line(int n) {
  static const char* const kLines[4] = {
      "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1\x82\xB3\x82\xB5"
      "\x82\xB7\x82\xB9\x82\xBB\x82\xBD\x82\xBF\x82\xC2\x82\xC4\x82\xC6\x82\xC8\x82\xC9\x82\xCA\x82\xCB",
      "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83L\x83X\x83g\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
      "\x82\xB7\x81" "B\x8A\xBF\x8E\x9A\x82\xC6\x82\xD0\x82\xE7\x82\xAA\x82\xC8",
      "\x83" "A\x83" "C\x83" "E\x83" "G\x83I\x83J\x83L\x83N\x83P\x83R\x83T\x83V\x83X\x83Z\x83\\\x83^\x83`\x83" "c"
      "\x83" "e\x83g\x83i\x83j\x83k\x83l",
      "\x8F\xAC\x82\xB3\x82\xC8\x91\xBA\x82\xCC\x8D" "L\x8F\xEA\x82\xC9\x81" "A\x8C\xC3\x82\xA2\x88\xE4\x8C\xCB"
      "\x82\xAA\x82\xD0\x82\xC6\x82\xC2\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81" "B\x81" "B\x81" "B",
  };
  return kLines[n];
}

std::string MessageText() {
  // The speaker in colour 2, as messages usually begin.
  return std::string("\x01\x02\x10") + Line(0).substr(0, 8) + "\x01\x02\x0E" + Line(0).substr(8) + "\n" + Line(1) +
         "\n" + Line(2) + "\n" + Line(3);
}

struct Setup {
  Setup() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    InitializeKit();
    TileSize = 32;
    DrawScale = 1;
    TicksPerFrame = 1;
    MainInterpreter = SystemState();
    SystemDb.types.resize(13);
    std::vector<DbRow> colors;
    for (int i = 0; i < 14; ++i) colors.push_back({{255, 255 - i * 10, 128 + i * 8}, {}});
    SystemDb.types[12] = MakeDbType({1000, 1001, 1002}, colors);
    TextResources.SetupFonts();
  }
};

Setup& Once() {
  static Setup setup;
  return setup;
}

void BM_MessageWindowFrame(benchmark::State& state) {
  Once();
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  GameState.messageText = MessageText();
  // Open, reveal everything and draw until the glyph cache holds every character.
  for (int i = 0; i < 60; ++i) {
    window.Update();
    window.Draw();
  }
  if (!window.textBox.IsComplete()) state.SkipWithError("the message did not complete");
  ClearScreen();
  window.Draw();
  int inked = 0;
  for (uint32_t pixel : platform_testing::ReadBackBuffer()) inked += (pixel & 0xFFFFFF) != 0;
  state.counters["inked_pixels"] = inked;
  for (auto _ : state) {
    window.Update();
    window.Draw();
  }
  window.Close();
}
BENCHMARK(BM_MessageWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_TextBoxMeasure(benchmark::State& state) {
  Once();
  TextBox box(16, 304);
  box.sourceText = MessageText();
  int32_t w = 0, h = 0;
  box.Measure(&w, &h);
  for (auto _ : state) {
    box.Measure(&w, &h);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_TextBoxMeasure)->Unit(benchmark::kMicrosecond);

void BM_TextBoxMeasureAndDraw(benchmark::State& state) {
  Once();
  TextBox box(16, 304);
  box.instantFlag = 1;
  box.sourceText = MessageText();
  int32_t w = 0, h = 0;
  box.Measure(&w, &h);
  box.Render(1, 1.0, 1.0);
  for (auto _ : state) {
    box.Measure(&w, &h);
    box.Render(1, 1.0, 1.0);
  }
}
BENCHMARK(BM_TextBoxMeasureAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
