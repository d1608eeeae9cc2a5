// Small helpers shared by the progress bar's drawing code.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/core/errors.h"
#include "platform/graphics/picture.h"

namespace progressbar_detail {

// A new 24-bit picture; a size the platform refuses raises the nil-object exception.
inline std::shared_ptr<platform::Picture> newPicture(std::int64_t w, std::int64_t h) {
  std::shared_ptr<platform::Picture> p;
  if (w >= 1 && h >= 1 && w <= std::numeric_limits<int>::max() && h <= std::numeric_limits<int>::max()) {
    p = platform::Picture::create(static_cast<int>(w), static_cast<int>(h), 24);
  }
  if (!p) throw platform::NilObjectException("picture");
  return p;
}

// The drawing surface of p; a null picture or one without a surface raises
// the nil-object exception.
inline platform::Graphics& gfx(const std::shared_ptr<platform::Picture>& p) {
  return platform::deref(platform::deref(p.get(), "picture").graphics(), "graphics");
}

inline std::int32_t red(platform::Color c) { return static_cast<std::int32_t>((c >> 16) & 0xFF); }
inline std::int32_t green(platform::Color c) { return static_cast<std::int32_t>((c >> 8) & 0xFF); }
inline std::int32_t blue(platform::Color c) { return static_cast<std::int32_t>(c & 0xFF); }

}  // namespace progressbar_detail
