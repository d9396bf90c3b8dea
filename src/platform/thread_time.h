#pragma once
// The processor time the calling thread has used, in seconds: what it costs to do a piece of work on this
// thread, which the machine's other work and the thread's waits do not count in.
#include <time.h>

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
