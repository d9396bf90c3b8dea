// The resampling filter's table.
#include <cmath>
#include <vector>

#include "platform/audio/audio_internal.h"

namespace audio {
namespace {

// The zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-12) break;
  }
  return sum;
}

// Pass band up to 92 % of the source's Nyquist frequency; the Kaiser window's beta of 7 puts the side
// lobes near -70 dB.
constexpr double kCutoff = 0.92;
constexpr double kBeta = 7.0;

std::vector<float> BuildTable() {
  const int count = kHalfWidth * kKernelSteps + 2;
  std::vector<float> table(count, 0.0f);
  const double norm = BesselI0(kBeta);
  for (int i = 0; i < count; ++i) {
    const double x = static_cast<double>(i) / kKernelSteps;
    if (x >= kHalfWidth) break;
    const double r = x / kHalfWidth;
    const double window = BesselI0(kBeta * std::sqrt(1.0 - r * r)) / norm;
    const double y = M_PI * kCutoff * x;
    const double sinc = x == 0.0 ? 1.0 : std::sin(y) / y;
    table[i] = static_cast<float>(kCutoff * sinc * window);
  }
  return table;
}

}  // namespace

const float* KernelTable() {
  static const std::vector<float> table = BuildTable();
  return table.data();
}

}  // namespace audio
