// The toolbar's image buttons: rollover swaps of the close, menu and skip
// buttons, the skip itself, the blink of the skip button, and the two
// toolbar states (with and without a download).
#include "platform/core/text.h"
#include "progressbar/custom_progress.h"
#include "window/address_rules.h"
#include "window/gen.h"
#include "window/item_names.h"
#include "window/toolbar_canvas.h"

namespace morvane {

// Rollovers of the close and menu buttons: exactly one image of each is up.
void gen::fer1_MouseEnter(platform::RectControl&) {
  hideCanvas(canvas("fer1"));
  showCanvas(canvas("fer2"));
}

void gen::fer2_MouseExit(platform::RectControl&) {
  hideCanvas(canvas("fer2"));
  showCanvas(canvas("fer1"));
}

void gen::men1_MouseEnter(platform::RectControl&) {
  hideCanvas(canvas("men1"));
  showCanvas(canvas("men2"));
}

void gen::men2_MouseExit(platform::RectControl&) {
  hideCanvas(canvas("men2"));
  showCanvas(canvas("men1"));
}

// Moving over the main view or the menu button's normal image puts the close
// button back to its normal image when its hover image is up.
void gen::web_MouseMove(platform::RectControl&, int, int) {
  if (canvas("fer2").Top() == kShownTop) {
    hideCanvas(canvas("fer2"));
    showCanvas(canvas("fer1"));
  }
}

void gen::men1_MouseMove(platform::RectControl&, int, int) {
  if (canvas("fer2").Top() == kShownTop) {
    hideCanvas(canvas("fer2"));
    showCanvas(canvas("fer1"));
  }
}

// Hovering the skip button stops the blink for good and shows the hover image.
void gen::skip1_MouseEnter(platform::RectControl&) {
  timer("tsk").setMode(0);
  timer("tst").setMode(0);
  if (canvas("skip3").Visible()) {
    showCanvas(canvas("skip1"));
    hideCanvas(canvas("skip3"));
  }
  if (canvas("skip1").Visible()) {
    hideCanvas(canvas("skip1"));
    showCanvas(canvas("skip2"));
  }
}

void gen::skip2_MouseExit(platform::RectControl&) {
  if (canvas("skip2").Visible()) {
    showCanvas(canvas("skip1"));
    hideCanvas(canvas("skip2"));
  }
}

// The skip: the local copy when the item is complete; otherwise cancel the
// running download and show the item's page from the server (for a valid
// item, and only from the content server). The item judged is the one whose
// page would be loaded, named by url: right after a choice, www still names
// the earlier item.
bool gen::skip2_MouseDown(platform::RectControl&, int, int) {
  const ItemNames names = itemNames(listAddressFromTitle(label("url").Text()));
  // Both names are taken before the test; taking them creates nothing.
  const bool complete = isComplete(names);
  const platform::FolderItemPtr index = localIndexFile(names);
  if (complete) {
    timer("Tvisu1").setMode(1);
    NavigateFile(index);
  } else {
    timer("Tstop").setMode(1);
    timer("Tvisu1").setMode(1);
    const std::string page = platform::Replace(label("url").Text(), "load.html", "");
    if (mayShowItemPage(names, page)) Navigate1(page);
  }
  return false;
}

// One blink step: the normal and the alternate image take turns.
void gen::tsk_Action(platform::Timer&) {
  auto& skip1 = canvas("skip1");
  auto& skip3 = canvas("skip3");
  if (skip1.Visible()) {
    skip3.setVisible(true);
    skip1.setVisible(false);
    skip3.setTop(kShownTop);
    skip1.setTop(kHiddenTop);
  } else if (skip3.Visible()) {
    skip1.setVisible(true);
    skip3.setVisible(false);
    skip1.setTop(kShownTop);
    skip3.setTop(kHiddenTop);
  }
}

// End of the blink, always on the normal image.
void gen::tst_Action(platform::Timer&) {
  timer("tsk").setMode(0);
  if (canvas("skip3").Visible()) {
    showCanvas(canvas("skip1"));
    hideCanvas(canvas("skip3"));
  }
}

// Toolbar while no download is shown: no bars, no percentage, no skip button.
void gen::Tvisu1_Action(platform::Timer&) {
  timer("tsk").setMode(0);
  timer("tst").setMode(0);
  label("load").setText("");
  label("titre").setText("");
  hideCanvas(canvas("skip1"));
  hideCanvas(canvas("skip2"));
  hideCanvas(canvas("skip3"));
  label("load").setVisible(false);
  bar("P1").setVisible(false);
  bar("P11").setVisible(false);
  label("titre").setLeft(5);
}

// Toolbar during a download: bars, percentage and the blinking skip button.
void gen::Tvisu2_Action(platform::Timer&) {
  timer("tsk").setMode(2);
  timer("tst").setMode(1);
  label("titre").setLeft(90);
  bar("P1").setVisible(true);
  bar("P11").setVisible(true);
  label("load").setVisible(true);
  auto& skip1 = canvas("skip1");
  skip1.setVisible(true);
  skip1.setTop(kShownTop);
}

}  // namespace morvane
