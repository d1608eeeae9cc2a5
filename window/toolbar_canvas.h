// Showing and hiding the canvases of the toolbar's image buttons: a shown
// canvas is visible at Top 2, a hidden one invisible at Top -50.
#pragma once

#include "platform/core/control.h"

namespace morvane {

inline constexpr int kShownTop = 2;
inline constexpr int kHiddenTop = -50;

inline void showCanvas(platform::RectControl& c) {
  c.setVisible(true);
  c.setTop(kShownTop);
}

inline void hideCanvas(platform::RectControl& c) {
  c.setVisible(false);
  c.setTop(kHiddenTop);
}

}  // namespace morvane
