// The page-title watchers of the news window on the real engine: the menu
// view's title, read by T2, through hundreds of documents.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/accessors.h"
#include "app/app.h"
#include "platform/core/application.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/news_window_fixture.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "window/gen.h"

namespace {

class TitleWatchersOnTheEngine : public gui::NewsWindowOnScreen {};

// A menu page that replaces itself a few hundred times, then empties its own
// title: only that last, real empty title is an item choice for T2.
TEST_F(TitleWatchersOnTheEngine, AMenuPageReplacingItselfIsNoItemChoice) {
  constexpr int kLoads = 300;
  // Served over HTTP: the menu view loads nothing but http: addresses.
  test_support::PageServer server;
  server.pages["/menu.html"] = {
      "<html><head><title>menu</title><script>"
      "var n = Number((location.search.match(/n=([0-9]+)/) || [0, 0])[1]);"
      "window.onload = function () { setTimeout(function () {"
      "  if (n < " +
      std::to_string(kLoads) +
      ") location.replace('menu.html?n=' + (n + 1));"
      "  else document.title = ''; }, n < " +
      std::to_string(kLoads) +
      " ? 0 : 500); };"
      "</script></head><body>menu</body></html>"};
  const std::string menu = server.url("/menu.html");
  morvane::gen& w = running();
  w.label("lang").setText("eng");
  int charges = 0;
  w.timer("Tcharge").Action = [&](platform::Timer&) { ++charges; };
  auto& kit = static_cast<platform::WebKitView&>(*w.w2);
  gui::CommitLog documents(*w.w2);
  std::set<std::string> read;  // every title T2 copied into url

  w.Navigate2(menu);
  const std::string last = menu + "?n=" + std::to_string(kLoads);
  ASSERT_TRUE(test_support::runUntil(
      [&] {
        read.insert(w.label("url").Text());
        EXPECT_FALSE(w.timer("Tcharge").armed()) << "after " << documents.count() << " documents";
        return kit.uri() == last && w.label("url").Text() == "menu";
      },
      120000));
  EXPECT_EQ(documents.count(), kLoads + 1);
  EXPECT_EQ(read, (std::set<std::string>{"url", "menu"}));
  EXPECT_EQ(charges, 0);
  EXPECT_EQ(w.label("titre").Text(), "titre") << "the intro phase goes on";

  // The page's own empty title is a new title like any other.
  ASSERT_TRUE(test_support::runUntil([&] { return charges == 1; }));
  EXPECT_EQ(w.label("url").Text(), "");
  test_support::runFor(500);
  EXPECT_EQ(charges, 1);
}

}  // namespace
