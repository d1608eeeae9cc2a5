/*
 * Stores each Picture as a flat row-major vector of 0x00RRGGBB words, indexed y * width + x.
 * create checks the size and depth, then consults the per-thread counters set by failCreations
 * before it builds the picture through the private Token. Graphics writes straight into its
 * target's pixels_. fill and DrawPicture clip in 64-bit arithmetic, so int coordinates plus
 * lengths cannot overflow. DrawLine clips each pixel as it goes.
 */
#include "platform/graphics/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

thread_local int failSkip = 0;
thread_local int failCount = 0;

// Clips the span [start, start + len) to [0, limit); false when nothing is left.
bool clipSpan(std::int64_t& start, std::int64_t& len, std::int64_t limit) {
  // Example: start -3, len 5, limit 10 gives start 0, len 2, which is kept.
  if (start < 0) {
    len += start;
    start = 0;
  }
  if (start + len > limit) len = limit - start;
  return len > 0;
}

}  // namespace

// ---------------------------------------------------------------- Picture

Picture::Picture(Token, int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kCleared),
      graphics_(*this) {}

std::shared_ptr<Picture> Picture::create(int width, int height, int depth) {
  // The product is taken in 64 bits: 16384 x 16384 passes both side checks but exceeds kMaxPixels
  // and is refused. Invalid sizes return before the failure counters are touched.
  if (depth != 24 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      std::int64_t{width} * height > kMaxPixels) {
    return nullptr;
  }
  // Skips are used up first. failCreations(1, 2) lets two creations succeed, makes the third
  // return null, then leaves failCount 0.
  if (failCount > 0) {
    if (failSkip > 0) {
      --failSkip;
    } else {
      --failCount;
      return nullptr;
    }
  }
  return std::make_shared<Picture>(Token{}, width, height);
}

void Picture::failCreations(int count, int skip) {
  // Negative arguments count as 0.
  failCount = std::max(count, 0);
  failSkip = std::max(skip, 0);
}

Color Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("Picture::Pixel");
  // The index is computed in size_t, so y * width cannot overflow int.
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Picture::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("Picture::setPixel");
  // The mask keeps the top byte 0, as the layout requires.
  pixels_[static_cast<std::size_t>(y) * width_ + x] = c & 0xFFFFFF;
}

// ---------------------------------------------------------------- Graphics

int Graphics::Width() const { return target_.width_; }
int Graphics::Height() const { return target_.height_; }

void Graphics::fill(int x, int y, int w, int h, Color c) {
  // Widened first, so a sum like x = INT_MAX plus w = 1 inside clipSpan cannot overflow.
  std::int64_t x0 = x, y0 = y, cw = w, ch = h;
  if (cw <= 0 || ch <= 0) return;
  if (!clipSpan(x0, cw, target_.width_) || !clipSpan(y0, ch, target_.height_)) return;
  std::uint32_t* row = target_.pixels_.data() + y0 * target_.width_ + x0;
  for (std::int64_t j = 0; j < ch; ++j, row += target_.width_) std::fill_n(row, cw, c);
}

void Graphics::FillRect(int x, int y, int w, int h) { fill(x, y, w, h, foreColor_); }

void Graphics::ClearRect(int x, int y, int w, int h) { fill(x, y, w, h, Picture::kCleared); }

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
  // Horizontal and vertical lines are spans; anything else is stepped pixel by pixel.
  if (y1 == y2) {
    const int lo = std::min(x1, x2), hi = std::max(x1, x2);
    // The length is computed in 64 bits and capped to fit int. From INT_MIN to INT_MAX it would be
    // 2^32; fill's clipping then cuts it to the picture.
    fill(lo, y1, static_cast<int>(std::min<std::int64_t>(std::int64_t{hi} - lo + 1, 0x7FFFFFFF)), 1, foreColor_);
    return;
  }
  if (x1 == x2) {
    const int lo = std::min(y1, y2), hi = std::max(y1, y2);
    fill(x1, lo, 1, static_cast<int>(std::min<std::int64_t>(std::int64_t{hi} - lo + 1, 0x7FFFFFFF)), foreColor_);
    return;
  }
  // Bresenham stepping with dy kept negative. Each step moves x, y or both by the error term. From
  // (0,0) to (3,1) it plots (0,0), (1,0), (2,1), (3,1).
  std::int64_t x = x1, y = y1;
  const std::int64_t dx = std::llabs(std::int64_t{x2} - x1), dy = -std::llabs(std::int64_t{y2} - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::int64_t err = dx + dy;
  for (;;) {
    // Points off the picture are skipped but the walk goes on, so only the visible part of the
    // line is drawn.
    if (x >= 0 && y >= 0 && x < target_.width_ && y < target_.height_) {
      target_.pixels_[static_cast<std::size_t>(y * target_.width_ + x)] = foreColor_;
    }
    if (x == x2 && y == y2) break;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Graphics::DrawPicture(const Picture& p, int x, int y) {
  DrawPicture(p, x, y, kNaturalSize, kNaturalSize, 0, 0, kNaturalSize, kNaturalSize);
}

void Graphics::DrawPicture(const Picture& p, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
  if (w == kNaturalSize) w = p.width_;
  if (h == kNaturalSize) h = p.height_;
  if (sw == kNaturalSize) sw = p.width_;
  if (sh == kNaturalSize) sh = p.height_;
  if (w != sw || h != sh || w <= 0 || h <= 0) return;

  // Clip against the source, then against the destination, moving both origins together.
  std::int64_t dx = x, dy = y, ox = sx, oy = sy, cw = w, ch = h;
  // Clips a and shifts its partner b by the same amount. Example: sx = -2, x = 5, w = 4 becomes ox
  // 0, dx 7, cw 2.
  auto clip = [](std::int64_t& a, std::int64_t& b, std::int64_t& len, std::int64_t limitA) {
    if (a < 0) {
      len += a;
      b -= a;
      a = 0;
    }
    if (a + len > limitA) len = limitA - a;
  };
  clip(ox, dx, cw, p.width_);
  clip(oy, dy, ch, p.height_);
  clip(dx, ox, cw, target_.width_);
  clip(dy, oy, ch, target_.height_);
  // Clipping to the destination can leave nothing, for instance when x is past the target's width.
  if (cw <= 0 || ch <= 0) return;

  const std::uint32_t* src = p.pixels_.data() + oy * p.width_ + ox;
  std::uint32_t* dst = target_.pixels_.data() + dy * target_.width_ + dx;
  const std::size_t bytes = static_cast<std::size_t>(cw) * sizeof(std::uint32_t);
  // When the target is the source and the copy goes down, copying top rows first would overwrite
  // source rows not yet read.
  if (&p == &target_ && dy > oy) {
    // Drawing a picture onto itself downwards: copy bottom rows first.
    for (std::int64_t j = ch - 1; j >= 0; --j) {
      std::memmove(dst + j * target_.width_, src + j * p.width_, bytes);
    }
    return;
  }
  // memmove, not memcpy, because source and destination rows may overlap when a picture is drawn
  // onto itself.
  for (std::int64_t j = 0; j < ch; ++j) std::memmove(dst + j * target_.width_, src + j * p.width_, bytes);
}

}  // namespace platform
