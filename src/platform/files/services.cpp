// Operating-system services: message boxes, folder listings, file copy, delete and safe replacement,
// disk space, the reported system, the tick count, and the C runtime's generator.
#include <SDL.h>
#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/files/display_internal.h"
#include "platform/files/path_internal.h"
#include "platform/services.h"
#include "platform/testing.h"

using namespace files_internal;

// ---------------------------------------------------------------------------------------------------------
// Message boxes

namespace {

struct MessageBoxLog {
  std::mutex lock;
  std::deque<std::string> shown;  // "caption\ttext", Shift-JIS
};

MessageBoxLog& Boxes() {
  static MessageBoxLog log;
  return log;
}

constexpr size_t kMaxRecordedBoxes = 1000;

std::atomic<bool> echoBoxes{true};

std::atomic<bool> displayUnreachable{false};

bool HasNoDisplay() {
  if (display_internal::ShowsNothing(std::getenv("SDL_VIDEODRIVER"))) return true;
  if (SDL_WasInit(SDL_INIT_VIDEO) && display_internal::ShowsNothing(SDL_GetCurrentVideoDriver())) return true;
  if (displayUnreachable.load(std::memory_order_relaxed)) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (!x11 || !*x11) && (!wayland || !*wayland);
}

// One line for standard error: line ends become spaces, trailing ones are dropped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int DefaultAnswer(int kind) { return kind == MB_KIND_YES_NO ? MB_ANSWER_YES : MB_ANSWER_OK; }

bool ShowOnScreen(const std::string& text, const std::string& caption, int kind, int* answer) {
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (kind == MB_KIND_YES_NO) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_ANSWER_YES, "\xE3\x81\xAF\xE3\x81\x84"};  // はい
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_ANSWER_NO, "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88"};  // いいえ
    count = 2;
  } else if (kind == MB_KIND_OK_CANCEL) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_ANSWER_OK, "OK"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_ANSWER_CANCEL, "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"};  // キャンセル
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_ANSWER_OK,
                  "OK"};
    count = 1;
  }
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = nullptr;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
  if (pressed < 0) pressed = kind == MB_KIND_YES_NO ? MB_ANSWER_NO : kind == MB_KIND_OK_CANCEL ? MB_ANSWER_CANCEL
                                                                                              : MB_ANSWER_OK;
  *answer = pressed;
  return true;
}

}  // namespace

namespace display_internal {

bool ShowsNothing(const char* driver) {
  if (!driver) return false;
  for (const char* name : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, name) == 0) return true;
  }
  return false;
}

bool AskedFor(const char* driver) {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!driver || !*driver || !asked) return false;
  // SDL takes a list separated by commas and compares the names without case.
  const size_t length = std::strlen(driver);
  for (const char* at = asked; *at;) {
    const char* end = std::strchr(at, ',');
    const size_t size = end ? static_cast<size_t>(end - at) : std::strlen(at);
    if (size == length && SDL_strncasecmp(at, driver, length) == 0) return true;
    if (!end) break;
    at = end + 1;
  }
  return false;
}

void SetUnreachable(bool unreachable) { displayUnreachable.store(unreachable, std::memory_order_relaxed); }

}  // namespace display_internal

void PrepareProcessMemory() {
#if defined(__GLIBC__)
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  constexpr int kMiB = 1 << 20;
  // Blocks below 32 MiB come from the heap (not from mappings of their own, which return their pages at
  // every free); the heap keeps up to 256 MiB free at its top, and grows 64 MiB at a time.
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 256 * kMiB);
  mallopt(M_TOP_PAD, 64 * kMiB);
  // Grow the heap now, then ask for huge pages over it. Nothing of the grown part has been touched yet,
  // so the kernel can back it with huge pages from the first fault on. Without a brk heap (a sanitizer's
  // allocator) there is nothing to advise.
  char* const before = static_cast<char*>(sbrk(0));
  void* volatile grow = std::malloc(mallinfo2().keepcost + 256 * 1024);  // more than the free top of the heap holds
  char* const after = static_cast<char*>(sbrk(0));
  std::free(grow);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(before) + page - 1) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(page - 1);
  if (before != reinterpret_cast<char*>(-1) && end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // a hint: failure changes nothing
  }
#endif
}

int ShowMessageBox(const std::string& sjisText, const std::string& sjisCaption, int kind,
                   const std::string& sjisReason) {
  {
    MessageBoxLog& log = Boxes();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.shown.size() >= kMaxRecordedBoxes) log.shown.pop_front();
    log.shown.push_back(sjisCaption + "\t" + sjisText);
  }
  // Line ends never occur inside a Shift-JIS character, so the line can be made before converting.
  std::string sjisLine = OneLine(sjisCaption) + ": " + OneLine(sjisText);
  if (!sjisReason.empty()) sjisLine += " (" + OneLine(sjisReason) + ")";
  if (echoBoxes.load(std::memory_order_relaxed)) {
    std::string line = "tarv-player: message: " + SjisToUtf8(sjisLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  if (!sjisReason.empty()) WriteLog(sjisLine + "\n");
  int answer = DefaultAnswer(kind);
  if (!HasNoDisplay()) ShowOnScreen(SjisToUtf8(sjisText), SjisToUtf8(sjisCaption), kind, &answer);
  return answer;
}

namespace platform_testing {

void EchoMessageBoxes(bool on) { echoBoxes.store(on, std::memory_order_relaxed); }

std::vector<std::string> TakeMessageBoxes() {
  MessageBoxLog& log = Boxes();
  std::lock_guard<std::mutex> guard(log.lock);
  std::vector<std::string> out(log.shown.begin(), log.shown.end());
  log.shown.clear();
  return out;
}

}  // namespace platform_testing

// ---------------------------------------------------------------------------------------------------------
// Folder listings

namespace {

// The characters of a Shift-JIS text, one or two bytes each.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = SjisCharLength(text, i);
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

bool SameCharacter(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) {
    unsigned char x = static_cast<unsigned char>(a[0]), y = static_cast<unsigned char>(b[0]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    return x == y;
  }
  return a == b;
}

bool RestIsWild(const std::vector<std::string_view>& p, size_t pi) {
  for (; pi < p.size(); ++pi)
    if (p[pi] != "*" && p[pi] != "?" && p[pi] != ".") return false;
  return true;
}

// Windows matching: "*" any run of characters, "?" one character (or none at the end of the name or before
// its dot), "." also matches the end of the name when only wildcards follow; letters compare without case.
// `failed` remembers the (pattern, name) positions already known not to match, so that patterns with many
// stars take time in proportion to pattern length times name length rather than growing exponentially.
class Matcher {
 public:
  Matcher(const std::vector<std::string_view>& p, const std::vector<std::string_view>& n)
      : p_(p), n_(n), failed_((p.size() + 1) * (n.size() + 1), false) {}
  bool Match(size_t pi, size_t ni) {
    const size_t at = pi * (n_.size() + 1) + ni;
    if (failed_[at]) return false;
    const bool matched = MatchFrom(pi, ni);
    if (!matched) failed_[at] = true;
    return matched;
  }

 private:
  bool MatchFrom(size_t pi, size_t ni) {
    const auto& p = p_;
    const auto& n = n_;
    while (pi < p.size()) {
      std::string_view pc = p[pi];
      if (pc == "*") {
        while (pi < p.size() && p[pi] == "*") ++pi;
        if (pi == p.size()) return true;
        for (size_t k = ni; k <= n.size(); ++k)
          if (Match(pi, k)) return true;
        return false;
      }
      if (pc == "?") {
        bool atBreak = ni == n.size() || n[ni] == ".";
        bool nextAllowsNone = pi + 1 == p.size() || p[pi + 1] == "?" || p[pi + 1] == ".";
        if (atBreak && nextAllowsNone && Match(pi + 1, ni)) return true;
        if (ni == n.size()) return false;
        ++pi;
        ++ni;
        continue;
      }
      if (ni == n.size()) return pc == "." && RestIsWild(p, pi + 1) && Match(pi + 1, ni);
      if (!SameCharacter(pc, n[ni])) return false;
      ++pi;
      ++ni;
    }
    return ni == n.size();
  }

  const std::vector<std::string_view>& p_;
  const std::vector<std::string_view>& n_;
  std::vector<bool> failed_;
};

bool Match(const std::vector<std::string_view>& p, const std::vector<std::string_view>& n) {
  return Matcher(p, n).Match(0, 0);
}

std::string FoldAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

std::vector<std::string> ListFolder(const std::string& sjisPattern, bool includeFolders) {
  std::vector<std::string> names;
  // Split off the last component, found by characters.
  size_t split = std::string::npos;
  for (size_t i = 0; i < sjisPattern.size(); i += SjisCharLength(sjisPattern, i)) {
    if (sjisPattern[i] == '\\' || sjisPattern[i] == '/') split = i;
  }
  std::string folderPart = split == std::string::npos ? std::string() : sjisPattern.substr(0, split);
  std::string pattern = split == std::string::npos ? sjisPattern : sjisPattern.substr(split + 1);
  if (split == 0) return names;  // a leading separator: outside the game folder
  if (pattern.empty()) return names;
  auto entries = ListGameFolderEntries(folderPart);
  if (!entries) return names;
  auto chars = Characters(pattern);
  for (GameFolderEntry& entry : *entries) {
    if (!includeFolders && entry.isFolder) continue;
    std::string name = HostTextToSjis(entry.hostName);
    if (!Match(chars, Characters(name))) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string fa = FoldAscii(a), fb = FoldAscii(b);
    return fa != fb ? fa < fb : a < b;
  });
  return names;
}

// ---------------------------------------------------------------------------------------------------------
// Folders and files

bool CopyGameFile(const std::string& sjisFrom, const std::string& sjisTo) {
  auto source = OpenLooseDataFile(sjisFrom);
  if (!source) return false;
  int64_t size = source->Size();
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return false;
  }
  int64_t done = 0;
  while (done < size) {
    int64_t n = source->Read(bytes.data() + done, size - done);
    if (n <= 0) return false;
    done += n;
  }
  return ReplaceFileContents(sjisTo, bytes.data(), bytes.size());
}

int64_t GetFreeDiskSpace() {
  struct statvfs vfs {};
  if (statvfs(GetGameRoot().c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
}

int GetDesktopColorDepth() { return 32; }

OsVersionInfo GetOsVersion() { return OsVersionInfo{}; }

// ---------------------------------------------------------------------------------------------------------
// The tick count

namespace {
std::function<uint32_t()> fakeTickCount;
}

uint32_t GetSystemTickCount() {
  if (fakeTickCount) return fakeTickCount();
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace platform_testing {
void SetTickCount(std::function<uint32_t()> tickCount) { fakeTickCount = std::move(tickCount); }
}  // namespace platform_testing

// ---------------------------------------------------------------------------------------------------------
// The C runtime's generator

namespace {
uint32_t crtState = 1;
}

void CrtSeed(uint32_t seed) { crtState = seed; }

int CrtRand() {
  crtState = crtState * 214013u + 2531011u;
  return static_cast<int>((crtState >> 16) & 0x7FFF);
}

uint32_t CrtGetState() { return crtState; }

void CrtSetState(uint32_t state) { crtState = state; }
