// Colour and phase arithmetic of the progress bar.
#include <cmath>

#include "platform/core/numeric.h"
#include "progressbar/custom_progress.h"

using platform::toInteger;
using platform::toSingle;

std::int32_t CustomProgress::modcolorv(std::int32_t c, float x) {
  const double dc = static_cast<double>(c), dx = static_cast<double>(x);
  // Above 1 the component moves toward 255, keeping 1/x of its distance to it;
  // otherwise it is scaled toward 0.
  if (dx > 1) return toInteger(platform::Round(255.0 - (255.0 - dc) / dx));
  return toInteger(dc * dx);
}

float CustomProgress::getmaxmod(std::int32_t a, std::int32_t b) {
  const double da = static_cast<double>(a), db = static_cast<double>(b);
  if (a < b) {
    if (b < 255) return toSingle((da - 255.0) / (db - 255.0));
    return toSingle(511.0 - 2.0 * da);  // modcolorv then reaches 255
  }
  if (a > 0) return toSingle(db / da);
  return 1.0f;
}

float CustomProgress::fitvalue(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The sine drawings reduce angles of 2 pi i / sinlen with sinlen >= 1 and i
// below a picture's side: at most one subtraction per pixel, far below the bound.
static_assert(CustomProgress::kGetmodMaxSteps > platform::Picture::kMaxSide);

double CustomProgress::getmod(double a, double b) {
  if (b == 0) return 0;
  if (a == 0) return b;
  // Repeated subtraction would never end for these.
  if (std::isnan(b) || b < 0 || !std::isfinite(a)) return 0;
  for (std::int64_t steps = 0; !(a < b); ++steps) {
    const double next = a - b;
    // Too many steps, or a subtraction that no longer changes a: a failure.
    if (steps == kGetmodMaxSteps || next == a) return 0;
    a = next;
  }
  return a;
}
