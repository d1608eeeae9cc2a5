// (to be written)
#include "window/gen.h"

namespace morvane {

bool gen::KeyDown(const std::string&) { return false; }
void gen::MouseMove(int, int) {}
void gen::web_MouseMove(platform::RectControl&, int, int) {}
bool gen::web_MouseClicked(platform::WebHost&, int, int, int) { return false; }
void gen::menu_MouseMove(platform::RectControl&, int, int) {}
void gen::menu_MouseExit(platform::RectControl&) {}
void gen::men1_MouseMove(platform::RectControl&, int, int) {}
void gen::men1_MouseEnter(platform::RectControl&) {}
void gen::skip1_MouseEnter(platform::RectControl&) {}
void gen::skip2_MouseExit(platform::RectControl&) {}
bool gen::skip2_MouseDown(platform::RectControl&, int, int) { return false; }
void gen::fer2_MouseExit(platform::RectControl&) {}
bool gen::fer2_MouseDown(platform::RectControl&, int, int) { return false; }
void gen::fer1_MouseEnter(platform::RectControl&) {}
void gen::tsk_Action(platform::Timer&) {}
void gen::tst_Action(platform::Timer&) {}
bool gen::men2_MouseDown(platform::RectControl&, int, int) { return false; }
void gen::men2_MouseExit(platform::RectControl&) {}
void gen::trans_Action(platform::Timer&) {}
void gen::L1_DoubleClick(platform::Listbox&) {}
void gen::Tfin_Action(platform::Timer&) {}
void gen::Tpart_Action(platform::Timer&) {}
void gen::Tvisu1_Action(platform::Timer&) {}
void gen::Tvisu2_Action(platform::Timer&) {}
void gen::Tsleep_Action(platform::Timer&) {}

}  // namespace morvane
