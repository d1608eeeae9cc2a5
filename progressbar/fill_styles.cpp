// The five fill styles of the filled part: two symmetric gradients, tiles,
// and two sine shadings. Each repaints the whole picture it is given.
#include <cmath>

#include "platform/core/numeric.h"
#include "progressbar/custom_progress.h"
#include "progressbar/drawing.h"

using platform::Graphics;
using platform::Picture;
using platform::RGB;
using platform::toInteger;
using platform::toSingle;
using namespace progressbar_detail;

namespace {

bool isVertical(std::int32_t dir) { return dir == 2 || dir == 3; }

// Column line k (from top to bottom) or row line k (from left to right).
void columnLine(Graphics& g, int k, int h) { g.DrawLine(k, 0, k, h - 1); }
void rowLine(Graphics& g, int k, int w) { g.DrawLine(0, k, w - 1, k); }

}  // namespace

template <class LineColor>
CustomProgress::PicturePtr CustomProgress::drawSymmetric(PicturePtr p, std::int32_t dir, LineColor lineColor) noexcept {
  if (!p) return nullptr;
  try {
    Graphics& g = gfx(p);
    const int W = p->Width(), H = p->Height();
    g.ClearRect(0, 0, W, H);
    const bool vertical = isVertical(dir);
    const int T = vertical ? W : H;
    auto line = [&](int k) { vertical ? columnLine(g, k, H) : rowLine(g, k, W); };
    const float half = toSingle(std::floor(static_cast<double>(T) / 2.0));
    for (int i = 0; static_cast<double>(i) < static_cast<double>(half); ++i) {
      g.setForeColor(lineColor(i, half));
      line(i);
      line(T - 1 - i);
    }
    if (T % 2 == 1) {
      g.setForeColor(maincolor);
      line((T - 1) / 2);
    }
    return p;
  } catch (...) {
    return nullptr;
  }
}

CustomProgress::PicturePtr CustomProgress::drawmode0(PicturePtr p, std::int32_t dir) noexcept {
  // Linear: each component goes from seccolor at the edges toward maincolor.
  const std::int32_t s[3] = {red(seccolor), green(seccolor), blue(seccolor)};
  const std::int32_t m[3] = {red(maincolor), green(maincolor), blue(maincolor)};
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = toSingle(static_cast<double>(m[k] - s[k]));
  return drawSymmetric(std::move(p), dir, [&](int i, float half) {
    const float t = toSingle(static_cast<double>(i) / static_cast<double>(half));
    std::int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      const float step = toSingle(static_cast<double>(t) * static_cast<double>(d[k]));
      c[k] = toInteger(static_cast<double>(s[k]) + static_cast<double>(step));
    }
    return RGB(c[0], c[1], c[2]);
  });
}

CustomProgress::PicturePtr CustomProgress::drawmode1(PicturePtr p, std::int32_t dir) noexcept {
  // Through modcolorv: the factor moves from 1 toward the one turning seccolor into maincolor.
  const std::int32_t s[3] = {red(seccolor), green(seccolor), blue(seccolor)};
  const std::int32_t m[3] = {red(maincolor), green(maincolor), blue(maincolor)};
  float gf[3];
  for (int k = 0; k < 3; ++k) gf[k] = getmaxmod(s[k], m[k]);
  return drawSymmetric(std::move(p), dir, [&](int i, float half) {
    const float K = toSingle(static_cast<double>(i + 1) / (static_cast<double>(half) + 1.0));
    std::int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      const float f = toSingle(1.0 + static_cast<double>(K) * (static_cast<double>(gf[k]) - 1.0));
      c[k] = modcolorv(s[k], f);
    }
    return RGB(c[0], c[1], c[2]);
  });
}

CustomProgress::PicturePtr CustomProgress::drawmode2(PicturePtr p, std::int32_t dir) noexcept {
  if (!p) return nullptr;
  try {
    Graphics& g = gfx(p);
    const int W = p->Width(), H = p->Height();
    g.ClearRect(0, 0, W, H);
    const PicturePtr tilePtr = fillpic;  // keeps the tile alive while drawing
    // An empty tile is no tile: the steps below advance by its size.
    if (!tilePtr || tilePtr->Width() < 1 || tilePtr->Height() < 1) return p;
    const Picture& tile = *tilePtr;
    const int tw = tile.Width(), th = tile.Height();
    // The tile grid starts at the growth origin; only the far end may be cut.
    switch (dir) {
      case 3:
        for (std::int64_t y = 0; y < H; y += th) g.DrawPicture(tile, 0, static_cast<int>(y));
        break;
      case 2: {
        const int r = H % th;
        g.DrawPicture(tile, 0, 0, tw, r, 0, th - r, tw, r);
        const double whole = static_cast<double>(H - r) / static_cast<double>(th);
        for (std::int64_t k = 1; static_cast<double>(k) <= whole; ++k) {
          g.DrawPicture(tile, 0, static_cast<int>(r + (k - 1) * th));
        }
        break;
      }
      case 1: {
        const int r = W % tw;
        g.DrawPicture(tile, 0, 0, r, th, tw - r, 0, r, th);
        const double whole = static_cast<double>(W - r) / static_cast<double>(tw);
        for (std::int64_t k = 1; static_cast<double>(k) <= whole; ++k) {
          g.DrawPicture(tile, static_cast<int>(r + (k - 1) * tw), 0);
        }
        break;
      }
      default:
        for (std::int64_t x = 0; x < W; x += tw) g.DrawPicture(tile, static_cast<int>(x), 0);
        break;
    }
    return p;
  } catch (...) {
    return nullptr;
  }
}

CustomProgress::PicturePtr CustomProgress::drawmode3(PicturePtr p, std::int32_t dir, double phase) noexcept {
  if (!p) return nullptr;
  try {
    Graphics& g = gfx(p);
    const int W = p->Width(), H = p->Height();
    g.ClearRect(0, 0, W, H);
    // One line across the bar per pixel of length, counted from the growth origin.
    const int n = isVertical(dir) ? H : W;
    for (int i = 0; i < n; ++i) {
      g.setForeColor(sineColor(i, phase, false));
      switch (dir) {
        case 1: columnLine(g, W - 1 - i, H); break;
        case 2: rowLine(g, H - 1 - i, W); break;
        case 3: rowLine(g, i, W); break;
        default: columnLine(g, i, H); break;
      }
    }
    return p;
  } catch (...) {
    return nullptr;
  }
}

CustomProgress::PicturePtr CustomProgress::drawmode4(PicturePtr p, std::int32_t dir, double phase) noexcept {
  if (!p) return nullptr;
  try {
    Graphics& g = gfx(p);
    const int W = p->Width(), H = p->Height();
    g.ClearRect(0, 0, W, H);
    // One line along the bar per pixel of thickness, from the top or left edge.
    const bool vertical = isVertical(dir);
    const int n = vertical ? W : H;
    for (int i = 0; i < n; ++i) {
      g.setForeColor(sineColor(i, phase, false));
      if (vertical) {
        columnLine(g, i, H);
      } else {
        rowLine(g, i, W);
      }
    }
    return p;
  } catch (...) {
    return nullptr;
  }
}
