// The answers of the two views' delegates, their debug lines, the "web:"
// rule, and what changes once the window has closed.
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/trace_capture.h"
#include "tests/support/window_fixture.h"
#include "webview/delegates.h"

namespace morvane::testing {
namespace {

// Builds the one trace line a delegate writes when called: the handler's word, then " in ", then
// kTraceHost.
std::string line(const char* word) { return std::string(word) + " in " + kTraceHost; }

// Starts the window in SetUp and then empties the trace, so each test sees only the lines its own
// calls produce, not those written while the window opened.
class Delegates : public WindowFixture {
 protected:
  test_support::TraceCapture trace;
  // Null until SetUp. It then points at the window that start() returns, whose delegates and views
  // every test reaches through it.
  gen* win = nullptr;

  void SetUp() override {
    WindowFixture::SetUp();
    win = &start();
    trace.lines.clear();
  }

  // These dereference w1 and w2 directly, so they serve only while the window still holds those
  // views.
  platform::WebView& v1() { return *win->w1; }
  platform::WebView& v2() { return *win->w2; }
  // Wraps the address in a shared platform::URL, as the policy handlers receive it.
  static platform::URLRequest request(const std::string& address) {
    return platform::URLRequest{std::make_shared<platform::URL>(address)};
  }
};

// Every handler here must write exactly its own word, once, for both UI delegates, and still do so
// after Close. The width check shows that SetFrame and the like change nothing on the window. Two
// words differ from their method names ("SetStatusbarVisible", "SetResizeable"), so the trace
// keeps its own spelling.
TEST_F(Delegates, UiHandlersThatOnlyTraceWriteTheirWords) {
  struct Case {
    const char* word;
    std::function<void(platform::WebUIDelegate&, platform::WebView&)> call;
  };
  // A non-zero rectangle, so that SetFrame or SetContentRect would show in the window's width if
  // either were applied.
  const platform::Rect r{1, 2, 3, 4};
  const std::vector<Case> cases = {
      {"Show", [](auto& d, auto& v) { d.Show(v); }},
      {"Closed", [](auto& d, auto& v) { d.Closed(v); }},
      {"Focus", [](auto& d, auto& v) { d.Focus(v); }},
      {"Unfocus", [](auto& d, auto& v) { d.Unfocus(v); }},
      {"SetToolbarsVisible", [](auto& d, auto& v) { d.SetToolbarsVisible(v, true); }},
      {"SetStatusbarVisible", [](auto& d, auto& v) { d.SetStatusBarVisible(v, false); }},
      {"SetResizeable", [](auto& d, auto& v) { d.SetResizable(v, true); }},
      {"SetFrame", [r](auto& d, auto& v) { d.SetFrame(v, r); }},
      {"SetContentRect", [r](auto& d, auto& v) { d.SetContentRect(v, r); }},
      {"MouseDidMoveOverElement",
       [](auto& d, auto& v) {
         d.MouseDidMoveOverElement(v, {{"href", "x"}}, 0);
       }},
  };
  // The first pass runs on the open window; the second runs after Close.
  for (int closed = 0; closed < 2; ++closed) {
    if (closed == 1) win->Close();  // handlers that only trace still trace afterwards
    // Both delegates are handed v1, even the menu one. The expected line does not depend on which
    // view comes in.
    for (auto* d : {static_cast<platform::WebUIDelegate*>(win->wui1.get()),
                    static_cast<platform::WebUIDelegate*>(win->wui2.get())}) {
      for (const Case& c : cases) {
        trace.lines.clear();
        const int w = win->Width();
        c.call(*d, v1());
        // The expected vector holds a single line, so a second line written by the same call fails
        // the check as surely as a wrong word.
        EXPECT_EQ(trace.lines, std::vector<std::string>{line(c.word)}) << c.word << (closed ? " after Close" : "");
        EXPECT_EQ(win->Width(), w) << "no request is applied";
      }
    }
  }
}

// The constant answers are: no new view, no toolbars, a status bar, not resizable, no context
// menu. Four of the five write a line. IsStatusBarVisible writes none, and IsResizable traces as
// "IsResizeable".
TEST_F(Delegates, FixedUiAnswers) {
  for (auto* d : {static_cast<platform::WebUIDelegate*>(win->wui1.get()),
                  static_cast<platform::WebUIDelegate*>(win->wui2.get())}) {
    trace.lines.clear();
    auto req = request("http://example.org/");
    EXPECT_EQ(d->CreateWebViewWithRequest(v1(), &req), nullptr);
    EXPECT_FALSE(d->AreToolbarsVisible(v1()));
    EXPECT_TRUE(d->IsStatusBarVisible(v1()));
    EXPECT_FALSE(d->IsResizable(v1()));
    EXPECT_EQ(d->ContextMenuItemsForElement(v1(), {}), nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{line("CreateWebViewWithRequest"), line("AreToolbarsVisible"),
                                                     line("IsResizeable"), line("ContextMenuItemsForElement")}))
        << "IsStatusBarVisible writes no line";
  }
  // Two views, w1 and w2: CreateWebViewWithRequest returned null without making a third.
  EXPECT_EQ(web.views.size(), 2u) << "no new view was made";
}

TEST_F(Delegates, TraceIsWrittenOnlyWhileSwitchedOn) {
  // With debug messages switched off, a handler that would trace writes nothing.
  platform::DebugMessageEnable(false);
  win->wui1->Show(v1());
  EXPECT_TRUE(trace.lines.empty());
}

// Checks that a rectangle sits at the origin and has the given width and height.
void expectRect(const platform::Rect& r, float w, float h) {
  EXPECT_EQ(r.left, 0.0f);
  EXPECT_EQ(r.top, 0.0f);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

// The answer is the host control's current size at (0, 0). Moving the web control to top 22 does
// not show up; only its 1024 by 768 does. Asking writes no line.
TEST_F(Delegates, FrameAndContentRectAreTheHostControlsSizeAtOrigin) {
  // After the application's Open, web is collapsed; menu keeps its layout size.
  expectRect(win->wui1->GetFrame(v1()), 0, 0);
  expectRect(win->wui1->GetContentRect(v1()), 0, 0);
  expectRect(win->wui2->GetFrame(v2()), 114, 300);
  expectRect(win->wui2->GetContentRect(v2()), 114, 300);
  // Wherever the control stands, the answer follows its size at the moment.
  auto& webc = win->webHost("web");
  webc.setTop(22);
  webc.setLeft(0);
  webc.setWidth(1024);
  webc.setHeight(768);
  expectRect(win->wui1->GetFrame(v1()), 1024, 768);
  expectRect(win->wui1->GetContentRect(v1()), 1024, 768);
  EXPECT_TRUE(trace.lines.empty()) << "no debug line";
}

// Close clears all four back references, and the frame questions then throw NilObjectException.
// The views keep their delegates, and the web control keeps w1.
TEST_F(Delegates, AfterCloseFrameQuestionsRaiseTheNilObjectException) {
  win->Close();
  EXPECT_EQ(win->wpd1->w1, nullptr);
  EXPECT_EQ(win->wui1->w1, nullptr);
  EXPECT_EQ(win->wpd2->w2, nullptr);
  EXPECT_EQ(win->wui2->w2, nullptr);
  EXPECT_THROW(win->wui1->GetFrame(v1()), platform::NilObjectException);
  EXPECT_THROW(win->wui1->GetContentRect(v1()), platform::NilObjectException);
  EXPECT_THROW(win->wui2->GetFrame(v2()), platform::NilObjectException);
  EXPECT_THROW(win->wui2->GetContentRect(v2()), platform::NilObjectException);
  // The views and delegates stay installed.
  EXPECT_EQ(v1().uiDelegate(), static_cast<platform::WebUIDelegate*>(win->wui1.get()));
  EXPECT_EQ(win->webHost("web").WebView(), win->w1);
}

// With wpd2 and wui1 already gone, Close must still clear the back references of the two delegates
// that remain.
TEST_F(Delegates, CloseSkipsADelegateThatWasNeverMade) {
  win->wpd2.reset();
  win->wui1.reset();
  EXPECT_NO_THROW(win->Close());
  EXPECT_EQ(win->wpd1->w1, nullptr);
  EXPECT_EQ(win->wui2->w2, nullptr);
}

// The copies keep the two delegates alive after the window is destroyed. Their back references are
// null, so a frame question throws.
TEST_F(Delegates, DestroyedWindowLeavesNoBackReference) {
  auto wui1 = win->wui1;
  auto wpd2 = win->wpd2;
  implicit::resetGen();
  EXPECT_EQ(wui1->w1, nullptr);
  EXPECT_EQ(wpd2->w2, nullptr);
  EXPECT_THROW(wui1->GetFrame(mainView()), platform::NilObjectException);
}

// The "web:" rule as a table: what each policy delegate answers for an
// address, and what each view is asked to load.
struct NavCase {
  const char* name;
  // True picks wpd2, the menu view's policy delegate; false picks wpd1.
  bool menuDelegate;               // Policy2 instead of Policy1
  std::optional<std::string> url;  // nullopt: a request without address
  // In the table below this is 3 for every address that starts with "web:" and 1 for every other
  // one.
  int decision;
  // The addresses each view's main frame is asked to load. A web: link loads only into the asking
  // delegate's own view, with "web" swapped for "http".
  std::vector<std::string> mainLoads, menuLoads;
};

// Only an address whose first four characters are exactly the lower-case "web:" is rewritten. For
// example, "web:" alone loads "http:". "webx:", "web//", "WEB:", "web", an empty address and a
// missing one all get 1 and load nothing.
TEST_F(Delegates, NavigationDecisionTable) {
  const std::vector<NavCase> cases = {
      {"web link to host and path",
       false,
       "web://host.example/a/b.html?x=1",
       3,
       {"http://host.example/a/b.html?x=1"},
       {}},
      {"same link in the menu view", true, "web://host.example/a/b.html", 3, {}, {"http://host.example/a/b.html"}},
      {"exactly web:", false, "web:", 3, {"http:"}, {}},
      {"plain http", false, "http://host.example/", 1, {}, {}},
      {"local file", true, "file:///tmp/x/intro.htm", 1, {}, {}},
      {"longer scheme starting with web", false, "webx://host.example/", 1, {}, {}},
      {"web without colon", false, "web//host", 1, {}, {}},
      {"other letter case", false, "WEB://host.example/", 1, {}, {}},
      {"fewer than four characters", false, "web", 1, {}, {}},
      {"empty address", true, "", 1, {}, {}},
      {"request without address", false, std::nullopt, 1, {}, {}},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty load lists and an empty trace, so only this decision's effects
    // are compared.
    mainView().frame().loads.clear();
    menuView().frame().loads.clear();
    trace.lines.clear();
    platform::URLRequest req;
    // For nullopt the request keeps no url at all, which is different from the empty-address case.
    if (c.url) req.url = std::make_shared<platform::URL>(*c.url);
    // Every decision writes two lines: its word, then describe(info), the dump of this action
    // information.
    platform::ActionInformation info{{"WebActionNavigationTypeKey", "0"}};
    platform::WebPolicyDelegate& d = c.menuDelegate ? static_cast<platform::WebPolicyDelegate&>(*win->wpd2)
                                                    : static_cast<platform::WebPolicyDelegate&>(*win->wpd1);
    // The frame argument is never used: the load always goes to the main frame.
    EXPECT_EQ(d.DecidePolicyForNavigationAction(info, &req, nullptr), c.decision);
    EXPECT_EQ(mainView().frame().loads, c.mainLoads);
    EXPECT_EQ(menuView().frame().loads, c.menuLoads);
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{line("DecidePolicyForNavigationAction"), platform::describe(info)}));
  }
}

// With no request at all, the decision is 1 and both lines are still written; describe shows a
// one-entry map as "{ k = v }".
TEST_F(Delegates, NavigationWithoutRequestStillTracesAndDumps) {
  const platform::ActionInformation info{{"k", "v"}};
  EXPECT_EQ(win->wpd1->DecidePolicyForNavigationAction(info, nullptr, nullptr), 1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{line("DecidePolicyForNavigationAction"), "{ k = v }"}));
}

// The web: link is still answered with 3, but with no main frame in the view nothing is loaded in
// either view.
TEST_F(Delegates, WebLinkInAViewWithoutMainFrameLoadsNothingAndIsDropped) {
  mainView().dropMainFrame();
  auto req = request("web://host.example/x");
  EXPECT_EQ(win->wpd1->DecidePolicyForNavigationAction({}, &req, nullptr), 3);
  EXPECT_TRUE(mainView().frame().loads.empty());
  EXPECT_TRUE(menuView().frame().loads.empty());
}

// Only the web: path needs the window's view. Without w2, wpd2 throws for web: but answers 1 for
// http:. After Close, wpd1 throws the same way, yet only after writing both lines.
TEST_F(Delegates, WebLinkWithoutWindowOrViewRaisesTheNilObjectException) {
  auto web = request("web://host.example/x");
  auto http = request("http://host.example/x");
  win->w2.reset();
  EXPECT_THROW(win->wpd2->DecidePolicyForNavigationAction({}, &web, nullptr), platform::NilObjectException);
  EXPECT_EQ(win->wpd2->DecidePolicyForNavigationAction({}, &http, nullptr), 1);
  win->Close();
  trace.lines.clear();
  EXPECT_THROW(win->wpd1->DecidePolicyForNavigationAction({}, &web, nullptr), platform::NilObjectException);
  EXPECT_EQ(trace.lines.size(), 2u) << "the line and the dump come before the failure";
  EXPECT_EQ(win->wpd1->DecidePolicyForNavigationAction({}, &http, nullptr), 1);
  EXPECT_TRUE(mainView().frame().loads.empty());
}

// New-window and MIME-type decisions answer 1 for both delegates, even for a web: link, and load
// nothing. Both trace as "DecidePolicyForNewAction"; the MIME dump is the type itself. The error
// handler writes only its word. After Close the answer is unchanged.
TEST_F(Delegates, NewWindowAndContentTypeGoAheadWithTheSameWord) {
  for (auto* d : {static_cast<platform::WebPolicyDelegate*>(win->wpd1.get()),
                  static_cast<platform::WebPolicyDelegate*>(win->wpd2.get())}) {
    trace.lines.clear();
    auto req = request("web://host.example/popup");
    const platform::ActionInformation info{{"a", "b"}};
    EXPECT_EQ(d->DecidePolicyForNewWindowAction(info, &req, nullptr), 1);
    EXPECT_EQ(d->DecidePolicyForMIMEType("application/x-shockwave-flash", &req, nullptr), 1);
    d->UnableToImplementPolicyWithError(-1, "failed", nullptr);
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{line("DecidePolicyForNewAction"), "{ a = b }", line("DecidePolicyForNewAction"),
                                        "application/x-shockwave-flash", line("UnableToImplementPolicyWithError")}));
  }
  EXPECT_TRUE(mainView().frame().loads.empty()) << "a new-window request for a web: link loads nothing";
  win->Close();
  auto req = request("web://host.example/popup");
  EXPECT_EQ(win->wpd1->DecidePolicyForNewWindowAction({}, &req, nullptr), 1) << "also after Close";
}

}  // namespace
}  // namespace morvane::testing
