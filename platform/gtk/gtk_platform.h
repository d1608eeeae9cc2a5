// The on-screen platform on GTK 3 and WebKitGTK: the GLib event loop, the
// desktop services, the web engine, the compiled-in resources, and a mirror
// that shows each attached window model on screen and routes mouse and keys
// back to it.
//
//   platform::GtkPlatform gtk(&argc, &argv);
//   ... create the application and its window ...
//   gtk.attach(window);
//   app.run();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/application.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

class Window;
class GLibEventLoop;
class WebKitEngine;
class GResourceFork;
class WindowMirror;

// The desktop on GTK: screen sizes from GDK's monitors, a modal message box,
// and keeping the screen awake: the keep-awake report (X11 screen-saver
// reset, and the freedesktop screen saver's SimulateUserActivity on the
// session bus when it is there), and an idle inhibitor held on the session
// bus from creation until destruction.
class GtkDesktop final : public Desktop {
 public:
  GtkDesktop();
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  // Index 0 is the primary monitor; a monitor that does not exist measures 0 x 0.
  ScreenSize screen(int index) override;
  void msgBox(const std::string& text) override;
  void reportUserActivity() override;

  // Reports made so far to the X server and to the session bus (for tests).
  int x11Reports() const { return x11Reports_; }
  int dbusReports() const { return dbusReports_; }
  // Whether the desktop has granted the idle inhibitor.
  bool idleInhibited() const;

 private:
  struct Bus;
  std::unique_ptr<Bus> bus_;
  int x11Reports_ = 0;
  int dbusReports_ = 0;
};

class GtkPlatform {
 public:
  // Initialises GTK and installs the loop, the desktop, the web engine and
  // the resource fork; SIGTERM, SIGINT and SIGHUP request a normal quit,
  // and a lost display ends the process the normal way.
  // Throws std::runtime_error when no display can be opened.
  GtkPlatform(int* argc, char*** argv);
  ~GtkPlatform();
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Shows the window on screen and keeps the screen in step with its model
  // until the window or this platform goes. Call after the window's Open.
  void attach(Window& window);
  void attach(Window* window) { attach(*window); }
  // Takes the window off the screen.
  void detach(Window& window);
  // Brings the attached windows to the front and gives them the keyboard.
  void present();

  GLibEventLoop& eventLoop() { return *loop_; }
  GtkDesktop& gtkDesktop() { return *desktop_; }
  WebKitEngine& engine() { return *engine_; }

  // The toplevel that shows the window, and the widget of its content (the
  // window's own area); null when the window is not attached.
  GtkWidget* toplevelOf(const Window& window) const;
  GtkWidget* contentOf(const Window& window) const;

 private:
  std::unique_ptr<GLibEventLoop> loop_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<WebKitEngine> engine_;
  std::unique_ptr<GResourceFork> fork_;
  std::vector<std::unique_ptr<WindowMirror>> mirrors_;
  std::vector<unsigned> signalSources_;
};

}  // namespace platform
