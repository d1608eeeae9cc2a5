// The news window's 43 controls as they stand right after construction,
// before the window's Open: names, kinds, creation order, initial properties,
// bindings and the timers that run from the start.
#include <map>
#include <set>
#include <vector>

#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

// The kinds the table expects; isKind checks each one against the platform class it maps to.
enum class Kind { Web, Label, Timer, Button, List, Bar, Socket };

// One control as the window creates it, in creation order; the rectangle and shown flag are its
// state before Open, and events are the names boundEvents gives for its bound handlers.
struct Row {
  const char* name;
  Kind kind;
  // All zero for timers and sockets, which the rectangle test skips.
  int left, top, width, height;  // visible kinds
  bool shown;
  std::set<std::string> events;  // bound events
};

// Timers and sockets carry no rectangle.
Row timerRow(const char* name) { return {name, Kind::Timer, 0, 0, 0, 0, false, {"Action"}}; }

// Built once on the first call and shared by every test; its 43 rows follow the order in which the
// window creates its controls, which the first test checks against win->controls().
const std::vector<Row>& table() {
  static const std::vector<Row> rows = {
      {"web", Kind::Web, 78, 194, 367, 296, true, {"MouseMove", "MouseClicked"}},
      {"menu", Kind::Web, 538, 194, 114, 300, true, {"MouseMove", "MouseExit"}},
      {"lang", Kind::Label, 544, 19, 26, 20, false, {}},
      timerRow("T1"),
      {"indic", Kind::Label, 409, 2, 81, 13, false, {}},
      timerRow("T2"),
      {"url", Kind::Label, 496, 0, 452, 16, false, {}},
      {"titre", Kind::Label, 90, 21, 367, 17, false, {}},
      timerRow("T11"),
      {"verif", Kind::Label, 496, 20, 482, 17, false, {}},
      timerRow("T22"),
      timerRow("debut"),
      {"men1", Kind::Button, 233, 2, 54, 15, true, {"MouseMove", "MouseEnter"}},
      {"skip1", Kind::Button, 105, 2, 37, 15, true, {"MouseEnter"}},
      {"skip2", Kind::Button, 147, 2, 37, 15, false, {"MouseExit", "MouseDown"}},
      {"skip3", Kind::Button, 187, 2, 37, 15, false, {}},
      {"fer2", Kind::Button, 380, 2, 24, 15, false, {"MouseExit", "MouseDown"}},
      {"fer1", Kind::Button, 351, 2, 24, 15, true, {"MouseEnter"}},
      timerRow("tsk"),
      timerRow("tst"),
      {"men2", Kind::Button, 291, 2, 54, 15, false, {"MouseDown", "MouseExit"}},
      timerRow("trans"),
      {"L1", Kind::List, 105, 42, 530, 24, false, {"DoubleClick"}},
      {"stop", Kind::Label, 598, 20, 15, 20, false, {}},
      {"P11", Kind::Bar, 8, 13, 70, 3, false, {}},
      {"P1", Kind::Bar, 8, 5, 70, 10, false, {}},
      {"load", Kind::Label, 34, 5, 30, 10, false, {}},
      {"mySocket", Kind::Socket, 0, 0, 0, 0, false, {"DownloadComplete"}},
      {"index", Kind::Socket, 0, 0, 0, 0, false, {"DownloadComplete"}},
      {"charge", Kind::Socket, 0, 0, 0, 0, false, {"ReceiveProgress", "DownloadComplete"}},
      timerRow("Turl"),
      {"www", Kind::Label, 89, 87, 523, 15, false, {}},
      timerRow("Tcharge"),
      timerRow("Tstop"),
      timerRow("Tfin"),
      timerRow("Tok"),
      timerRow("Ttitre"),
      timerRow("Tpart"),
      timerRow("Tvisu1"),
      timerRow("Tvisu2"),
      timerRow("Ttime"),
      {"fin", Kind::Label, 579, 20, 12, 20, false, {}},
      timerRow("Tsleep"),
  };
  return rows;
}

// Tells a control's kind by dynamic_cast to the platform class; Button also requires that the
// control not be a CustomProgress, so a bar never counts as a button.
bool isKind(platform::Control* c, Kind k) {
  switch (k) {
    case Kind::Web: return dynamic_cast<platform::WebHost*>(c) != nullptr;
    case Kind::Label: return dynamic_cast<platform::StaticText*>(c) != nullptr;
    case Kind::Timer: return dynamic_cast<platform::Timer*>(c) != nullptr;
    case Kind::Button:
      return dynamic_cast<platform::Canvas*>(c) != nullptr && dynamic_cast<CustomProgress*>(c) == nullptr;
    case Kind::List: return dynamic_cast<platform::Listbox*>(c) != nullptr;
    case Kind::Bar: return dynamic_cast<CustomProgress*>(c) != nullptr;
    case Kind::Socket: return dynamic_cast<platform::HTTPSocket*>(c) != nullptr;
  }
  // Reached only for a value outside the enum.
  return false;
}

// The events a control has a handler bound to.
std::set<std::string> boundEvents(platform::Control* c) {
  // Collects the name of each handler member that is set; the casts are tried one after another,
  // so a control that passes several gets events from each, and the four mouse events come only
  // through RectControl.
  std::set<std::string> out;
  if (auto* r = dynamic_cast<platform::RectControl*>(c)) {
    if (r->MouseMove) out.insert("MouseMove");
    if (r->MouseEnter) out.insert("MouseEnter");
    if (r->MouseExit) out.insert("MouseExit");
    if (r->MouseDown) out.insert("MouseDown");
  }
  if (auto* w = dynamic_cast<platform::WebHost*>(c); w && w->MouseClicked) out.insert("MouseClicked");
  if (auto* l = dynamic_cast<platform::Listbox*>(c); l && l->DoubleClick) out.insert("DoubleClick");
  if (auto* t = dynamic_cast<platform::Timer*>(c); t && t->Action) out.insert("Action");
  if (auto* s = dynamic_cast<platform::HTTPSocket*>(c)) {
    if (s->DownloadComplete) out.insert("DownloadComplete");
    if (s->ReceiveProgress) out.insert("ReceiveProgress");
  }
  return out;
}

// A window constructed but not opened (the accessor would open it).
class WindowControls : public WindowFixture {
 protected:
  // Held by pointer so the window is built after the fixture's own setup and destroyed before its
  // teardown.
  std::unique_ptr<gen> win;
  void SetUp() override {
    WindowFixture::SetUp();
    win = std::make_unique<gen>();
  }
  void TearDown() override {
    win.reset();
    WindowFixture::TearDown();
  }
};

// Checks each row three ways: its position in controls(), the lookup by name returning that same
// object, and its kind. The typed accessors then throw for an unknown name and for a known name of
// another kind, while controlByName returns null.
TEST_F(WindowControls, FortyThreeControlsInTableOrderOfTheirKinds) {
  const auto& rows = table();
  ASSERT_EQ(rows.size(), 43u);
  const auto& controls = win->controls();
  ASSERT_EQ(controls.size(), 43u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(controls[i]->Name(), rows[i].name) << "creation order, row " << i + 1;
    platform::Control* c = win->controlByName(rows[i].name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, controls[i]);
    EXPECT_TRUE(isKind(c, rows[i].kind));
    EXPECT_EQ(c->window(), win.get());
  }
  EXPECT_EQ(win->controlByName("nothing"), nullptr);
  EXPECT_THROW(win->label("nothing"), platform::NilObjectException);
  EXPECT_THROW(win->timer("web"), platform::NilObjectException) << "a name of another kind";
}

// Timers and sockets must fail the RectControl cast; every other control must pass it and match
// its row's rectangle and visibility exactly.
TEST_F(WindowControls, RectanglesAndVisibilityBeforeOpen) {
  // The size before Open; once started on a 1024 by 768 screen, the window start tests see 1144 by
  // 790.
  EXPECT_EQ(win->Width(), 699);
  EXPECT_EQ(win->Height(), 589);
  EXPECT_EQ(win->BackColor(), 0x000000u);
  for (const Row& r : table()) {
    auto* rc = dynamic_cast<platform::RectControl*>(win->controlByName(r.name));
    if (r.kind == Kind::Timer || r.kind == Kind::Socket) {
      EXPECT_EQ(rc, nullptr) << r.name << " has no rectangle";
      continue;
    }
    SCOPED_TRACE(r.name);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->Left(), r.left);
    EXPECT_EQ(rc->Top(), r.top) << "hidden buttons sit at 2 like the shown ones until Open";
    EXPECT_EQ(rc->Width(), r.width);
    EXPECT_EQ(rc->Height(), r.height);
    EXPECT_EQ(rc->Visible(), r.shown);
  }
}

// Totals over the table: 31 controls have at least one binding, and there are 38 bindings: 19
// timer Actions, 10 button events, 4 on the two web hosts, 1 on the list and 4 on the sockets. The
// 12 controls without a binding are listed in table order.
TEST_F(WindowControls, BindingsPerControlAndNoneForTheTwelveStateControls) {
  int withBindings = 0, bindings = 0;
  std::vector<std::string> unbound;
  for (const Row& r : table()) {
    const auto actual = boundEvents(win->controlByName(r.name));
    EXPECT_EQ(actual, r.events) << r.name;
    if (actual.empty()) unbound.push_back(r.name);
    withBindings += actual.empty() ? 0 : 1;
    bindings += static_cast<int>(actual.size());
  }
  EXPECT_EQ(withBindings, 31);
  EXPECT_EQ(bindings, 38);
  EXPECT_EQ(unbound, (std::vector<std::string>{"lang", "indic", "url", "titre", "verif", "skip3", "stop", "P11", "P1",
                                               "load", "www", "fin"}));
}

// Nine labels with their starting text and style; load is the only one at size 10 and bold, and it
// starts empty, while stop and fin start at "0".
TEST_F(WindowControls, LabelTexts) {
  struct L {
    const char* name;
    const char* text;
    platform::Color color;
    int size;
    bool bold;
  };
  for (const L& l : std::vector<L>{{"lang", "lang", 0x000000, 12, false},
                                   {"indic", "indic", 0xFFFFFF, 12, false},
                                   {"url", "url", 0xFFFFFF, 12, false},
                                   {"titre", "titre", 0xFFFFFF, 12, false},
                                   {"verif", "verif", 0xFFFFFF, 12, false},
                                   {"stop", "0", 0x000000, 12, false},
                                   {"load", "", 0x000000, 10, true},
                                   {"www", "www", 0x000000, 12, false},
                                   {"fin", "0", 0x000000, 12, false}}) {
    SCOPED_TRACE(l.name);
    auto& c = win->label(l.name);
    EXPECT_EQ(c.Text(), l.text);
    EXPECT_EQ(c.TextColor(), l.color);
    EXPECT_EQ(c.TextSize(), l.size);
    EXPECT_EQ(c.Bold(), l.bold);
  }
}

// Besides their colors, both bars share a maximum of 100, mode and direction 0, no border and a
// value of 0; the list starts empty, the three sockets have no address, port 0 and are idle, and
// the window's own fields start at zero or false.
TEST_F(WindowControls, BarsListSocketsAndObjectProperties) {
  struct B {
    const char* name;
    platform::Color sec, main, border, back;
  };
  for (const B& b : std::vector<B>{{"P11", 0xDE0116, 0xFFFFFF, 0x000000, 0xFFF5F8},
                                   {"P1", 0xADA4A4, 0xAAA59D, 0x000000, 0xFFFFFF}}) {
    SCOPED_TRACE(b.name);
    CustomProgress& p = win->bar(b.name);
    EXPECT_EQ(p.seccolor, b.sec);
    EXPECT_EQ(p.maincolor, b.main);
    EXPECT_EQ(p.bordercolor, b.border);
    EXPECT_EQ(p.backcolor, b.back);
    EXPECT_EQ(p.maximum, 100);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.direction, 0);
    EXPECT_FALSE(p.hasborder);
    EXPECT_EQ(p.value, 0.0f);
  }
  EXPECT_EQ(win->list("L1").ListCount(), 0);
  for (const char* s : {"mySocket", "index", "charge"}) {
    SCOPED_TRACE(s);
    auto& sock = win->socket(s);
    EXPECT_EQ(sock.Address(), "");
    EXPECT_EQ(sock.Port(), 0);
    EXPECT_FALSE(sock.Yield());
    EXPECT_FALSE(sock.busy());
  }
  EXPECT_EQ(win->tmp, 0);
  EXPECT_FALSE(win->w1 || win->w2 || win->wpd1 || win->wpd2 || win->wui1 || win->wui2);
  EXPECT_TRUE(web.views.empty()) << "the views are made by Open, not by construction";
}

// Each timer as {mode, period in ms}; a timer is armed exactly when its mode is not 0, so only
// debut, T22, Ttitre and Tsleep can fire.
TEST_F(WindowControls, OnlyDebutT22TtitreAndTsleepRunFromTheStart) {
  const std::map<std::string, std::pair<int, int>> timers = {
      {"T1", {0, 20}},      {"T2", {0, 100}},     {"T11", {0, 1000}},   {"T22", {2, 100}},    {"debut", {1, 100}},
      {"tsk", {0, 400}},    {"tst", {0, 2800}},   {"trans", {0, 7000}}, {"Turl", {0, 10}},    {"Tcharge", {0, 100}},
      {"Tstop", {0, 100}},  {"Tfin", {0, 5000}},  {"Tok", {0, 10}},     {"Ttitre", {2, 70}},  {"Tpart", {0, 2500}},
      {"Tvisu1", {0, 100}}, {"Tvisu2", {0, 100}}, {"Ttime", {0, 1000}}, {"Tsleep", {2, 1000}}};
  // 19, the same number as the timerRow entries in the table.
  ASSERT_EQ(timers.size(), 19u);
  platform::setWatchersMaySleep(false);
  std::map<std::string, int> fired;
  for (const auto& [name, mp] : timers) {
    SCOPED_TRACE(name);
    auto& t = win->timer(name);
    EXPECT_EQ(t.Mode(), mp.first);
    EXPECT_EQ(t.Period(), mp.second);
    EXPECT_EQ(t.armed(), mp.first != 0);
    // Count the ticks instead of running the handlers; a tick that changes
    // nothing would otherwise put the title watchers to sleep.
    t.Action = [&fired, n = name](platform::Timer&) { ++fired[n]; };
  }
  // 69 ms is one short of Ttitre's 70, the shortest armed period, so nothing may have fired yet.
  clock.advance(69);
  EXPECT_TRUE(fired.empty()) << "nothing fires before its first period";
  // By 1100 ms debut (period 100, mode 1) has fired once and disarmed itself, T22 has fired 11
  // times at 100 ms, Ttitre 15 times since 15 x 70 = 1050, and Tsleep once at 1000 ms.
  clock.advance(1031);  // 1100 ms in all
  EXPECT_EQ(fired, (std::map<std::string, int>{{"debut", 1}, {"T22", 11}, {"Ttitre", 15}, {"Tsleep", 1}}));
  // Mode 1 fires once: after its tick, debut is disarmed and its mode reads 0.
  EXPECT_FALSE(win->timer("debut").armed());
  EXPECT_EQ(win->timer("debut").Mode(), 0);
  // 11100 ms in all: Tsleep reaches 11 ticks, while debut stays at one.
  clock.advance(10000);
  EXPECT_EQ(fired["debut"], 1) << "debut fires once in the life of the window";
  EXPECT_EQ(fired["Tsleep"], 11);
}

}  // namespace
}  // namespace morvane::testing
