// The ways a user ends the program, the keep-awake report, and the hidden
// list's double click.
#include "platform/core/application.h"
#include "platform/core/text.h"
#include "window/gen.h"
#include "window/item_names.h"

namespace morvane {

using platform::textEquals;

// The close button: hide the strip, show the goodbye page, quit when Tfin
// fires, whatever the page does.
bool gen::fer2_MouseDown(platform::RectControl&, int, int) {
  label("fin").setText("1");
  timer("Tfin").setMode(1);
  setTop(kStripHidden);
  Navigate1(contentBase() + "extra_morvane/fin.htm");
  return false;
}

void gen::Tfin_Action(platform::Timer&) { platform::Quit(); }

bool gen::KeyDown(const std::string& key) {
  if (textEquals(key, platform::Chr(27))) platform::Quit();
  return false;
}

// A click in the main view while its page signals "credit".
bool gen::web_MouseClicked(platform::WebHost&, int, int, int) {
  if (textEquals(label("indic").Text(), "credit")) platform::Quit();
  return false;
}

// Keeps the display awake: user activity (kind 1), once a second.
void gen::Tsleep_Action(platform::Timer&) { platform::UpdateSystemActivity(1); }

void gen::L1_DoubleClick(platform::Listbox& sender) { platform::MsgBox(sender.Text()); }

}  // namespace morvane
