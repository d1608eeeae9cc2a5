// The WebKitGTK views: loads, titles, data sources and the delegates'
// decisions, with real pages in a real engine on a private X server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>

#include "platform/core/errors.h"
#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/recording_delegates.h"

namespace {

using platform::NewURLFromString;
using platform::WebKitView;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::optional<std::string> titleOf(platform::WebView& view) {
  auto ds = view.MainFrame()->DataSource();
  return ds ? ds->PageTitle() : std::nullopt;
}

bool loading(platform::WebView& view) {
  return webkit_web_view_is_loading(WEBKIT_WEB_VIEW(static_cast<WebKitView&>(view).widget()));
}

struct WebKitViewTest : ::testing::Test {
  void SetUp() override { gui::gtk(); }
  gui::TempDir dir;
};

TEST_F(WebKitViewTest, TitleAndDataSourceFollowTheShownDocument) {
  const std::string first = dir.write("first.html", "<html><head><title>First page</title></head><body>1</body></html>");
  const std::string untitled = dir.write("untitled.html", "<html><body>no title here</body></html>");

  auto view = platform::NewWebView();
  EXPECT_EQ(view->MainFrame(), nullptr);
  ASSERT_EQ(view->Create(), 0);
  platform::WebFrame* frame = view->MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->DataSource(), nullptr);

  frame->LoadRequestURL(NewURLFromString(first));
  EXPECT_EQ(frame->DataSource(), nullptr) << "loading is asynchronous";
  ASSERT_TRUE(gui::runUntil([&] { return titleOf(*view) == "First page"; }));

  // The next document: the old title stays until the new one commits, then no
  // title until it is parsed, and "" once a page without a title has loaded.
  frame->LoadRequestURL(NewURLFromString(untitled));
  std::vector<std::optional<std::string>> seen;
  ASSERT_TRUE(gui::runUntil([&] {
    auto t = titleOf(*view);
    if (seen.empty() || seen.back() != t) seen.push_back(t);
    return t == std::optional<std::string>("") && !loading(*view);
  }));
  for (const auto& t : seen) EXPECT_TRUE(!t || *t == "First page" || t->empty()) << *t;
  EXPECT_NE(frame->DataSource(), nullptr);

  // A load that fails shows no error page: the view keeps its document.
  frame->LoadRequestURL(NewURLFromString(dir.uri("missing.html")));
  ASSERT_TRUE(gui::runUntil([&] { return !loading(*view); }));
  gui::runFor(300);
  EXPECT_EQ(titleOf(*view), std::optional<std::string>(""));
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), untitled);
}

TEST_F(WebKitViewTest, PolicyDelegateDropsWebNavigationsAndAThrowingDelegateLetsThemGo) {
  const std::string start = dir.write(
      "start.html",
      "<html><head><title>start</title><script>"
      "window.onload = function () { setTimeout(function () { location.href = 'web://127.0.0.1/x.html'; }, 10); };"
      "</script></head><body>start</body></html>");
  const std::string next = dir.write("next.html", "<html><head><title>next</title></head><body>next</body></html>");
  const std::string go = dir.write(
      "go.html",
      "<html><head><title>go</title><script>"
      "window.onload = function () { setTimeout(function () { location.href = 'next.html'; }, 10); };"
      "</script></head><body>go</body></html>");

  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  policy->navigationAnswer = [](const std::string& url) { return url.rfind("web:", 0) == 0 ? 3 : 1; };
  view->setWebPolicyDelegate(policy);
  ASSERT_EQ(view->Create(), 0);

  view->MainFrame()->LoadRequestURL(NewURLFromString(start));
  ASSERT_TRUE(gui::runUntil([&] { return contains(policy->navigations, "web://127.0.0.1/x.html"); }));
  gui::runFor(300);
  EXPECT_EQ(policy->navigations.front(), start);
  EXPECT_EQ(policy->navigationInfo.back().at("url"), "web://127.0.0.1/x.html");
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), start);
  EXPECT_EQ(titleOf(*view), "start");
  EXPECT_TRUE(policy->errors.empty());
  EXPECT_TRUE(contains(policy->mimeTypes, "text/html"));

  // A delegate that throws (a delegate whose window has closed) is reported
  // and the engine goes ahead.
  const int before = platform::unhandledCount();
  policy->navigationAnswer = [&](const std::string& url) -> int {
    if (url == next) throw platform::NilObjectException("window closed");
    return 1;
  };
  view->MainFrame()->LoadRequestURL(NewURLFromString(go));
  ASSERT_TRUE(gui::runUntil([&] { return titleOf(*view) == "next"; }));
  EXPECT_EQ(platform::unhandledCount(), before + 1);
}

}  // namespace
