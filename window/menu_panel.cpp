// The menu panel beyond the right screen edge: a click on the menu button
// slides it in or out; it slides out 2.5 s after the pointer left the menu
// view unless the pointer comes back before.
#include "window/gen.h"

namespace morvane {

bool gen::men2_MouseDown(platform::RectControl&, int, int) {
  setLeft(Left() == kPanelOut ? kPanelIn : kPanelOut);
  return false;
}

void gen::menu_MouseMove(platform::RectControl&, int, int) { timer("Tpart").setMode(0); }

void gen::menu_MouseExit(platform::RectControl&) { timer("Tpart").setMode(1); }

void gen::Tpart_Action(platform::Timer&) { setLeft(kPanelOut); }

}  // namespace morvane
