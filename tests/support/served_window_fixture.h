// The news window on the GLib loop, its content addresses sent over real
// libsoup to a content server on 127.0.0.1, and a way to choose an item and
// wait for its download.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/event_loop.h"
#include "platform/core/text.h"
#include "tests/support/content_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/window_fixture.h"
#include "window/download_limits.h"

namespace morvane::testing {

class ServedWindowFixture : public WindowFixture {
 protected:
  platform::GLibEventLoop glib;
  std::unique_ptr<ContentServer> server;
  std::unique_ptr<RedirectingEngine> engine;

  // Serves bodies; the content server's addresses go to origin when one is
  // given (a raw server, a port where nobody listens), else to the bodies.
  // Then the window starts, in French.
  void serve(ContentServer::Bodies bodies, const std::string& origin = "") {
    server = std::make_unique<ContentServer>(std::move(bodies));
    engine = std::make_unique<RedirectingEngine>(origin.empty() ? server->origin() : origin);
    platform::setLoop(&glib);
    platform::setHttpEngine(engine.get());
    start();
    w().label("lang").setText("fr");
  }

  void TearDown() override {
    WindowFixture::TearDown();
    // Let libsoup finish what it still holds before the engine goes.
    test_support::runUntil([] { return platform::SoupHttpEngine::pendingRequests() == 0; }, 5000);
    engine.reset();
    server.reset();
    downloadLimits() = DownloadLimits{};
  }

  // Sets the menu title of item key and, at the loop's next turn, arms
  // Tcharge and Tstop together inside one handler, as T2 does, so that they
  // come due together; chosen, when given, is set then.
  void choose(const std::string& key, bool* chosen = nullptr) {
    w().label("url").setText(platform::Replace(contentBase(), "http", "web") + key + "/load.html");
    platform::loop().schedule(0, [this, chosen] {
      w().timer("Tcharge").setMode(1);
      w().timer("Tstop").setMode(1);
      if (chosen) *chosen = true;
    });
  }

  // Chooses item key and runs the loop until no timer or socket of the
  // pipeline is busy; watch, when given, runs after every event on the way.
  // False when the pipeline was not idle within timeoutMs.
  bool chooseAndWait(const std::string& key, int timeoutMs, const std::function<void()>& watch = {}) {
    bool chosen = false;
    choose(key, &chosen);
    auto idle = [&] {
      if (watch) watch();
      return chosen && !w().timer("Tcharge").armed() && !w().timer("Turl").armed() && !w().timer("Tok").armed() &&
             !w().socket("mySocket").busy() && !w().socket("index").busy() && !w().socket("charge").busy();
    };
    return test_support::runUntil(idle, timeoutMs);
  }
};

}  // namespace morvane::testing
