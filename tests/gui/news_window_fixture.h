// The news window on the real GTK platform and web engine, in a private
// temporary folder, with its debug trace going nowhere.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "app/accessors.h"
#include "app/app.h"
#include "platform/core/application.h"
#include "tests/gui/gui_support.h"
#include "tests/support/main_loop.h"
#include "window/gen.h"

namespace gui {

class NewsWindowOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk();
    platform::setTraceSink([](const std::string&) {});
    setenv("TMPDIR", dir.path().c_str(), 1);
    app = std::make_unique<morvane::App>();
  }
  void TearDown() override {
    morvane::implicit::resetGen();
    app.reset();
    platform::DebugMessageEnable(false);
    platform::setTraceSink(nullptr);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec)) {
      if (entry.is_directory()) std::filesystem::remove_all(entry.path(), ec);
    }
    unsetenv("TMPDIR");
  }
  // The window with both title watchers running (Ttime has fired).
  morvane::gen& running() {
    morvane::gen& w = morvane::implicit::gen();
    app->Open();
    EXPECT_TRUE(test_support::runUntil([&] { return w.timer("T2").armed(); }));
    return w;
  }

  TempDir dir;
  std::unique_ptr<morvane::App> app;
};

}  // namespace gui
