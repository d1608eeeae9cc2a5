// The language handoff: a local frame page whose frame goes to the content
// server, whose page then replaces the whole view, but only when the server
// answers it with success. Served by an in-process HTTP server on the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/recording_delegates.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "window/local_page_texts.h"

namespace {

constexpr const char* kContentPath = "/vostrim1/actu/data_morvane/";

// The content server for a test: its English language page with the given
// status (the real page on 2xx, a titled error page otherwise), or no server
// at all when status is 0 (its address then leads nowhere).
struct Content {
  explicit Content(int status) : server(std::make_unique<test_support::PageServer>()) {
    base = server->origin() + kContentPath;
    if (status == 0) {
      server.reset();
      return;
    }
    static const char page[] =
        "<html><head><title>eng</title><script>"
        "if (top != self) top.location.href = self.location.href;"
        "</script></head><body>English</body></html>";
    static const char error[] =
        "<html><head><title>server error</title><script>"
        "if (top != self) top.location.href = self.location.href;"
        "</script></head><body>Error</body></html>";
    const bool ok = status >= 200 && status <= 299;
    server->pages[languagePage()] = {ok ? page : error, "text/html", status};
  }
  static std::string languagePage() { return std::string(kContentPath) + "index_eng.html"; }
  // Requests for the language page.
  int served() const { return server ? server->count(languagePage()) : 0; }
  std::unique_ptr<test_support::PageServer> server;
  std::string base;
};

std::optional<std::string> titleOf(platform::WebView& view) {
  auto ds = view.MainFrame()->DataSource();
  return ds ? ds->PageTitle() : std::nullopt;
}

struct Case {
  const char* name;
  bool takeover;           // the view is given the local prefix and the content base
  bool otherBase;          // ... with a content base that is not this server's
  bool delegateDrops;      // the policy delegate answers 3 for the content page
  bool otherLocalPage;     // the top page is a local page other than the frame pages
  int status;              // the language page's answer; 0: no server
  bool expectTopReplaced;  // the main frame ends on the content page
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FrameTakeoverTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameTakeoverTest, LanguagePageTakesOverOnlyFromTheLocalFramePageOnSuccess) {
  const Case& c = GetParam();
  gui::gtk();
  Content content(c.status);
  gui::TempDir dir;
  const std::string page = content.base + "index_eng.html";
  const std::string frameset =
      "<html><head><title>local</title></head><frameset rows='*'><frame src='eng.htm'></frameset></html>";
  const std::string local = dir.write(c.otherLocalPage ? "other.htm" : "i_eng.htm", frameset);
  dir.write("eng.htm",
            "<html><head><meta http-equiv='refresh' content='0;URL=" + page + "'></head><body></body></html>");

  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  if (c.delegateDrops) policy->navigationAnswer = [&](const std::string& url) { return url == page ? 3 : 1; };
  view->setWebPolicyDelegate(policy);
  if (c.takeover) {
    view->setFrameTakeover(dir.uri("i_"), c.otherBase ? "http://127.0.0.1:1/other/" : content.base);
  }
  ASSERT_EQ(view->Create(), 0);
  auto& kit = static_cast<platform::WebKitView&>(*view);
  view->MainFrame()->LoadRequestURL(platform::NewURLFromString(local));

  gui::CommitLog shown(*view);
  auto decided = [&] { return std::count(policy->navigations.begin(), policy->navigations.end(), page) > 0; };
  if (c.expectTopReplaced) {
    ASSERT_TRUE(test_support::runUntil([&] { return kit.uri() == page && titleOf(*view) == "eng"; }))
        << "top is " << kit.uri();
    EXPECT_EQ(content.served(), 1) << "the frame's own request is dropped";
  } else {
    ASSERT_TRUE(test_support::runUntil(
        [&] { return decided() && (c.delegateDrops || c.status == 0 || content.served() > 0); }));
    test_support::runFor(1000);
    EXPECT_EQ(shown.pages, std::vector<std::string>{local});
    EXPECT_EQ(kit.uri(), local);
    EXPECT_EQ(titleOf(*view), "local");
    if (c.delegateDrops) {
      EXPECT_EQ(content.served(), 0);
    } else if (c.status != 0) {
      EXPECT_EQ(content.served(), 1);
    }
  }
  // The delegate always saw the decision first.
  EXPECT_TRUE(decided());
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTakeoverTest,
                         ::testing::Values(Case{"TakeoverOn", true, false, false, false, 200, true},
                                           Case{"TakeoverOff", false, false, false, false, 200, false},
                                           Case{"OtherContentBase", true, true, false, false, 200, false},
                                           Case{"DelegateDrops", true, false, true, false, 200, false},
                                           Case{"OtherLocalPage", true, false, false, true, 200, false},
                                           Case{"NotFound", true, false, false, false, 404, false},
                                           Case{"ServerError", true, false, false, false, 500, false},
                                           Case{"NoServer", true, false, false, false, 0, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With the program's own pages: when the language page fails, the connection
// check shows the offline page five seconds after the frame page was loaded.
class OfflineFallback : public ::testing::TestWithParam<int> {};

TEST_P(OfflineFallback, LanguagePageFailureLeadsToTheOfflinePage) {
  gui::gtk();
  Content content(GetParam());
  gui::TempDir dir;
  for (const morvane::LocalPage& p : morvane::localPages(content.base)) {
    std::string text;
    for (const std::string& line : p.lines) text += line + "\n";
    dir.write(p.name, text);
  }
  auto view = platform::NewWebView();
  view->setFrameTakeover(dir.uri("i_"), content.base);
  ASSERT_EQ(view->Create(), 0);
  auto& kit = static_cast<platform::WebKitView&>(*view);
  const std::string frame = dir.uri("i_eng.htm"), offline = dir.uri("no.htm");
  gui::CommitLog shown(*view);
  const gint64 start = g_get_monotonic_time();
  view->MainFrame()->LoadRequestURL(platform::NewURLFromString(frame));

  ASSERT_TRUE(test_support::runUntil([&] { return kit.uri() == offline && titleOf(*view) == "00-00-0000"; }, 15000))
      << ::testing::PrintToString(shown.pages);
  EXPECT_GE((g_get_monotonic_time() - start) / 1000, 4500);
  EXPECT_EQ(shown.pages, (std::vector<std::string>{frame, offline})) << "no other page took the view";
  if (GetParam() != 0) {
    EXPECT_EQ(content.served(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, OfflineFallback, ::testing::Values(404, 500, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("NoServer") : "Status" + std::to_string(info.param);
                         });

}  // namespace
