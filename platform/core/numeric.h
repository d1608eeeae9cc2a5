// Conversions between reals and whole numbers, written once for the whole program.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// The one conversion of a real to an Integer: truncation toward zero, saturating
// to the 32-bit range; a value that is not a number gives 0.
inline std::int32_t toInteger(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);  // in range: truncates toward zero
}

// Round to the nearest whole number, halves away from zero (still a real).
inline double Round(double v) { return std::round(v); }

// A Single is formed by rounding a double to single precision.
inline float toSingle(double v) { return static_cast<float>(v); }

}  // namespace platform
