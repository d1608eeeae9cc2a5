// A helper server of a test, run as a child process that tells where it
// listens by writing one line to a descriptor it is given (Xvfb's
// -displayfd, dbus-daemon's --print-address). The server is told to die with
// the test process, so a crashing test leaves none behind, and it is stopped
// when this object goes.
//
//   gui::ServerProcess bus({"dbus-daemon", "--print-address=3", ...});
//   if (bus.line().empty()) ... it did not start ...
#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/glib_ptr.h"

namespace gui {

class ServerProcess {
 public:
  // The descriptor the server writes its line to.
  static constexpr int kLineFd = 3;

  explicit ServerProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return;
    platform::glib::GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    g_subprocess_launcher_take_fd(launcher.get(), fds[1], kLineFd);
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    std::vector<const gchar*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), args.data(), nullptr));
    launcher.reset();  // closes the write end here, so a server that dies ends the read below
    char c = 0;
    while (process_ && read(fds[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(fds[0]);
    if (line_.empty()) stop();
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // What the server wrote; empty when it did not start.
  const std::string& line() const { return line_; }

  void stop() {
    if (!process_) return;
    g_subprocess_send_signal(process_.get(), SIGTERM);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    process_.reset();
  }

 private:
  platform::glib::GObjectPtr<GSubprocess> process_;
  std::string line_;
};

}  // namespace gui
