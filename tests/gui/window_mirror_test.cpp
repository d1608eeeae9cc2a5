// The window model on screen: position, background, pictures, stacking,
// labels, and real pointer and key input routed back to the model.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/graphics/picture.h"
#include "platform/gtk/gresource_fork.h"
#include "platform/web/web_host.h"
#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/news_window_fixture.h"
#include "tests/gui/recording_delegates.h"
#include "tests/support/main_loop.h"

// For GPtr<GdkEvent>; found by argument-dependent lookup.
inline void release(GdkEvent* p) noexcept { gdk_event_free(p); }

namespace {

using platform::Canvas;
using platform::Color;
using platform::Picture;
using platform::WebHost;

constexpr Color kRed = 0xFF0000;
constexpr Color kBlack = 0x000000;

struct TestWindow : platform::Window {
  std::vector<std::pair<int, int>> moves;
  std::vector<std::string> keys;
  int activations = 0;
  int paints = 0;
  bool KeyDown(const std::string& key) override {
    keys.push_back(key);
    return false;
  }
  void MouseMove(int x, int y) override { moves.emplace_back(x, y); }
  void Activate() override { ++activations; }
  void Paint(platform::Graphics*) override { ++paints; }
  bool movedTo(int x, int y) const {
    return std::find(moves.begin(), moves.end(), std::make_pair(x, y)) != moves.end();
  }
};

std::shared_ptr<Picture> solid(int w, int h, Color c) {
  auto p = Picture::create(w, h);
  std::fill(p->pixels(), p->pixels() + w * h, c);
  return p;
}

// Every pixel of the picture at (left, top) of the screen, except the columns
// from coverFrom on, which show cover.
bool showsPicture(const gui::Shot& s, const Picture& p, int left, int top, int coverFrom = 1 << 30, Color cover = 0) {
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      const Color want = x >= coverFrom ? cover : p.Pixel(x, y);
      if (s.at(left + x, top + y) != want) return false;
    }
  }
  return true;
}

struct WindowMirrorTest : ::testing::Test {
  void SetUp() override {
    gui::gtk();
    window.setBackColor(kBlack);
  }
  void TearDown() override { gui::gtk().detach(window); }
  // Shows a web control with a page of one colour (CSS colour name).
  WebHost& addWebHost(const std::string& name, int left, int top, int w, int h, const std::string& body) {
    auto& host = window.add(std::make_unique<WebHost>(name));
    host.setBounds(left, top, w, h);
    auto view = platform::NewWebView();
    EXPECT_EQ(view->Create(), 0);
    view->MainFrame()->LoadRequestURL(platform::NewURLFromString(dir.write(name + ".html", body)));
    host.setWebView(view);
    return host;
  }

  gui::TempDir dir;
  TestWindow window;
};

TEST_F(WindowMirrorTest, WindowTopAndLeftMoveTheContentOnScreen) {
  window.setBackColor(kRed);
  window.setWidth(300);
  window.setHeight(200);
  window.setLeft(100);
  window.setTop(50);
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] {
    auto s = gui::screenshot();
    return s.at(100, 50) == kRed && s.at(399, 249) == kRed && s.at(99, 50) == kBlack && s.at(100, 49) == kBlack &&
           s.at(400, 249) == kBlack && s.at(399, 250) == kBlack;
  }));

  // Above and left of the screen: the strip and the panel go off screen.
  window.setLeft(-120);
  window.setTop(-22);
  ASSERT_TRUE(test_support::runUntil([] {
    auto s = gui::screenshot();
    return s.at(0, 0) == kRed && s.at(179, 177) == kRed && s.at(180, 100) == kBlack && s.at(100, 178) == kBlack;
  }));
  EXPECT_TRUE(test_support::runUntil([&] { return window.paints > 0; }));
  EXPECT_EQ(platform::Screen(0).Width, gui::Xvfb::shared().width());
  EXPECT_EQ(platform::Screen(0).Height, gui::Xvfb::shared().height());
}

TEST_F(WindowMirrorTest, CanvasesShowTheirBackdropsStackedInCreationOrder) {
  window.setWidth(1024);
  window.setHeight(768);
  auto pattern = Picture::create(37, 15);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 37; ++x) pattern->setPixel(x, y, platform::RGB(x * 7, y * 17, 255 - x * 3));
  }
  auto green = solid(37, 15, 0x00FF00);
  auto menu = platform::GResourceFork().GetPicture(171);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->Width(), 54);
  ASSERT_EQ(menu->Height(), 15);

  auto& under = window.add(std::make_unique<Canvas>("under"));
  under.setBounds(10, 20, 37, 15);
  under.setBackdrop(pattern);
  auto& over = window.add(std::make_unique<Canvas>("over"));
  over.setBounds(30, 20, 37, 15);
  over.setBackdrop(green);
  auto& hidden = window.add(std::make_unique<Canvas>("hidden"));
  hidden.setBounds(200, 200, 37, 15);
  hidden.setBackdrop(solid(37, 15, 0xFFFFFF));
  hidden.setVisible(false);
  auto& button = window.add(std::make_unique<Canvas>("button"));
  button.setBounds(300, 2, 54, 15);
  button.setBackdrop(menu);
  auto& label = window.add(std::make_unique<platform::StaticText>("label"));
  label.setBounds(400, 40, 200, 20);
  label.setText("Loading");
  label.setTextColor(0xFFFFFF);
  label.setBold(true);
  gui::gtk().attach(window);

  auto labelDrawn = [](const gui::Shot& s) {
    int white = 0;
    for (int y = 40; y < 60; ++y) {
      for (int x = 400; x < 600; ++x) white += s.at(x, y) == 0xFFFFFF;
    }
    return white > 10;
  };
  ASSERT_TRUE(test_support::runUntil([&] {
    auto s = gui::screenshot();
    return showsPicture(s, *pattern, 10, 20, 20, 0x00FF00) && showsPicture(s, *green, 30, 20) &&
           showsPicture(s, *menu, 300, 2) && s.at(210, 205) == kBlack && labelDrawn(s);
  }));

  // Shown, moved and given a new picture: the screen follows the model.
  hidden.setVisible(true);
  under.setTop(100);
  button.setBackdrop(platform::GResourceFork().GetPicture(172));
  ASSERT_TRUE(test_support::runUntil([&] {
    auto s = gui::screenshot();
    return s.at(210, 205) == 0xFFFFFF && showsPicture(s, *pattern, 10, 100) && s.at(15, 25) == kBlack &&
           showsPicture(s, *button.Backdrop(), 300, 2);
  }));
}

TEST_F(WindowMirrorTest, PointerAndKeysReachTheModel) {
  window.setWidth(1024);
  window.setHeight(768);
  auto& web = addWebHost("web", 100, 100, 400, 300, "<html><body style='background:#0000ff'></body></html>");
  std::vector<std::pair<int, int>> webMoves;
  int webExits = 0;
  web.MouseMove = [&](platform::RectControl&, int x, int y) { webMoves.emplace_back(x, y); };
  web.MouseExit = [&](platform::RectControl&) { ++webExits; };
  auto& button = window.add(std::make_unique<Canvas>("button"));
  button.setBounds(600, 100, 37, 15);
  button.setBackdrop(solid(37, 15, 0x808080));
  int enters = 0;
  std::vector<std::pair<int, int>> downs;
  button.MouseEnter = [&](platform::RectControl&) { ++enters; };
  button.MouseDown = [&](platform::RectControl&, int x, int y) {
    downs.emplace_back(x, y);
    return false;
  };
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] { return gui::screenPixel(300, 250) == 0x0000FF; })) << "the page is painted";

  // Over the web view: the window's MouseMove in window coordinates, the
  // control's in its own.
  ASSERT_TRUE(gui::xdotool({"mousemove", "300", "250"}));
  ASSERT_TRUE(test_support::runUntil([&] { return window.movedTo(300, 250); }));
  EXPECT_NE(std::find(webMoves.begin(), webMoves.end(), std::make_pair(200, 150)), webMoves.end());

  ASSERT_TRUE(gui::xdotool({"mousemove", "610", "105"}));
  ASSERT_TRUE(test_support::runUntil([&] { return enters == 1 && window.movedTo(610, 105); }));
  EXPECT_EQ(webExits, 1);
  ASSERT_TRUE(gui::xdotool({"click", "1"}));
  ASSERT_TRUE(test_support::runUntil([&] { return !downs.empty(); }));
  EXPECT_EQ(downs.front(), std::make_pair(10, 5));

  // Keys go to the window; Escape is Chr(27).
  EXPECT_TRUE(test_support::runUntil([&] { return window.activations > 0; }));
  ASSERT_TRUE(gui::xdotool({"key", "Escape"}));
  ASSERT_TRUE(test_support::runUntil([&] { return !window.keys.empty(); }));
  EXPECT_EQ(window.keys.front(), "\x1b");
  ASSERT_TRUE(gui::xdotool({"type", "a"}));
  ASSERT_TRUE(test_support::runUntil([&] { return window.keys.size() >= 2; }));
  EXPECT_EQ(window.keys.back(), "a");
}

TEST_F(WindowMirrorTest, ClicksInAPageOpenNoSecondWindow) {
  window.setWidth(1024);
  window.setHeight(768);
  dir.write("other.html", "<html><head><title>other</title></head><body>other</body></html>");
  auto& web = addWebHost(
      "opener", 0, 0, 600, 400,
      "<html><head><title>opener</title></head><body style='margin:0;background:#00ff00'>"
      "<div style='position:absolute;left:0;top:0;width:300px;height:100px' "
      "onclick=\"window.open('other.html')\"></div>"
      "<a href='other.html' target='_blank' "
      "style='position:absolute;left:0;top:200px;width:300px;height:100px;display:block'>x</a></body></html>");
  auto policy = std::make_shared<gui::RecordingPolicy>();
  auto ui = std::make_shared<gui::RecordingUI>();
  web.WebView()->setWebPolicyDelegate(policy);
  web.WebView()->setWebUIDelegate(ui);
  int clicks = 0;
  web.MouseClicked = [&](WebHost&, int, int, int) {
    ++clicks;
    return false;
  };
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] { return gui::screenPixel(500, 50) == 0x00FF00; }));
  const guint toplevels = g_list_length(platform::glib::GPtr<GList>(gtk_window_list_toplevels()).get());

  const std::string other = dir.uri("other.html");
  ASSERT_TRUE(gui::xdotool({"mousemove", "50", "50", "click", "1"}));
  ASSERT_TRUE(test_support::runUntil([&] { return !ui->created.empty(); })) << "window.open reaches create";
  EXPECT_EQ(ui->created.front(), other);
  ASSERT_TRUE(gui::xdotool({"mousemove", "50", "250", "click", "1"}));
  ASSERT_TRUE(test_support::runUntil([&] { return !policy->newWindows.empty(); }))
      << "a target=_blank link is a new window";
  EXPECT_EQ(policy->newWindows.front(), other);
  test_support::runFor(300);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(g_list_length(platform::glib::GPtr<GList>(gtk_window_list_toplevels()).get()), toplevels);
  EXPECT_EQ(static_cast<platform::WebKitView&>(*web.WebView()).uri(), dir.uri("opener.html"));
}

// The toolbar's bars and percentage change with every piece of an entry: each
// change redraws its own control, and neither lays out the content again nor
// repaints the web view below the strip.
TEST_F(WindowMirrorTest, AToolbarChangeRedrawsOnlyItsOwnControl) {
  window.setWidth(1024);
  window.setHeight(768);
  auto& web = addWebHost("web", 0, 22, 1024, 746, "<html><body style='background:#0000ff'></body></html>");
  auto& bar = window.add(std::make_unique<Canvas>("bar"));
  bar.setBounds(8, 5, 70, 10);
  bar.setBackdrop(solid(70, 10, kBlack));
  auto& load = window.add(std::make_unique<platform::StaticText>("load"));
  load.setBounds(80, 4, 40, 14);
  load.setTextColor(0xFFFFFF);
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] { return gui::screenPixel(300, 300) == 0x0000FF; })) << "the page is painted";
  GtkWidget* view = static_cast<platform::WebKitView&>(*web.WebView()).widget();
  int webDraws = 0, allocations = 0;
  auto countDraw = +[](GtkWidget*, cairo_t*, int* n) -> gboolean {
    ++*n;
    return FALSE;
  };
  auto countAllocation = +[](GtkWidget*, GdkRectangle*, int* n) { ++*n; };
  const gulong drawn = g_signal_connect(view, "draw", G_CALLBACK(countDraw), &webDraws);
  GtkWidget* content = gui::gtk().contentOf(window);
  const gulong allocated = g_signal_connect(content, "size-allocate", G_CALLBACK(countAllocation), &allocations);
  test_support::runFor(300);  // the page's own first frames
  webDraws = 0;
  allocations = 0;

  for (int i = 1; i <= 12; ++i) {
    const Color c = (i % 2) != 0 ? kRed : 0x00FF00;
    bar.setBackdrop(solid(70, 10, c));
    load.setText(std::to_string(i * 8) + "%");
    ASSERT_TRUE(test_support::runUntil([&] { return gui::screenPixel(40, 10) == c; })) << "step " << i;
  }
  EXPECT_EQ(webDraws, 0) << "the web view was repainted";
  EXPECT_EQ(allocations, 0) << "the content was laid out again";
  g_signal_handler_disconnect(view, drawn);
  g_signal_handler_disconnect(content, allocated);
}

// An image button as the toolbar makes one: a normal and a hover canvas at
// one place, of which one is shown (visible at Top 2) and the other hidden
// (invisible at Top -50). Entering the normal image shows the hover one,
// leaving the hover image shows the normal one, and the hover image takes
// the clicks.
struct HoverButton {
  Canvas& normal;
  Canvas& hover;
  int hoverExits = 0;
  int clicks = 0;

  HoverButton(platform::Window& w, const std::string& name, int left, bool shown = true)
      : normal(w.add(std::make_unique<Canvas>(name + "1"))), hover(w.add(std::make_unique<Canvas>(name + "2"))) {
    normal.setBounds(left, 2, 37, 15);
    normal.setBackdrop(solid(37, 15, 0x808080));
    hover.setBounds(left, -50, 37, 15);
    hover.setBackdrop(solid(37, 15, 0xFFFFFF));
    hover.setVisible(false);
    if (!shown) hide(normal);
    normal.MouseEnter = [this](platform::RectControl&) {
      hide(normal);
      show(hover);
    };
    hover.MouseExit = [this](platform::RectControl&) {
      ++hoverExits;
      hide(hover);
      show(normal);
    };
    hover.MouseDown = [this](platform::RectControl&, int, int) {
      ++clicks;
      return false;
    };
  }
  HoverButton(const HoverButton&) = delete;
  HoverButton& operator=(const HoverButton&) = delete;

  static void show(Canvas& c) {
    c.setVisible(true);
    c.setTop(2);
  }
  static void hide(Canvas& c) {
    c.setVisible(false);
    c.setTop(-50);
  }
  bool highlighted() const { return hover.Visible(); }
  bool normalShown() const { return normal.Visible() && !hover.Visible(); }
};

bool moveTo(int x, int y) { return gui::xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

// One motion event over each button, straight from one to the next, then
// out: each swap to the hover image is undone on the way out, although the
// pointer entered the normal image and leaves the hover one.
TEST_F(WindowMirrorTest, AQuickPassOverButtonsLeavesNoHighlight) {
  window.setWidth(1024);
  window.setHeight(768);
  HoverButton menu(window, "men", 540);
  HoverButton close(window, "fer", 600);
  gui::gtk().attach(window);
  ASSERT_TRUE(moveTo(300, 300));
  ASSERT_TRUE(test_support::runUntil([&] { return window.movedTo(300, 300); }));

  ASSERT_TRUE(moveTo(550, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return menu.highlighted(); }));
  ASSERT_TRUE(moveTo(610, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return close.highlighted() && menu.normalShown(); }));
  ASSERT_TRUE(moveTo(300, 300));
  EXPECT_TRUE(test_support::runUntil([&] { return close.normalShown(); }));
  EXPECT_EQ(menu.hoverExits, 1);
  EXPECT_EQ(close.hoverExits, 1);
}

// A button shown under a pointer at rest is not entered until the pointer
// acts; a press first brings the hover up at the pointer's place, so the
// hover image that comes up takes the click.
TEST_F(WindowMirrorTest, AButtonShownUnderARestingPointerTakesTheClick) {
  window.setWidth(1024);
  window.setHeight(768);
  HoverButton skip(window, "skip", 300, false);
  gui::gtk().attach(window);
  ASSERT_TRUE(moveTo(310, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return window.movedTo(310, 9); }));
  const std::size_t moves = window.moves.size();

  HoverButton::show(skip.normal);
  test_support::runFor(300);
  EXPECT_TRUE(skip.normalShown()) << "entered with no pointer input";
  ASSERT_TRUE(gui::xdotool({"click", "1"}));
  EXPECT_TRUE(test_support::runUntil([&] { return skip.clicks == 1; }));
  EXPECT_TRUE(skip.highlighted());
  EXPECT_EQ(window.moves.size(), moves) << "no movement";
}

// The window moving under a pointer at rest brings a button under it and
// takes it away again: neither enters nor leaves it until the pointer moves.
TEST_F(WindowMirrorTest, TheWindowMovedUnderARestingPointerRaisesNothingUntilItMoves) {
  window.setWidth(1024);
  window.setHeight(768);
  window.setTop(-22);
  HoverButton menu(window, "men", 300);
  gui::gtk().attach(window);
  ASSERT_TRUE(moveTo(310, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return window.movedTo(310, 31); }));
  const std::size_t moves = window.moves.size();

  window.setTop(0);
  test_support::runFor(300);
  EXPECT_TRUE(menu.normalShown());
  EXPECT_EQ(window.moves.size(), moves) << "no movement";
  ASSERT_TRUE(moveTo(311, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return menu.highlighted(); }));

  window.setTop(-22);
  test_support::runFor(300);
  EXPECT_TRUE(menu.highlighted());
  EXPECT_EQ(menu.hoverExits, 0);
  ASSERT_TRUE(moveTo(310, 9));
  EXPECT_TRUE(test_support::runUntil([&] { return menu.normalShown(); }));
  EXPECT_EQ(menu.hoverExits, 1);
}

// The news window's skip button under a pointer at rest where it comes down
// when an item is chosen: the pointer has not acted, so the button is not
// entered; its blink runs its whole course, and a blink step that covers the
// hover image leaves that image up.
class SkipButtonUnderARestingPointer : public gui::NewsWindowOnScreen {
 protected:
  void TearDown() override {
    if (shown_ != nullptr) gui::gtk().detach(*shown_);
    NewsWindowOnScreen::TearDown();
  }
  morvane::gen& onScreen() {
    morvane::gen& w = running();
    gui::gtk().attach(w);
    shown_ = &w;
    return w;
  }

 private:
  morvane::gen* shown_ = nullptr;
};

TEST_F(SkipButtonUnderARestingPointer, BlinksItsWholeCourseAndTakesTheClick) {
  morvane::gen& w = onScreen();
  ASSERT_TRUE(test_support::runUntil([&] { return w.webHost("web").Width() == platform::Screen(0).Width; }));
  auto& skip1 = w.canvas("skip1");
  auto& skip2 = w.canvas("skip2");
  auto& skip3 = w.canvas("skip3");
  // The toolbar without a download, and the reading phase.
  w.timer("Tvisu1").setMode(1);
  ASSERT_TRUE(test_support::runUntil([&] { return !skip1.Visible(); }));
  w.label("titre").setText("reading");
  const int x = w.Left() + skip1.Left() + 10;
  ASSERT_TRUE(moveTo(x, 300));
  ASSERT_TRUE(moveTo(x, 9));
  ASSERT_TRUE(test_support::runUntil([&] { return w.Top() == 0; })) << "the strip is down";

  gint64 blinkStart = 0, blinkEnd = 0;
  int downs = 0;
  auto started = w.timer("Tvisu2").Action;
  w.timer("Tvisu2").Action = [&](platform::Timer& t) {
    blinkStart = g_get_monotonic_time();
    started(t);
  };
  auto ended = w.timer("tst").Action;
  w.timer("tst").Action = [&](platform::Timer& t) {
    blinkEnd = g_get_monotonic_time();
    ended(t);
  };
  skip2.MouseDown = [&](platform::RectControl&, int, int) {
    ++downs;
    return false;
  };
  w.timer("Tvisu2").setMode(1);
  ASSERT_TRUE(test_support::runUntil([&] { return blinkEnd != 0; }, 5000)) << "the blink was stopped";
  EXPECT_GE(blinkEnd - blinkStart, (w.timer("tst").Period() - 100) * 1000) << "the whole blink";
  EXPECT_TRUE(skip1.Visible());
  EXPECT_FALSE(skip2.Visible());

  ASSERT_TRUE(gui::xdotool({"click", "1"}));
  ASSERT_TRUE(test_support::runUntil([&] { return downs == 1; })) << "the press reached the hover image";
  EXPECT_TRUE(skip2.Visible());
  EXPECT_FALSE(skip1.Visible());

  // A new blink while the hover image is up: its first step shows skip3
  // beside skip2 and takes nothing from skip2.
  w.timer("Tvisu2").setMode(1);
  ASSERT_TRUE(test_support::runUntil([&] { return skip3.Visible(); }));
  test_support::runFor(200);
  EXPECT_TRUE(skip2.Visible());
  EXPECT_EQ(skip2.Top(), skip3.Top());
}

// A pointer event as GDK hands it on, for the widget's own GDK window, at a
// screen position that may carry fractions of a pixel (X11 with XInput 2).
void sendPointerEvent(GtkWidget* widget, GdkEventType type, double xRoot, double yRoot) {
  GdkWindow* gw = gtk_widget_get_window(widget);
  ASSERT_NE(gw, nullptr);
  platform::glib::GPtr<GdkEvent> event(gdk_event_new(type));
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(gw));
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x_root = xRoot;
    event->motion.y_root = yRoot;
  } else {
    event->crossing.window = GDK_WINDOW(g_object_ref(gw));
    event->crossing.time = GDK_CURRENT_TIME;
    event->crossing.x_root = xRoot;
    event->crossing.y_root = yRoot;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_NONLINEAR;
  }
  gdk_event_set_device(event.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw))));
  gtk_main_do_event(event.get());
}

// Motion events from touchpads and mice carry fractions of a pixel; the
// crossing events made when the window moves under the pointer carry whole
// pixels. Only a motion event to another place is a movement.
TEST_F(WindowMirrorTest, OnlyMotionToAnotherPlaceIsAMovement) {
  window.setWidth(1024);
  window.setHeight(768);
  window.setTop(-22);
  auto& web = addWebHost("web", 0, 22, 1024, 746, "<html><body style='background:#0000ff'></body></html>");
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] { return gui::screenPixel(300, 300) == 0x0000FF; })) << "the page is painted";
  GtkWidget* top = gui::gtk().toplevelOf(window);
  GtkWidget* view = static_cast<platform::WebKitView&>(*web.WebView()).widget();
  window.moves.clear();

  const struct {
    const char* what;
    GtkWidget* widget;
    GdkEventType type;
    double x, y;
    std::size_t moves;  // the window's MouseMove events so far
  } steps[] = {
      {"a motion", top, GDK_MOTION_NOTIFY, 300.4, 300.4, 1},
      {"the view entered in whole pixels", view, GDK_ENTER_NOTIFY, 300.0, 300.0, 1},
      {"the window entered in whole pixels", top, GDK_ENTER_NOTIFY, 300.0, 300.0, 1},
      {"a motion event at the same place (a tablet's pressure)", top, GDK_MOTION_NOTIFY, 300.4, 300.4, 1},
      {"a motion of a fraction of a pixel", view, GDK_MOTION_NOTIFY, 300.7, 300.4, 2},
      {"the window left", top, GDK_LEAVE_NOTIFY, 1030.0, 300.0, 2},
      {"the window entered again", top, GDK_ENTER_NOTIFY, 300.0, 300.0, 2},
      {"a motion after coming back", top, GDK_MOTION_NOTIFY, 300.7, 300.4, 3},
  };
  for (const auto& step : steps) {
    if (step.type == GDK_ENTER_NOTIFY) window.setTop(window.Top() == 0 ? -22 : 0);  // the strip moves
    sendPointerEvent(step.widget, step.type, step.x, step.y);
    EXPECT_EQ(window.moves.size(), step.moves) << step.what;
  }
  EXPECT_TRUE(window.movedTo(300, 300 - window.Top()));
}

// The pointer as the X server shows it: true when every pixel is transparent.
bool pointerInvisible() {
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XFixesCursorImage* img = XFixesGetCursorImage(x);
  if (img == nullptr) return false;
  bool clear = true;
  for (int i = 0; i < img->width * img->height; ++i) clear = clear && (img->pixels[i] >> 24) == 0;
  XFree(img);
  return clear;
}

TEST_F(WindowMirrorTest, TheInvisibleCursorHidesThePointerAlsoOverAWebView) {
  window.setWidth(1024);
  window.setHeight(768);
  addWebHost("web", 0, 0, 500, 400, "<html><body style='background:#0000ff'>text text text</body></html>");
  gui::gtk().attach(window);
  ASSERT_TRUE(test_support::runUntil([] { return gui::screenPixel(300, 300) == 0x0000FF; }));
  auto inv = platform::GResourceFork().getCursor(168);
  ASSERT_TRUE(inv);

  for (const auto& [x, y] : {std::make_pair(300, 300), std::make_pair(700, 500)}) {
    ASSERT_TRUE(gui::xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(test_support::runUntil([&] { return window.movedTo(x, y); }));
    window.setMouseCursor(inv);
    EXPECT_TRUE(test_support::runUntil(pointerInvisible)) << "at " << x << "," << y;
    window.setMouseCursor(platform::ArrowCursor());
    EXPECT_TRUE(test_support::runUntil([] { return !pointerInvisible(); })) << "at " << x << "," << y;
  }
}

}  // namespace
