// The desktop services and the compiled-in resources of the GTK platform.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/graphics/picture.h"
#include "platform/gtk/gresource_fork.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/idle_inhibitor.h"
#include "tests/gui/desktop_stand_in.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/session_bus.h"
#include "tests/support/main_loop.h"

namespace {

// Owners of the display's services, the bus and the inhibitor: none can be copied.
static_assert(!std::is_copy_constructible_v<platform::GtkPlatform>);
static_assert(!std::is_copy_constructible_v<platform::GtkDesktop>);
static_assert(!std::is_copy_constructible_v<platform::IdleInhibitor>);

TEST(GResourceForkTest, ResourcesByIdAsCompiledIn) {
  platform::GResourceFork fork;
  std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/resources/intro.swf", std::ios::binary);
  std::stringstream movie;
  movie << in.rdbuf();
  const std::string bytes = fork.GetResource("TEXT", 168);
  EXPECT_EQ(bytes, movie.str());
  EXPECT_EQ(bytes.substr(0, 3), "FWS");
  EXPECT_EQ(fork.GetResource("TEXT", 169), "");
  EXPECT_EQ(fork.GetResource("PICT", 168), "");

  const struct {
    int id, width;
  } pictures[] = {{168, 37}, {169, 37}, {170, 37}, {171, 54}, {172, 54}, {173, 24}, {174, 24}};
  for (const auto& p : pictures) {
    auto picture = fork.GetPicture(p.id);
    ASSERT_TRUE(picture) << p.id;
    EXPECT_EQ(picture->Width(), p.width) << p.id;
    EXPECT_EQ(picture->Height(), 15) << p.id;
    EXPECT_EQ(picture->Pixel(0, 0), 0x000000u) << "the strip's black, picture " << p.id;
  }
  EXPECT_FALSE(fork.GetPicture(167));
  EXPECT_FALSE(fork.GetPicture(175));

  auto cursor = fork.getCursor(168);
  ASSERT_TRUE(cursor);
  EXPECT_FALSE(cursor->isArrow());
  platform::glib::GErrorHolder error;
  const platform::glib::GObjectPtr<GdkPixbuf> owned(
      gdk_pixbuf_new_from_resource(platform::cursorResourcePath(cursor->resourceName()).c_str(), error.out()));
  ASSERT_TRUE(owned) << error.message();
  GdkPixbuf* image = owned.get();
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
  const guchar* px = gdk_pixbuf_read_pixels(image);
  bool transparent = true;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
      transparent = transparent && px[y * gdk_pixbuf_get_rowstride(image) + x * 4 + 3] == 0;
    }
  }
  EXPECT_TRUE(transparent);
  EXPECT_FALSE(fork.getCursor(169));
}

TEST(GtkDesktopTest, ScreenActivityAndMessageBox) {
  auto& gtk = gui::gtk();
  EXPECT_EQ(platform::Screen(0).Width, gui::Xvfb::shared().width());
  EXPECT_EQ(platform::Screen(0).Height, gui::Xvfb::shared().height());
  EXPECT_EQ(platform::Screen(5).Width, 0);

  const int before = gtk.gtkDesktop().x11Reports();
  platform::UpdateSystemActivity(1);
  EXPECT_EQ(gtk.gtkDesktop().x11Reports(), before + 1);

  // The message box is modal: it returns once OK is pressed.
  std::string shown;
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        const platform::glib::GPtr<GList> tops(gtk_window_list_toplevels());
        for (GList* l = tops.get(); l != nullptr; l = l->next) {
          if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
          gchar* text = nullptr;
          g_object_get(l->data, "text", &text, nullptr);
          const platform::glib::GPtr<gchar> owned(text);
          *static_cast<std::string*>(data) = text != nullptr ? text : "";
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &shown);
  platform::MsgBox("You need a newer system!");
  EXPECT_EQ(shown, "You need a newer system!");
}

std::string env(const char* name) {
  const char* v = g_getenv(name);
  return v != nullptr ? v : "";
}

// Run in a process of its own by the tests below. Brings the platform up, on
// the session bus MORVANE_TEST_BUS when given, and tells whether it holds the
// idle inhibitor (waiting for it when MORVANE_TEST_HELD is 1). Then runs the
// application until MORVANE_TEST_QUIT ends it: "handler" (a handler calls
// Quit, as Escape does), "close" (a window manager's close) or a signal
// ("TERM", "INT", "HUP"). With MORVANE_TEST_MODAL set, a handler is inside a
// modal message box (a loop of its own) when the quit comes. The platform goes
// when the process ends.
TEST(GtkPlatformTest, DISABLED_RunsUntilQuit) {
  gui::Xvfb::shared();
  if (!env("MORVANE_TEST_BUS").empty()) g_setenv("DBUS_SESSION_BUS_ADDRESS", env("MORVANE_TEST_BUS").c_str(), TRUE);
  g_set_application_name("Reader under test");
  auto& gtk = gui::gtk();
  auto held = [&] { return gtk.gtkDesktop().idleInhibited(); };
  if (env("MORVANE_TEST_HELD") == "1") {
    test_support::runUntil(held);
  } else {
    test_support::runFor(1000);  // time for the services to answer
  }
  std::printf(held() ? "inhibitor held\n" : "no inhibitor\n");

  struct App : platform::Application {
    void Close() override { std::printf("application closed\n"); }
  } app;
  struct Win : platform::Window {
    void Close() override { std::printf("window closed\n"); }
  } window;
  gtk.attach(window);
  static std::string how;
  how = env("MORVANE_TEST_QUIT");
  auto quit = [&] {
    if (how == "handler") {
      platform::Quit();
    } else if (how == "close") {
      gtk_window_close(GTK_WINDOW(gtk.toplevelOf(window)));
    } else {
      std::raise(how == "INT" ? SIGINT : how == "HUP" ? SIGHUP : SIGTERM);
    }
  };
  if (env("MORVANE_TEST_MODAL") == "1") {
    platform::loop().schedule(10, [] { platform::MsgBox("held"); });
    // A source of its own: the loop's timers wait while one of their
    // handlers is inside the message box.
    g_timeout_add(
        300,
        [](gpointer) -> gboolean {
          std::raise(how == "INT" ? SIGINT : how == "HUP" ? SIGHUP : SIGTERM);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    // Still running long after the signal: the message box held the quit.
    g_timeout_add(
        5000,
        [](gpointer) -> gboolean {
          std::printf("still held\n");
          std::fflush(nullptr);
          std::_Exit(3);
        },
        nullptr);
  } else {
    platform::loop().schedule(50, quit);
  }
  const int code = app.run();
  gtk.detach(window);
  std::printf("run returned %d\n", code);
  std::fflush(stdout);
}

struct ChildRun {
  bool succeeded = false;
  std::string output;
};

// Runs DISABLED_RunsUntilQuit in a child process with these variables, the
// loop running meanwhile so that stand-in services answer it.
ChildRun runChild(const std::vector<std::pair<std::string, std::string>>& vars) {
  platform::glib::GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  // No accessibility bus on the private session bus.
  g_subprocess_launcher_setenv(launcher.get(), "NO_AT_BRIDGE", "1", TRUE);
  for (const auto& [name, value] : vars)
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  platform::glib::GErrorHolder error;
  platform::glib::GObjectPtr<GSubprocess> child(
      g_subprocess_launcher_spawn(launcher.get(), error.out(), "/proc/self/exe", "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=GtkPlatformTest.DISABLED_RunsUntilQuit", nullptr));
  ChildRun run;
  if (!child) {
    run.output = error.message();
    return run;
  }
  struct Done {
    bool done = false;
    std::string out;
  } done;
  g_subprocess_communicate_utf8_async(
      child.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Done*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
        platform::glib::GPtr<gchar> owned(out);
        d->out = out != nullptr ? out : "";
        d->done = true;
      },
      &done);
  if (!test_support::runUntil([&] { return done.done; }, 60000)) {
    g_subprocess_force_exit(child.get());
    test_support::runUntil([&] { return done.done; });
  }
  run.output = done.out;
  run.succeeded = g_subprocess_get_if_exited(child.get()) && g_subprocess_get_exit_status(child.get()) == 0;
  return run;
}

using Calls = std::vector<gui::DesktopStandIn::Call>;

// Runs the waits for the calls a child has sent before it ended.
Calls callsAfter(gui::DesktopStandIn& desktop, std::size_t expected) {
  test_support::runUntil([&] { return desktop.calls.size() >= expected; }, 5000);
  test_support::runFor(100);  // nothing more follows
  return std::exchange(desktop.calls, {});
}

// Each way out of the program ends the run normally (the window closes,
// run returns 0) and gives the idle inhibitor back.
TEST(GtkPlatformTest, EveryQuitPathEndsTheRunAndGivesTheIdleInhibitorBack) {
  gui::SessionBus bus;
  gui::DesktopStandIn desktop(bus.address(), {.portal = gui::DesktopStandIn::Portal::Absent, .screenSaver = true});
  const std::string cookie = std::to_string(gui::DesktopStandIn::kCookie);
  for (const char* how : {"handler", "close", "TERM", "INT", "HUP"}) {
    const ChildRun run =
        runChild({{"MORVANE_TEST_BUS", bus.address()}, {"MORVANE_TEST_HELD", "1"}, {"MORVANE_TEST_QUIT", how}});
    EXPECT_TRUE(run.succeeded) << how << ": " << run.output;
    EXPECT_NE(run.output.find("inhibitor held\n"), std::string::npos) << how << ": " << run.output;
    EXPECT_NE(run.output.find("window closed\napplication closed\nrun returned 0"), std::string::npos)
        << how << ": " << run.output;
    const Calls calls = callsAfter(desktop, 2);
    ASSERT_EQ(calls.size(), 2u) << how;
    ASSERT_EQ(calls[0].size(), 3u) << how;
    EXPECT_EQ(calls[0][0], "ScreenSaver.Inhibit") << how;
    EXPECT_EQ(calls[0][1], "Reader under test") << how;
    EXPECT_FALSE(calls[0][2].empty()) << how << ": a reason";
    EXPECT_EQ(calls[1], (gui::DesktopStandIn::Call{"ScreenSaver.UnInhibit", cookie})) << how;
  }
}

// The portal first; the screen saver when the portal cannot inhibit;
// nothing, and no harm, when neither is there.
TEST(GtkDesktopTest, IdleInhibitorGoesToTheServiceThatAnswers) {
  using Portal = gui::DesktopStandIn::Portal;
  const struct {
    Portal portal;
    bool screenSaver;
    const char* taken;     // the call that takes the inhibitor, or null
    const char* released;  // the call that gives it back
  } cases[] = {
      {Portal::WithInhibit, true, "portal.Inhibit", "portal.Request.Close"},
      {Portal::WithoutInhibit, true, "ScreenSaver.Inhibit", "ScreenSaver.UnInhibit"},
      {Portal::Absent, false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken != nullptr ? c.taken : "no service");
    gui::SessionBus bus;
    gui::DesktopStandIn desktop(bus.address(), {.portal = c.portal, .screenSaver = c.screenSaver});
    const ChildRun run = runChild({{"MORVANE_TEST_BUS", bus.address()},
                                   {"MORVANE_TEST_HELD", c.taken != nullptr ? "1" : "0"},
                                   {"MORVANE_TEST_QUIT", "handler"}});
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find(c.taken != nullptr ? "inhibitor held\n" : "no inhibitor\n"), std::string::npos)
        << run.output;
    const Calls calls = callsAfter(desktop, c.taken != nullptr ? 2 : 0);
    if (c.taken == nullptr) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], c.taken);
    EXPECT_EQ(calls[1][0], c.released);
    if (c.portal == Portal::WithInhibit) {
      // Window, flags, reason: idle (8) is inhibited, and the handed-out request closed.
      ASSERT_EQ(calls[0].size(), 4u);
      EXPECT_EQ(calls[0][1], "");
      EXPECT_EQ(calls[0][2], "8");
      EXPECT_FALSE(calls[0][3].empty()) << "a reason";
      EXPECT_EQ(calls[1], (gui::DesktopStandIn::Call{"portal.Request.Close", gui::DesktopStandIn::kRequestPath}));
    }
  }
}

// A loop nested in a handler (here a modal message box) cannot keep the
// program from quitting: the windows and the application close from inside
// it and the process ends with the exit code.
TEST(GtkPlatformTest, QuitEndsTheProgramWhileAModalLoopRuns) {
  for (const char* sig : {"TERM", "INT"}) {
    const ChildRun run = runChild({{"MORVANE_TEST_QUIT", sig}, {"MORVANE_TEST_MODAL", "1"}});
    EXPECT_TRUE(run.succeeded) << sig << ": " << run.output;
    EXPECT_NE(run.output.find("window closed\napplication closed\n"), std::string::npos) << sig << ": " << run.output;
    EXPECT_EQ(run.output.find("still held"), std::string::npos) << sig << ": " << run.output;
  }
}

}  // namespace
