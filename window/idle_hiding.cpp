// Idle hiding: any movement over the window brings the toolbar strip down
// (once an item has been chosen, until the close button was clicked) and
// restarts the idle countdown (trans); when it runs out, strip, panel and
// pointer go.
#include "app/accessors.h"
#include "platform/core/text.h"
#include "window/gen.h"

namespace morvane {

using platform::textEquals;

void gen::MouseMove(int, int) {
  setMouseCursor(platform::ArrowCursor());
  // The caption still reads "titre" until the first item is chosen (intro).
  const bool intro = textEquals(label("titre").Text(), "titre");
  if (!intro) {
    auto& trans = timer("trans");
    if (textEquals(label("fin").Text(), "0")) {
      trans.setMode(0);
      trans.setPeriod(kIdlePeriodMs);
      trans.setMode(2);
      setTop(kStripShown);
    } else {  // closing: the strip stays up out of sight
      trans.setMode(0);
      setTop(kStripHidden);
    }
  }
  if (intro) setTop(kStripHidden);
}

// Repeats every period of trans until the pointer moves again.
void gen::trans_Action(platform::Timer&) {
  setMouseCursor(resources::inv());
  setTop(kStripHidden);
  setLeft(kPanelOut);
}

}  // namespace morvane
