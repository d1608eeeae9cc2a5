// A news window on simulated time: virtual clock, scripted web views and
// sockets, a fake desktop and resources, and a fresh private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/accessors.h"
#include "app/app.h"
#include "platform/core/application.h"
#include "platform/net/http_socket.h"
#include "platform/testing/fake_desktop.h"
#include "platform/testing/scripted_http.h"
#include "platform/testing/scripted_web.h"
#include "platform/testing/virtual_clock.h"
#include "platform/web/web_view.h"
#include "progressbar/custom_progress.h"
#include "window/gen.h"
#include "window/item_names.h"

namespace morvane::testing {

class WindowFixture : public ::testing::Test {
 protected:
  platform::testing::VirtualClock clock;
  platform::testing::FakeDesktop desktop;
  platform::testing::FakeResources resources;
  platform::testing::ScriptedWebEngine web;
  platform::testing::ScriptedHttpEngine http;
  std::unique_ptr<App> app;
  std::string tmpdir;

  void SetUp() override {
    char templ[] = "/tmp/morvane-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    tmpdir = templ;
    setenv("TMPDIR", tmpdir.c_str(), 1);
    platform::setLoop(&clock);
    platform::setDesktop(&desktop);
    platform::setResourceFork(&resources);
    platform::setWebEngine(&web);
    platform::setHttpEngine(&http);
    morvane::resources::reset();
    app = std::make_unique<App>();
  }

  void TearDown() override {
    implicit::resetGen();
    app.reset();
    platform::DebugMessageEnable(false);  // App::Open switched the trace on
    morvane::resources::reset();
    platform::setHttpEngine(nullptr);
    platform::setWebEngine(nullptr);
    platform::setResourceFork(nullptr);
    platform::setDesktop(nullptr);
    platform::setLoop(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(tmpdir, ec);
    unsetenv("TMPDIR");
  }

  // Start-up as the program does it: the window (opened by its accessor),
  // then the application's Open.
  gen& start() {
    gen& w = implicit::gen();
    app->Open();
    return w;
  }
  // Start-up and the local pages (debut fires one period after the window opened).
  gen& startWithPages() {
    gen& w = start();
    clock.advance(period("debut"));
    return w;
  }

  gen& w() { return implicit::gen(); }
  platform::testing::ScriptedWebView& mainView() { return web.view(0); }
  platform::testing::ScriptedWebView& menuView() { return web.view(1); }
  std::string text(const char* label) { return w().label(label).Text(); }
  bool armed(const char* timer) { return w().timer(timer).armed(); }
  // A timer's period as the control table created it (until a test changes it).
  int period(const char* timer) { return w().timer(timer).Period(); }
  platform::FolderItemPtr data() { return dataFolder(); }
  std::string dataPath() { return dataFolder()->path(); }
};

}  // namespace morvane::testing
