// Feeds arbitrary bytes to the Game.ini parser; the numbers it gives, written out with the proxy values
// and parsed again, must come back the same (unless a proxy value itself holds a "key=" text, which the
// format cannot tell from a key).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/game_ini.h"
#include "support/fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const GameIniValues v = ParseGameIniText(text);
  const std::string written =
      FormatGameIniText(v.start, v.softMode, v.windowMode, v.seAndBgm, v.frameSkip, v.proxy, v.proxyPort, v.screenShot);
  const GameIniValues back = ParseGameIniText(written);
  if (v.proxy.find('=') != std::string::npos || v.proxyPort.find('=') != std::string::npos) return 0;
  if (back.start != v.start || back.softMode != v.softMode || back.windowMode != v.windowMode ||
      back.seAndBgm != v.seAndBgm || back.frameSkip != v.frameSkip || back.screenShot != v.screenShot)
    std::abort();
  return 0;
}
