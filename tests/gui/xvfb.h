// A private X server for GUI tests: Xvfb on a free display (it picks the
// number itself and writes it to a descriptor, -displayfd), DISPLAY set for
// this process, and stopped again when the test process ends (also when it
// crashes).
//
//   gui::Xvfb::shared();   // first call starts it; later calls return it
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/gui/server_process.h"

namespace gui {

class Xvfb {
 public:
  explicit Xvfb(int width = 1024, int height = 768)
      : width_(width),
        height_(height),
        server_({"Xvfb", "-displayfd", std::to_string(ServerProcess::kLineFd), "-screen", "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"}) {
    if (server_.line().empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
    display_ = ":" + server_.line();
    setenv("DISPLAY", display_.c_str(), 1);
    // Nothing of the developer's desktop session reaches the test.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("GDK_BACKEND", "x11", 1);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The server of this test process, started on first use.
  static Xvfb& shared() {
    static Xvfb server;
    return server;
  }

 private:
  int width_;
  int height_;
  ServerProcess server_;
  std::string display_;
};

}  // namespace gui
