// Preloaded into the player by startup_probe: the first time a frame reaches the window (SDL's texture
// update in PresentFrame) it writes the monotonic time in nanoseconds and the process's peak and current
// resident size in kB to the file named by TARV_PROBE_OUT, then lets the player go on. It also counts the
// frames presented, and at exit writes the count and the time of every frame presented (up to a limit) to
// TARV_PROBE_OUT with ".frames" added.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long StatusValue(const char* text, const char* key) {
  const char* at = std::strstr(text, key);
  return at ? std::strtol(at + std::strlen(key), nullptr, 10) : -1;
}

void Report() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char status[8192] = {};
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    const size_t n = std::fread(status, 1, sizeof status - 1, f);
    status[n] = '\0';
    std::fclose(f);
  }
  const char* path = std::getenv("TARV_PROBE_OUT");
  if (!path) return;
  char line[256];
  const int length = std::snprintf(line, sizeof line, "%lld %ld %ld\n",
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                                   StatusValue(status, "VmHWM:"), StatusValue(status, "VmRSS:"));
  // Written whole to a temporary name and renamed, so that the probe never reads half a line.
  char temporary[4096];
  std::snprintf(temporary, sizeof temporary, "%s.part", path);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, line, static_cast<size_t>(length)) == length;
  close(fd);
  if (written) rename(temporary, path);
}

constexpr long long kFramesKept = 1 << 16;
std::atomic<long long> frameCount{0};
long long frameTimes[kFramesKept];  // written by the thread that presents, read at exit

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

__attribute__((destructor)) void WriteFrameCount() {
  const char* path = std::getenv("TARV_PROBE_OUT");
  if (!path || frameCount == 0) return;
  char name[4096];
  std::snprintf(name, sizeof name, "%s.frames", path);
  if (FILE* f = std::fopen(name, "w")) {
    const long long kept = std::min(frameCount.load(), kFramesKept);
    std::fprintf(f, "%lld\n", kept);
    for (long long i = 0; i < kept; ++i) std::fprintf(f, "%lld\n", frameTimes[i]);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  using Function = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
  static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "SDL_UpdateTexture"));
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) Report();
  const long long frame = frameCount++;
  if (frame < kFramesKept) frameTimes[frame] = MonotonicNanoseconds();
  return real ? real(texture, rect, pixels, pitch) : -1;
}
