// The window's initial settings and its 43 controls, created in table order,
// each complete (registered, initialised, bound) before the next.
#include "progressbar/custom_progress.h"
#include "webview/delegates.h"
#include "window/gen.h"

namespace morvane {

using platform::Canvas;
using platform::HTTPSocket;
using platform::Listbox;
using platform::RectControl;
using platform::StaticText;
using platform::Timer;
using platform::WebHost;

namespace {

// One hidden label's name, bounds, starting text and text colour, in the order the label lambda
// applies them.
struct Label {
  const char* name;
  int left, top, width, height;
  const char* text;
  platform::Color color;
};

// The four colours of a progress bar, copied by the progress lambda into seccolor, maincolor,
// bordercolor and backcolor in that order.
struct BarColors {
  platform::Color sec, main, border, back;
};

}  // namespace

// Layout sets the design size and background before any control exists; Open later replaces the
// size with the screen's size plus the strip and panel.
gen::gen() {
  Layout();
  CreateControls0();
}

// The delegates may outlive the window (the engine can still hold them): they
// must never reach a destroyed window.
gen::~gen() {
  // Open creates the delegates, so a window destroyed before Open has null pointers here and each
  // check skips them; Close clears the same four back pointers.
  if (wpd1) wpd1->w1 = nullptr;
  if (wui1) wui1->w1 = nullptr;
  if (wpd2) wpd2->w2 = nullptr;
  if (wui2) wui2->w2 = nullptr;
}

// 699 by 589 is only the starting size: Open sets the height to the screen height plus 22 and the
// width to the screen width plus 120.
void gen::Layout() {
  setWidth(699);
  setHeight(589);
  setBackColor(0x000000);
}

// Defined here rather than inline in gen.h, which only forward-declares CustomProgress; this file
// includes its full definition.
CustomProgress& gen::bar(const std::string& name) const { return control<CustomProgress>(name); }

void gen::CreateControls0() {
  // Visibility is not set here: Paint shows both web hosts.
  auto webControl = [this](const char* name, int l, int t, int w, int h) -> WebHost& {
    auto& c = add(std::make_unique<WebHost>(name));
    c.setBounds(l, t, w, h);
    return c;
  };
  // Every label starts hidden, because labels hold the window's state as text; other code reads
  // the texts back, so the starting texts matter (MouseMove treats fin reading "0" as not
  // closing).
  auto label = [this](const Label& d) -> StaticText& {
    auto& c = add(std::make_unique<StaticText>(d.name));
    c.setBounds(d.left, d.top, d.width, d.height);
    c.setVisible(false);
    c.setText(d.text);
    c.setTextColor(d.color);
    return c;
  };
  // Period and handler are set before the mode, so a timer created running (a mode other than 0)
  // never fires without its handler; mode 0 leaves it stopped.
  auto timer = [this](const char* name, int mode, int period, void (gen::*action)(Timer&)) -> Timer& {
    auto& t = add(std::make_unique<Timer>(name));
    t.setPeriod(period);
    t.Action = [this, action](Timer& s) { (this->*action)(s); };
    t.setMode(mode);
    return t;
  };
  // Each toolbar look comes as a pair or triple of canvases: the first starts shown, the others
  // hidden, and Open parks the hidden ones at top -50.
  auto button = [this](const char* name, int l, int t, int w, int h, bool shown) -> Canvas& {
    auto& c = add(std::make_unique<Canvas>(name));
    c.setBounds(l, t, w, h);
    c.setVisible(shown);
    return c;
  };
  // Also used for the exit handlers, which share the one-argument signature.
  auto enter = [this](void (gen::*h)(RectControl&)) { return [this, h](RectControl& s) { (this->*h)(s); }; };
  auto move = [this](void (gen::*h)(RectControl&, int, int)) {
    return [this, h](RectControl& s, int x, int y) { (this->*h)(s, x, y); };
  };
  // Unlike move, passes the handler's bool back to the control.
  auto down = [this](bool (gen::*h)(RectControl&, int, int)) {
    return [this, h](RectControl& s, int x, int y) { return (this->*h)(s, x, y); };
  };
  // Each socket starts with an empty address, port 0 and yield off; the caller binds its handlers.
  auto sock = [this](const char* name) -> HTTPSocket& {
    auto& s = add(std::make_unique<HTTPSocket>(name));
    s.setAddress("");
    s.setPort(0);
    s.setYield(false);
    return s;
  };
  auto complete = [this](void (gen::*h)(HTTPSocket&, const std::string&, int, const platform::InternetHeaders&,
                                        const platform::FolderItemPtr&)) {
    return [this, h](HTTPSocket& s, const std::string& u, int st, const platform::InternetHeaders& hd,
                     const platform::FolderItemPtr& f) { (this->*h)(s, u, st, hd, f); };
  };
  // Fields are set before the bar's own Open is called; the bars start hidden with a maximum of
  // 100 and no border.
  auto progress = [this](const char* name, BarColors c, int l, int t, int w, int h) -> CustomProgress& {
    auto& p = add(std::make_unique<CustomProgress>(name));
    p.setBounds(l, t, w, h);
    p.setVisible(false);
    p.seccolor = c.sec;
    p.maincolor = c.main;
    p.bordercolor = c.border;
    p.backcolor = c.back;
    p.maximum = 100;
    p.mode = 0;
    p.direction = 0;
    p.hasborder = false;
    p.Open();
    return p;
  };

  // 1-2: the two web controls.
  auto& web = webControl("web", 78, 194, 367, 296);
  // WebHost clicks carry modifiers and return a bool, so this handler gets its own lambda instead
  // of one of the adapters.
  web.MouseMove = move(&gen::web_MouseMove);
  web.MouseClicked = [this](WebHost& s, int x, int y, int m) { return web_MouseClicked(s, x, y, m); };
  // Open moves menu to the screen width plus 5, beyond the right edge, until the window's Left
  // slides the panel in.
  auto& menu = webControl("menu", 538, 194, 114, 300);
  menu.MouseMove = move(&gen::menu_MouseMove);
  menu.MouseExit = enter(&gen::menu_MouseExit);

  // Labels and timers are created in table order; each label's starting text is its own name, and
  // MouseMove treats titre still reading "titre" as the intro.
  label({"lang", 544, 19, 26, 20, "lang", 0x000000});
  timer("T1", 0, 20, &gen::T1_Action);
  label({"indic", 409, 2, 81, 13, "indic", 0xFFFFFF});
  timer("T2", 0, 100, &gen::T2_Action);
  label({"url", 496, 0, 452, 16, "url", 0xFFFFFF});
  label({"titre", 90, 21, 367, 17, "titre", 0xFFFFFF});
  timer("T11", 0, 1000, &gen::T11_Action);
  label({"verif", 496, 20, 482, 17, "verif", 0xFFFFFF});
  // T22 and debut are created with non-zero modes, so they run from creation, unlike the mode-0
  // timers around them.
  timer("T22", 2, 100, &gen::T22_Action);
  timer("debut", 1, 100, &gen::debut_Action);

  // men1 takes the enter and move handlers; its hidden partner men2 takes the press and exit
  // handlers, and the skip and close pairs are bound the same way.
  auto& men1 = button("men1", 233, 2, 54, 15, true);
  men1.MouseMove = move(&gen::men1_MouseMove);
  men1.MouseEnter = enter(&gen::men1_MouseEnter);
  auto& skip1 = button("skip1", 105, 2, 37, 15, true);
  skip1.MouseEnter = enter(&gen::skip1_MouseEnter);
  auto& skip2 = button("skip2", 147, 2, 37, 15, false);
  skip2.MouseExit = enter(&gen::skip2_MouseExit);
  skip2.MouseDown = down(&gen::skip2_MouseDown);
  button("skip3", 187, 2, 37, 15, false);
  auto& fer2 = button("fer2", 380, 2, 24, 15, false);
  fer2.MouseExit = enter(&gen::fer2_MouseExit);
  fer2.MouseDown = down(&gen::fer2_MouseDown);
  auto& fer1 = button("fer1", 351, 2, 24, 15, true);
  fer1.MouseEnter = enter(&gen::fer1_MouseEnter);
  timer("tsk", 0, 400, &gen::tsk_Action);
  timer("tst", 0, 2800, &gen::tst_Action);
  auto& men2 = button("men2", 291, 2, 54, 15, false);
  men2.MouseDown = down(&gen::men2_MouseDown);
  men2.MouseExit = enter(&gen::men2_MouseExit);
  // Created with the same period that MouseMove restores when it restarts the countdown.
  timer("trans", 0, kIdlePeriodMs, &gen::trans_Action);

  auto& l1 = add(std::make_unique<Listbox>("L1"));
  l1.setBounds(105, 42, 530, 24);
  l1.setVisible(false);
  l1.DoubleClick = [this](Listbox& s) { L1_DoubleClick(s); };

  // stop and fin start at "0"; MouseMove reads fin against "0".
  label({"stop", 598, 20, 15, 20, "0", 0x000000});
  progress("P11", {0xDE0116, 0xFFFFFF, 0x000000, 0xFFF5F8}, 8, 13, 70, 3);
  progress("P1", {0xADA4A4, 0xAAA59D, 0x000000, 0xFFFFFF}, 8, 5, 70, 10);
  auto& load = label({"load", 34, 5, 30, 10, "", 0x000000});
  load.setTextSize(10);
  load.setBold(true);

  auto error =
      [this](void (gen::*h)(HTTPSocket&, const std::string&, const std::string&, const platform::FolderItemPtr&)) {
        return [this, h](HTTPSocket& s, const std::string& u, const std::string& reason,
                         const platform::FolderItemPtr& f) { (this->*h)(s, u, reason, f); };
      };
  // All three sockets share the completion and error adapters; only charge also reports receive
  // progress.
  auto& mySocket = sock("mySocket");
  mySocket.DownloadComplete = complete(&gen::mySocket_DownloadComplete);
  mySocket.Error = error(&gen::mySocket_Error);
  auto& index = sock("index");
  index.DownloadComplete = complete(&gen::index_DownloadComplete);
  index.Error = error(&gen::index_Error);
  auto& charge = sock("charge");
  charge.ReceiveProgress = [this](HTTPSocket& s, std::int64_t r, std::int64_t t, const std::string& p) {
    charge_ReceiveProgress(s, r, t, p);
  };
  charge.DownloadComplete = complete(&gen::charge_DownloadComplete);
  charge.Error = error(&gen::charge_Error);

  // All of these start stopped except Ttitre and Tsleep, created in mode 2.
  timer("Turl", 0, 10, &gen::Turl_Action);
  label({"www", 89, 87, 523, 15, "www", 0x000000});
  timer("Tcharge", 0, 100, &gen::Tcharge_Action);
  timer("Tstop", 0, 100, &gen::Tstop_Action);
  timer("Tfin", 0, 5000, &gen::Tfin_Action);
  timer("Tok", 0, 10, &gen::Tok_Action);
  timer("Ttitre", 2, 70, &gen::Ttitre_Action);
  timer("Tpart", 0, 2500, &gen::Tpart_Action);
  timer("Tvisu1", 0, 100, &gen::Tvisu1_Action);
  timer("Tvisu2", 0, 100, &gen::Tvisu2_Action);
  timer("Ttime", 0, 1000, &gen::Ttime_Action);
  label({"fin", 579, 20, 12, 20, "0", 0x000000});
  timer("Tsleep", 2, 1000, &gen::Tsleep_Action);
}

}  // namespace morvane
