// Composition of the bar: settings check, filled part, indeterminate pattern,
// bevel border, and the Open handling.
#include "progressbar/custom_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/numeric.h"
#include "progressbar/drawing.h"

using platform::RGB;
using platform::toInteger;
using platform::toSingle;
using namespace progressbar_detail;

void CustomProgress::Open() {
  pi = 3.141592653589793;
  setvalue(value);
  if (OpenEvent) OpenEvent(*this);
}

void CustomProgress::setvalue(float v) noexcept {
  try {
    if (std::isnan(v)) v = 0;
    if (!checksettings()) {
      setBackdrop(nullptr);
      return;
    }
    if (static_cast<double>(v) < 0) {
      v = 0;
    } else if (static_cast<double>(v) > static_cast<double>(maximum)) {
      v = toSingle(static_cast<double>(maximum));
    }
    if (maximum > 0) {
      const float f = toSingle(static_cast<double>(v) / static_cast<double>(maximum));
      value = v;
      drawvalue(f);
    } else {
      drawwaiting();
    }

    auto composed = newPicture(Width(), Height());
    platform::Graphics& g = gfx(composed);
    int m = 0;
    if (hasborder) {
      drawborder();
      if (borderp) {
        g.DrawPicture(*borderp, 0, 0);
        m = 2;
      }
    }
    g.setForeColor(backcolor);
    g.FillRect(m, m, composed->Width() - 2 * m, composed->Height() - 2 * m);
    if (valuep) {
      int x = m, y = m;
      if (direction == 1) {
        x = Width() - valuep->Width() - m;
      } else if (direction == 2) {
        y = Height() - valuep->Height() - m;
      }
      g.DrawPicture(*valuep, x, y);
    }
    setBackdrop(std::move(composed));
  } catch (...) {
    try {
      setBackdrop(nullptr);
    } catch (...) {
    }
  }
}

bool CustomProgress::checksettings() {
  if (hasborder && Width() < 4) return false;
  if (hasborder && Height() < 4) return false;
  if (sinlen < 1) {
    if (mode == 4) {
      const std::int64_t side = (direction == 2 || direction == 3) ? Height() : Width();
      const std::int64_t len = 2 * side;
      sinlen = static_cast<std::int32_t>(std::clamp<std::int64_t>(len, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    } else {
      sinlen = 1;
    }
  }
  sininitphase = getmod(sininitphase, 2.0 * pi);
  return true;
}

void CustomProgress::drawvalue(float f) noexcept {
  try {
    const std::int64_t b = hasborder ? 4 : 0;
    std::int64_t w = 0, h = 0;
    if (direction == 2 || direction == 3) {
      w = Width() - b;
      h = toInteger(static_cast<double>(Height() - b) * static_cast<double>(f));
    } else {
      w = toInteger(static_cast<double>(Width() - b) * static_cast<double>(f));
      h = Height() - b;
    }
    if (w < 1 || h < 1) {
      valuep = nullptr;
      return;
    }
    valuep = newPicture(w, h);
    switch (mode) {
      case 4: valuep = drawmode4(valuep, direction, sininitphase); break;
      case 3: valuep = drawmode3(valuep, direction, sininitphase); break;
      case 2: valuep = drawmode2(valuep, direction); break;
      case 1: valuep = drawmode1(valuep, direction); break;
      default: valuep = drawmode0(valuep, direction); break;
    }
  } catch (...) {
    valuep = nullptr;
  }
}

void CustomProgress::drawwaiting() {
  const std::int64_t b = hasborder ? 4 : 0;
  const std::int64_t w = Width() - b, h = Height() - b;
  if (w < 1 || h < 1) {
    valuep = nullptr;
    return;
  }
  valuep = newPicture(w, h);
  // Only the left-to-right bar gets the pattern; the others show the bare picture.
  if (direction == 1 || direction == 2 || direction == 3) return;
  platform::Graphics& g = gfx(valuep);
  const int wi = valuep->Width(), hi = valuep->Height();
  for (int i = 0; i < wi; ++i) {
    g.setForeColor(sineColor(i, sininitphase, true));
    g.DrawLine(i, 0, i, hi - 1);
  }
}

void CustomProgress::drawborder() noexcept {
  try {
    borderp = newPicture(Width(), Height());
    platform::Graphics& g = gfx(borderp);
    const int W = borderp->Width(), H = borderp->Height();
    const std::int32_t r = red(bordercolor), gr = green(bordercolor), bl = blue(bordercolor);
    const Color light = RGB(modcolorv(r, 1.5f), modcolorv(gr, 1.5f), modcolorv(bl, 1.5f));
    const Color dark = RGB(modcolorv(r, 0.5f), modcolorv(gr, 0.5f), modcolorv(bl, 0.5f));
    // Later lines overwrite earlier ones: the top-right corner ends dark, the
    // bottom-left corner light.
    const struct {
      Color c;
      int x1, y1, x2, y2;
    } lines[] = {
        {light, 0, 0, W - 1, 0},        {bordercolor, 1, 1, W - 2, 1},
        {dark, 0, H - 1, W - 1, H - 1}, {bordercolor, 1, H - 2, W - 2, H - 2},
        {light, 0, 0, 0, H - 1},        {bordercolor, 1, 1, 1, H - 2},
        {dark, W - 1, 0, W - 1, H - 1}, {bordercolor, W - 2, 1, W - 2, H - 2},
    };
    for (const auto& l : lines) {
      g.setForeColor(l.c);
      g.DrawLine(l.x1, l.y1, l.x2, l.y2);
    }
  } catch (...) {
    borderp = nullptr;
  }
}

CustomProgress::Color CustomProgress::sineColor(std::int32_t i, double phase, bool singlePhase) const {
  const double a = (static_cast<double>(2 * static_cast<std::int64_t>(i)) * pi) / static_cast<double>(sinlen);
  double p = getmod(a, 2.0 * pi);
  if (singlePhase) p = static_cast<double>(toSingle(p));
  const float s = toSingle(std::sin(phase + p));
  const float d = toSingle(static_cast<double>(sinamplitude) * static_cast<double>(s));
  auto shift = [d](std::int32_t c0) {
    return toInteger(fitvalue(toSingle(platform::Round(static_cast<double>(c0) + static_cast<double>(d))), 0, 255));
  };
  return RGB(shift(red(maincolor)), shift(green(maincolor)), shift(blue(maincolor)));
}
