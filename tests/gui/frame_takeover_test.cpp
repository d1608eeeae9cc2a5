// The language handoff: a local frame page whose frame goes to the content
// server, whose page then replaces the whole view. Served by an in-process
// HTTP server on the loopback.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <string>

#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/recording_delegates.h"
#include "tests/support/main_loop.h"

namespace {

constexpr const char* kContentPath = "/vostrim1/actu/data_morvane/";

// Serves the content server's English language page.
class ContentServer {
 public:
  ContentServer() : server_(&ContentServer::handle, this) {
    if (!server_.error().empty()) ADD_FAILURE() << server_.error();
  }

  std::string base() const { return server_.origin() + kContentPath; }
  int served = 0;  // requests for the language page

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<ContentServer*>(data);
    if (std::string(path) != std::string(kContentPath) + "index_eng.html") {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    ++self->served;
    static const char body[] =
        "<html><head><title>eng</title><script>"
        "if (top != self) top.location.href = self.location.href;"
        "</script></head><body>English</body></html>";
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, body, sizeof body - 1);
  }

  test_support::LoopbackSoupServer server_;
};

struct Case {
  const char* name;
  bool takeover;           // the view is given the local prefix and the content base
  bool otherBase;          // ... with a content base that is not this server's
  bool delegateDrops;      // the policy delegate answers 3 for the content page
  bool expectTopReplaced;  // the main frame ends on the content page
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FrameTakeoverTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameTakeoverTest, LanguagePageTakesOverOnlyFromTheLocalFramePage) {
  const Case& c = GetParam();
  gui::gtk();
  ContentServer server;
  gui::TempDir dir;
  const std::string page = server.base() + "index_eng.html";
  const std::string local = dir.write(
      "i_eng.htm", "<html><head><title>local</title></head><frameset rows='*'><frame src='eng.htm'></frameset></html>");
  dir.write("eng.htm", "<html><head><meta http-equiv='refresh' content='0;URL=" + page + "'></head><body></body></html>");

  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  if (c.delegateDrops) policy->navigationAnswer = [&](const std::string& url) { return url == page ? 3 : 1; };
  view->setWebPolicyDelegate(policy);
  if (c.takeover) {
    view->setFrameTakeover(dir.uri("i_"), c.otherBase ? "http://127.0.0.1:1/other/" : server.base());
  }
  ASSERT_EQ(view->Create(), 0);
  auto& kit = static_cast<platform::WebKitView&>(*view);
  view->MainFrame()->LoadRequestURL(platform::NewURLFromString(local));

  auto decided = [&] { return std::count(policy->navigations.begin(), policy->navigations.end(), page) > 0; };
  if (c.expectTopReplaced) {
    ASSERT_TRUE(gui::runUntil([&] {
      auto ds = view->MainFrame()->DataSource();
      return kit.uri() == page && ds && ds->PageTitle() == "eng";
    })) << "top is " << kit.uri();
    EXPECT_EQ(server.served, 1) << "the frame's own request is dropped";
  } else {
    ASSERT_TRUE(gui::runUntil([&] { return decided() && (c.delegateDrops || server.served > 0); }));
    gui::runFor(1000);
    EXPECT_EQ(kit.uri(), local);
    EXPECT_EQ(view->MainFrame()->DataSource()->PageTitle(), "local");
    if (c.delegateDrops) {
      EXPECT_EQ(server.served, 0);
    }
  }
  // The delegate always saw the decision first.
  EXPECT_TRUE(decided());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTakeoverTest,
    ::testing::Values(Case{"TakeoverOn", true, false, false, true},
                      Case{"TakeoverOff", false, false, false, false},
                      Case{"OtherContentBase", true, true, false, false},
                      Case{"DelegateDrops", true, false, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
