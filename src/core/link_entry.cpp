/*
 * Reports a call through an empty link entry: with TARV_STRICT_LINKS it prints the entry's name
 * and aborts; otherwise it prints each name once and returns.
 */
#include "core/link_entry.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

void LinkEntryFault(const char* name) {
#if TARV_STRICT_LINKS
  std::fprintf(stderr, "tarv-player: fault: %s was called but nothing is connected to it\n", name);
  std::abort();
#else
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  // The set's insert succeeds only the first time a name is seen, so repeated calls through the
  // same empty entry stay silent; the mutex guards the shared set.
  if (reported.insert(name).second)
    std::fprintf(stderr, "tarv-player: fault: %s was called but nothing is connected to it\n", name);
#endif
}
