// A private session bus for a test: dbus-daemon with its own configuration
// and socket in a fresh folder, stopped when this object goes.
//
//   gui::SessionBus bus;
//   ... bus.address() as DBUS_SESSION_BUS_ADDRESS of a child process ...
#pragma once

#include <stdexcept>
#include <string>

#include "tests/gui/gui_support.h"
#include "tests/gui/server_process.h"

namespace gui {

class SessionBus {
 public:
  SessionBus() : config_(dir_.path() + "/session.conf"), daemon_(start()) {
    if (daemon_.line().empty()) throw std::runtime_error("dbus-daemon did not start (is it installed?)");
  }

  const std::string& address() const { return daemon_.line(); }

 private:
  std::vector<std::string> start() {
    dir_.write("session.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" +
                   dir_.path() +
                   "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
    return {"dbus-daemon", "--config-file=" + config_, "--nofork", "--nosyslog",
            "--print-address=" + std::to_string(ServerProcess::kLineFd)};
  }

  TempDir dir_;  // first member: made before the daemon starts, removed after it stops
  std::string config_;
  ServerProcess daemon_;
};

}  // namespace gui
