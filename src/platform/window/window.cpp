// The window: start-up and shutdown of SDL's video side, the message pump, window settings and
// presenting the back buffer.
#include "platform/window.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "common/sjis.h"
#include "platform/archive.h"
#include "platform/draw.h"
#include "platform/files/display_internal.h"
#include "platform/input.h"
#include "platform/render/surface.h"
#include "platform/window_testing.h"
#include "platform/text.h"
#include "platform/window/kit_internal.h"
#include "platform/window/text_entry_internal.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// Settings may be made before the window exists; they are applied when it is created.
struct WindowSettings {
  std::string utf8Title = "tarv-player";
  bool windowed = true;
  double scale = 1.0;
  bool backgroundRunning = true;
  void (*restoreCallback)() = nullptr;
};

struct WindowState {
  bool running = false;
  bool closed = false;
  bool active = true;
  bool headless = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool textureFilled = false;
};

WindowSettings settings;
WindowState state;
// Why the last start did not open the window (Shift-JIS); empty after a start that did.
std::string startFailure;

int WindowWidth() { return static_cast<int>(std::lround(kScreenWidth * settings.scale)); }
int WindowHeight() { return static_cast<int>(std::lround(kScreenHeight * settings.scale)); }

// The player's icon, drawn here so that no resource file is needed: a deep blue tile with a light
// border and a gold diamond.
SDL_Surface* MakeIconSurface() {
  constexpr int kSize = 32;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < kSize; ++x) {
      uint32_t color = 0xFF1E3A78;  // body
      if (x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2) color = 0xFFC8D8F0;  // border
      int dx = std::abs(2 * x + 1 - kSize), dy = std::abs(2 * y + 1 - kSize);
      if (dx + dy <= 22) color = 0xFFF0C040;  // diamond
      if (dx + dy <= 10) color = 0xFFFFF0C0;  // its bright centre
      row[x] = color;
    }
  }
  return surface;
}

void ApplyIcon() {
  if (!state.window) return;
  if (SDL_Surface* icon = MakeIconSurface()) {
    SDL_SetWindowIcon(state.window, icon);
    SDL_FreeSurface(icon);
  }
}

void ApplyWindowMode() {
  if (!state.window) return;
  if (settings.windowed) {
    SDL_SetWindowFullscreen(state.window, 0);
    SDL_SetWindowSize(state.window, WindowWidth(), WindowHeight());
  } else {
    SDL_SetWindowFullscreen(state.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

// Shows what the texture holds, fitted into the renderer's output.
void ShowTexture() {
  if (!state.renderer || !state.texture) return;
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(state.renderer, &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
    outW = WindowWidth();
    outH = WindowHeight();
  }
  SDL_Rect dst = windowkit::ScreenRectIn(outW, outH);
  // Whole-number enlargements stay sharp; reductions and odd sizes are smoothed.
  bool sharp = dst.w >= kScreenWidth && dst.w % kScreenWidth == 0 && dst.h % kScreenHeight == 0;
  SDL_SetTextureScaleMode(state.texture, sharp ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state.renderer);
  SDL_RenderCopy(state.renderer, state.texture, nullptr, &dst);
  SDL_RenderPresent(state.renderer);
}

void DestroyWindow() {
  if (state.texture) SDL_DestroyTexture(state.texture);
  if (state.renderer) SDL_DestroyRenderer(state.renderer);
  if (state.window) SDL_DestroyWindow(state.window);
  state.texture = nullptr;
  state.renderer = nullptr;
  state.window = nullptr;
  state.textureFilled = false;
}

bool IsSet(const char* value) { return value && *value; }

bool DisplayNamed() { return IsSet(SDL_getenv("DISPLAY")) || IsSet(SDL_getenv("WAYLAND_DISPLAY")); }

// Why no display answered, from the names the environment gives: DISPLAY for X, WAYLAND_DISPLAY for Wayland.
std::string NoDisplayReason() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (IsSet(x11) && IsSet(wayland)) {
    return std::string("neither the X display \"") + x11 + "\" nor the Wayland display \"" + wayland +
           "\" could be reached";
  }
  if (IsSet(x11)) return std::string("the X display \"") + x11 + "\" could not be reached";
  if (IsSet(wayland)) return std::string("the Wayland display \"") + wayland + "\" could not be reached";
  return "neither DISPLAY nor WAYLAND_DISPLAY names a display";
}

// Ends a start that did not open the window: what was made goes, SDL's video side is closed again, and the
// reason is kept for KitStartFailure.
int FailStart(bool videoStarted, const std::string& reason, bool noDisplay) {
  DestroyWindow();
  if (videoStarted) SDL_QuitSubSystem(kSubsystems);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  state = WindowState{};
  startFailure = Utf8ToSjis("could not open the window: " + reason);
  display_internal::SetUnreachable(noDisplay);
  return -1;
}

// The start of SDL's video side; a test may put its own in its place.
std::function<int()> videoStartReplacement;

enum class VideoStart { kRunning, kNoDisplay, kDriverFailed };

// One try at SDL's video side; it is closed again unless it runs. Where the drivers asked for (or, when none
// are, the ones SDL tries first) need a display, a failure means that no display answered; a driver of
// another kind failed for itself. Where no display answers, SDL also falls back on its own to a driver that
// shows nothing: a run is headless only when it asked to be, otherwise the game would run on with no window
// to see.
VideoStart StartVideo() {
  if ((videoStartReplacement ? videoStartReplacement() : SDL_InitSubSystem(kSubsystems)) != 0) {
    const bool needsDisplay = !IsSet(SDL_GetHint(SDL_HINT_VIDEODRIVER)) || display_internal::AskedFor("x11") ||
                              display_internal::AskedFor("wayland");
    return needsDisplay ? VideoStart::kNoDisplay : VideoStart::kDriverFailed;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (display_internal::ShowsNothing(driver) && !display_internal::AskedFor(driver)) {
    SDL_QuitSubSystem(kSubsystems);
    return VideoStart::kNoDisplay;
  }
  return VideoStart::kRunning;
}

// A display that is busy (other clients connecting, the machine loaded) may refuse a connection for a
// moment: while a display is named, the video side is tried again after each of these pauses, about a
// second in all, before the start says that the display could not be reached.
constexpr int kDisplayRetryPauses[] = {100, 200, 300, 400};

VideoStart StartVideoWaitingForDisplay() {
  VideoStart video = StartVideo();
  for (int pause : kDisplayRetryPauses) {
    if (video != VideoStart::kNoDisplay || !DisplayNamed()) break;
    windowkit::Pause(pause);
    video = StartVideo();
  }
  return video;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  if (state.window && event.windowID != SDL_GetWindowID(state.window)) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      state.closed = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      state.active = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      state.active = false;
      windowkit::ReleaseAllInput();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Show the last frame again; the game may be waiting and not presenting.
      if (state.textureFilled) ShowTexture();
      break;
    default:
      break;
  }
}

void HandleEvent(const SDL_Event& event) {
  // The text entry follows every event, the focus going among them.
  windowkit::HandleTextEntryEvent(event);
  switch (event.type) {
    case SDL_QUIT:
      state.closed = true;
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    default:
      windowkit::HandleInputEvent(event);
      break;
  }
}

}  // namespace

namespace windowkit {

bool IsRunning() { return state.running; }
bool IsClosed() { return state.closed; }
bool IsHeadlessDriver() { return state.headless; }
SDL_Window* Window() { return state.window; }

void PumpEvents() {
  if (!state.running) return;
  SDL_Event event;
  windowkit::BeginTextEntryEvents();
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

SDL_Rect ScreenRectIn(int w, int h) {
  SDL_Rect rect{0, 0, w, h};
  if (w <= 0 || h <= 0) return SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
  // Fit 4:3 inside w x h.
  if (static_cast<int64_t>(w) * kScreenHeight > static_cast<int64_t>(h) * kScreenWidth) {
    rect.w = static_cast<int>(static_cast<int64_t>(h) * kScreenWidth / kScreenHeight);
  } else {
    rect.h = static_cast<int>(static_cast<int64_t>(w) * kScreenHeight / kScreenWidth);
  }
  rect.x = (w - rect.w) / 2;
  rect.y = (h - rect.h) / 2;
  return rect;
}

}  // namespace windowkit

bool IsHeadless() {
  if (state.running) return state.headless;
  return display_internal::ShowsNothing(SDL_getenv("SDL_VIDEODRIVER"));
}

int InitializeKit() {
  if (state.running) return 0;
  CloseAllArchives();
  startFailure.clear();
  display_internal::SetUnreachable(false);
  switch (StartVideoWaitingForDisplay()) {
    case VideoStart::kRunning:
      break;
    case VideoStart::kNoDisplay:
      return FailStart(false, NoDisplayReason(), true);
    case VideoStart::kDriverFailed:
      return FailStart(false, std::string("the video driver \"") + SDL_GetHint(SDL_HINT_VIDEODRIVER) +
                                  "\" did not start: " + SDL_GetError(),
                       false);
  }
  state = WindowState{};
  state.headless = display_internal::ShowsNothing(SDL_GetCurrentVideoDriver());

  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  state.window = SDL_CreateWindow(settings.utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  WindowWidth(), WindowHeight(), flags);
  if (state.window) {
    state.renderer = SDL_CreateRenderer(state.window, -1, 0);
    if (!state.renderer) state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (state.renderer) {
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      kScreenWidth, kScreenHeight);
  }
  if (!state.texture) return FailStart(true, SDL_GetError(), false);
  SDL_SetTextureBlendMode(state.texture, SDL_BLENDMODE_NONE);
  ApplyIcon();
  // Typed text is switched on only while a text entry is active, so that input methods leave the keys
  // alone.
  SDL_StopTextInput();
  SDL_ShowWindow(state.window);
  state.running = true;
  state.closed = false;
  state.active = true;
  SDL_ShowCursor(IsCursorVisible() ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

std::string KitStartFailure() { return startFailure; }

void ShutDownKit() {
  if (!state.running) return;
  CloseAllArchives();
  DeleteAllImages();
  ReinitializeFonts();
  windowkit::ShutDownInput();
  DestroyWindow();
  SDL_QuitSubSystem(kSubsystems);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  state = WindowState{};
}

int ProcessMessage() {
  if (!state.running) return -1;
  windowkit::PumpEvents();
  // Without background running the game pauses while another window has the focus. A headless run
  // never loses it.
  while (!settings.backgroundRunning && !state.active && !state.closed && !state.headless) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100)) HandleEvent(event);
  }
  return state.closed ? -1 : 0;
}

bool PumpWindowEvents() {
  windowkit::PumpEvents();
  return !state.closed;
}

bool IsWindowActive() {
  if (!state.running) return false;
  return state.headless || state.active;
}

void ChangeWindowMode(bool windowed) {
  settings.windowed = windowed;
  ApplyWindowMode();
}

void SetWindowTitle(const std::string& sjisTitle) {
  settings.utf8Title = SjisToUtf8(sjisTitle);
  if (state.window) SDL_SetWindowTitle(state.window, settings.utf8Title.c_str());
}

void SetWindowIcon(int /*resourceId*/) { ApplyIcon(); }

void SetWindowScale(double scale) {
  // Anything but a sensible positive factor is ignored.
  if (!(scale >= 0.25 && scale <= 4.0)) return;
  settings.scale = scale;
  if (state.window && settings.windowed) SDL_SetWindowSize(state.window, WindowWidth(), WindowHeight());
}

int SetScreenMode(int width, int height, int /*colorBits*/, int /*refreshRate*/) {
  return (width == kScreenWidth && height == kScreenHeight) ? 0 : -1;
}

void EnableBackgroundRunning(bool on) { settings.backgroundRunning = on; }
void EnableHardware3D(bool) {}
void EnableHardwareAcceleration(bool) {}
void EnableDirectDraw(bool) {}
void SetUnusedOption(int) {}
void SetDeviceRestoreCallback(void (*callback)()) { settings.restoreCallback = callback; }
void ReloadFileImages() {}

int PresentFrame() {
  if (!state.texture) return -1;
  const render::Surface& back = render::BackBuffer();
  if (!back.pixels || back.width != kScreenWidth || back.height != kScreenHeight) return -1;
  SDL_UpdateTexture(state.texture, nullptr, back.pixels, back.pitch * static_cast<int>(sizeof(uint32_t)));
  state.textureFilled = true;
  ShowTexture();
  return 0;
}

int CopyBackBufferToWindow() { return PresentFrame(); }

namespace platform_testing {

std::string WindowTitle() {
  if (state.window) return SDL_GetWindowTitle(state.window);
  return settings.utf8Title;
}

bool KitRunning() { return state.running; }

void SetVideoStart(std::function<int()> start) { videoStartReplacement = std::move(start); }

void GetWindowSize(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (state.window) SDL_GetWindowSize(state.window, width, height);
}

}  // namespace platform_testing
