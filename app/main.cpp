// Program entry: brings up the platform, declares the file types, creates the
// application object and the news window, and runs the event loop until quit.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/accessors.h"
#include "app/app.h"
#include "app/file_types.h"
#include "platform/core/errors.h"
#include "platform/core/single_instance.h"
#include "platform/files/folder_item.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/net/http_socket.h"
#include "platform/net/soup_engine.h"
#include "window/gen.h"

namespace {
// The name under which the reader runs once on the session bus.
constexpr const char* kApplicationId = "org.morvane.Reader";
}  // namespace

int main(int argc, char** argv) {
  // One reader per user: a later start brings the running reader to the
  // front and ends here, before anything is touched.
  platform::SingleInstance instance(kApplicationId, [] {
    const platform::FolderItemPtr tmp = platform::TemporaryFolder();
    return tmp ? tmp->Child("data_morvane.lock") : nullptr;
  });
  if (!instance.note().empty()) std::fprintf(stderr, "morvane: %s\n", instance.note().c_str());
  if (!instance.first()) return 0;

  std::unique_ptr<platform::GtkPlatform> gtk;
  try {
    // The GLib loop, the desktop, the web engine and the resources; SIGTERM,
    // SIGINT and SIGHUP become a normal quit, so the data folder is removed.
    gtk = std::make_unique<platform::GtkPlatform>(&argc, &argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvane: %s\n", e.what());
    return 1;
  }
  platform::SoupHttpEngine http;
  platform::setHttpEngine(&http);

  int code = 1;
  try {
    morvane::FileTypes::make();
    morvane::App app;
    // The application has no menu handlers to add.
    morvane::gen& window = morvane::implicit::gen();  // creates and opens the window
    gtk->attach(window);
    instance.setOnActivate([&gtk] { gtk->present(); });
    code = app.run();  // App Open, the loop, the window's Close, App Close
    instance.release();
    // The window goes before the platform whose loop its timers use.
    morvane::implicit::resetGen();
  } catch (...) {
    platform::reportUnhandled(std::current_exception());
    morvane::implicit::resetGen();
  }
  platform::setHttpEngine(nullptr);
  gtk.reset();
  return code;
}
