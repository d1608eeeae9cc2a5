// The desktop services and the compiled-in resources of the GTK platform.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/graphics/picture.h"
#include "platform/gtk/gresource_fork.h"
#include "tests/gui/gui_support.h"

namespace {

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
  GdkPixbuf* image = gdk_pixbuf_new_from_resource(platform::cursorResourcePath(cursor->resourceName()).c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
  const guchar* px = gdk_pixbuf_read_pixels(image);
  bool transparent = true;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
      transparent = transparent && px[y * gdk_pixbuf_get_rowstride(image) + x * 4 + 3] == 0;
    }
  }
  g_object_unref(image);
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
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l != nullptr; l = l->next) {
          if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
          gchar* text = nullptr;
          g_object_get(l->data, "text", &text, nullptr);
          *static_cast<std::string*>(data) = text != nullptr ? text : "";
          g_free(text);
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
          g_list_free(tops);
          return G_SOURCE_REMOVE;
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
      },
      &shown);
  platform::MsgBox("You need a newer system!");
  EXPECT_EQ(shown, "You need a newer system!");
}

// Run in a process of its own by the tests below: SIGTERM ends the program
// through the normal quit path (the loop stops, the windows close, then the
// application). With MORVANE_TEST_HELD set, a handler is inside a modal
// message box (a loop of its own) when the signal comes.
TEST(GtkPlatformTest, DISABLED_QuitsOnSignal) {
  gui::gtk();
  struct App : platform::Application {
    void Close() override { std::printf("application closed\n"); }
  } app;
  struct Win : platform::Window {
    void Close() override { std::printf("window closed\n"); }
  } window;
  const std::string name = g_getenv("MORVANE_TEST_SIGNAL") != nullptr ? g_getenv("MORVANE_TEST_SIGNAL") : "";
  const int sig = name == "INT" ? SIGINT : name == "HUP" ? SIGHUP : SIGTERM;
  if (g_getenv("MORVANE_TEST_HELD") != nullptr) {
    platform::loop().schedule(10, [] { platform::MsgBox("held"); });
    // Still running long after the signal: the message box held the quit.
    g_timeout_add(5000, [](gpointer) -> gboolean {
      std::printf("still held\n");
      std::fflush(nullptr);
      std::_Exit(3);
    }, nullptr);
  }
  // A source of its own: the loop's timers wait while one of their handlers
  // is inside the message box.
  static int pending = 0;
  pending = sig;
  g_timeout_add(300, [](gpointer) -> gboolean {
    std::raise(pending);
    return G_SOURCE_REMOVE;
  }, nullptr);
  const int code = app.run();
  std::printf("run returned %d\n", code);
}

struct SignalRun {
  bool exitedZero = false;
  std::string output;
};

SignalRun runQuitOnSignal(const char* sig, bool held) {
  platform::glib::GPtr<gchar*> env(g_environ_setenv(g_get_environ(), "MORVANE_TEST_SIGNAL", sig, TRUE));
  env.reset(held ? g_environ_setenv(env.release(), "MORVANE_TEST_HELD", "1", TRUE)
                 : g_environ_unsetenv(env.release(), "MORVANE_TEST_HELD"));
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                         "--gtest_filter=GtkPlatformTest.DISABLED_QuitsOnSignal", nullptr};
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env.get(), G_SPAWN_DEFAULT, nullptr, nullptr,
                                &out, nullptr, &status, nullptr);
  platform::glib::GPtr<gchar> output(out);
  SignalRun r;
  r.exitedZero = ran && g_spawn_check_wait_status(status, nullptr);
  r.output = output ? output.get() : "";
  return r;
}

TEST(GtkPlatformTest, TermHangupAndInterruptQuitNormally) {
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    const SignalRun r = runQuitOnSignal(sig, false);
    EXPECT_TRUE(r.exitedZero) << sig << ": " << r.output;
    EXPECT_NE(r.output.find("window closed\napplication closed\nrun returned 0"), std::string::npos)
        << sig << ": " << r.output;
  }
}

// A loop nested in a handler (here a modal message box) cannot keep the
// program from quitting: the windows and the application close from inside
// it and the process ends with the exit code.
TEST(GtkPlatformTest, QuitEndsTheProgramWhileAModalLoopRuns) {
  for (const char* sig : {"TERM", "INT"}) {
    const SignalRun r = runQuitOnSignal(sig, true);
    EXPECT_TRUE(r.exitedZero) << sig << ": " << r.output;
    EXPECT_NE(r.output.find("window closed\napplication closed\n"), std::string::npos) << sig << ": " << r.output;
    EXPECT_EQ(r.output.find("still held"), std::string::npos) << sig << ": " << r.output;
  }
}

}  // namespace
