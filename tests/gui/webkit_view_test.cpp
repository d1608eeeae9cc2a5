// The WebKitGTK views: loads, titles, data sources and the delegates'
// decisions, with real pages in a real engine on a private X server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <type_traits>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/recording_delegates.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "tests/support/trace_capture.h"

namespace {

// Owners of the engine's context and of a view's widget: none can be copied.
static_assert(!std::is_copy_constructible_v<platform::WebKitEngine>);
static_assert(!std::is_copy_constructible_v<platform::WebKitView>);

using platform::NewURLFromString;
using platform::WebKitView;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::optional<std::string> titleOf(platform::WebView& view) {
  auto ds = view.MainFrame()->DataSource();
  return ds ? ds->PageTitle() : std::nullopt;
}

WebKitWebView* kitView(platform::WebView& view) { return WEBKIT_WEB_VIEW(static_cast<WebKitView&>(view).widget()); }

bool loading(platform::WebView& view) { return webkit_web_view_is_loading(kitView(view)); }

// The titles a view reads, polled after every event of the loop: each change
// once, with "(none)" while the shown document's title is not known.
struct TitleLog {
  std::vector<std::string> seen;
  void poll(platform::WebView& view) {
    const std::optional<std::string> t = titleOf(view);
    const std::string now = t ? "'" + *t + "'" : "(none)";
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
  // The titles read once a document's title was known.
  std::vector<std::string> known() const {
    std::vector<std::string> out;
    for (const auto& s : seen) {
      if (s != "(none)" && (out.empty() || out.back() != s)) out.push_back(s);
    }
    return out;
  }
};

struct WebKitViewTest : ::testing::Test {
  void SetUp() override { gui::gtk(); }
  gui::TempDir dir;
};

TEST_F(WebKitViewTest, TitleAndDataSourceFollowTheShownDocument) {
  const std::string first =
      dir.write("first.html", "<html><head><title>First page</title></head><body>1</body></html>");
  const std::string untitled = dir.write("untitled.html", "<html><body>no title here</body></html>");

  auto view = platform::NewWebView();
  EXPECT_EQ(view->MainFrame(), nullptr);
  ASSERT_EQ(view->Create(), 0);
  platform::WebFrame* frame = view->MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->DataSource(), nullptr);

  frame->LoadRequestURL(NewURLFromString(first));
  EXPECT_EQ(frame->DataSource(), nullptr) << "loading is asynchronous";
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "First page"; }));

  // The next document: the old title stays until the new one commits, then no
  // title until it is parsed, and "" once a page without a title has loaded.
  frame->LoadRequestURL(NewURLFromString(untitled));
  std::vector<std::optional<std::string>> seen;
  ASSERT_TRUE(test_support::runUntil([&] {
    auto t = titleOf(*view);
    if (seen.empty() || seen.back() != t) seen.push_back(t);
    return t == std::optional<std::string>("") && !loading(*view);
  }));
  for (const auto& t : seen) EXPECT_TRUE(!t || *t == "First page" || t->empty()) << *t;
  EXPECT_NE(frame->DataSource(), nullptr);

  // A load that fails shows no error page: the view keeps its document.
  frame->LoadRequestURL(NewURLFromString(dir.uri("missing.html")));
  ASSERT_TRUE(test_support::runUntil([&] { return !loading(*view); }));
  test_support::runFor(300);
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
  const std::string go =
      dir.write("go.html",
                "<html><head><title>go</title><script>"
                "window.onload = function () { setTimeout(function () { location.href = 'next.html'; }, 10); };"
                "</script></head><body>go</body></html>");

  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  policy->navigationAnswer = [](const std::string& url) { return url.rfind("web:", 0) == 0 ? 3 : 1; };
  view->setWebPolicyDelegate(policy);
  ASSERT_EQ(view->Create(), 0);

  view->MainFrame()->LoadRequestURL(NewURLFromString(start));
  ASSERT_TRUE(test_support::runUntil([&] { return contains(policy->navigations, "web://127.0.0.1/x.html"); }));
  test_support::runFor(300);
  EXPECT_EQ(policy->navigations.front(), start);
  EXPECT_EQ(policy->navigationInfo.back().at("url"), "web://127.0.0.1/x.html");
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), start);
  EXPECT_EQ(titleOf(*view), "start");
  EXPECT_TRUE(policy->errors.empty());
  EXPECT_TRUE(contains(policy->mimeTypes, "text/html"));

  // A delegate that throws (a delegate whose window has closed) is reported
  // and the engine goes ahead.
  const int before = platform::unhandledCount();
  test_support::TraceCapture trace;
  policy->navigationAnswer = [&](const std::string& url) -> int {
    if (url == next) throw platform::NilObjectException("window closed");
    return 1;
  };
  view->MainFrame()->LoadRequestURL(NewURLFromString(go));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "next"; }));
  EXPECT_EQ(platform::unhandledCount(), before + 1);
  EXPECT_EQ(trace.count("morvane: unhandled exception: NilObjectException: window closed"), 1)
      << ::testing::PrintToString(trace.lines);
}

// A page that replaces itself a few hundred times in a row, as the menu page
// of the content server may: between two of its documents the engine reports
// the empty title for a while, which must never be read as the page's title.
class SelfReplacingPage : public WebKitViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SelfReplacingPage, NeverReadsAnyTitleButItsOwn) {
  constexpr int kLoads = 300;
  const std::string body =
      "<html><head><title>menu</title><script>"
      "var n = Number((location.search.match(/n=([0-9]+)/) || [0, 0])[1]);"
      "if (n < " +
      std::to_string(kLoads) +
      ") window.onload = function () {"
      "  setTimeout(function () { location.replace('menu.html?n=' + (n + 1)); }, 0); };"
      "</script></head><body>menu</body></html>";
  test_support::PageServer server;
  server.pages["/menu.html"] = body;
  const std::string start = GetParam() ? server.url("/menu.html") : dir.write("menu.html", body);
  const std::string last = start + "?n=" + std::to_string(kLoads);

  auto view = platform::NewWebView();
  ASSERT_EQ(view->Create(), 0);
  gui::CommitLog documents(*view);
  view->MainFrame()->LoadRequestURL(NewURLFromString(start));
  TitleLog log;
  ASSERT_TRUE(test_support::runUntil(
      [&] {
        log.poll(*view);
        return static_cast<WebKitView&>(*view).uri() == last && titleOf(*view) == "menu" && !loading(*view);
      },
      120000))
      << "at " << static_cast<WebKitView&>(*view).uri();
  EXPECT_EQ(documents.count(), kLoads + 1);
  EXPECT_EQ(log.known(), std::vector<std::string>{"'menu'"});
}

INSTANTIATE_TEST_SUITE_P(Schemes, SelfReplacingPage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Http" : "File"; });

struct TitleCase {
  const char* name;
  const char* page;
  std::vector<std::string> titles;  // what the view reads once the title is known, in order
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class LoadedTitle : public WebKitViewTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(LoadedTitle, ReadsTheDocumentsOwnTitles) {
  const TitleCase& c = GetParam();
  // The view first shows another page, whose title must not leak into the next.
  const std::string before = dir.write("before.html", "<html><head><title>before</title></head><body>0</body></html>");
  const std::string page = dir.write("page.html", c.page);
  auto view = platform::NewWebView();
  ASSERT_EQ(view->Create(), 0);
  view->MainFrame()->LoadRequestURL(NewURLFromString(before));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "before"; }));

  view->MainFrame()->LoadRequestURL(NewURLFromString(page));
  TitleLog log;
  ASSERT_TRUE(test_support::runUntil([&] {
    log.poll(*view);
    return static_cast<WebKitView&>(*view).uri() == page && log.known().size() >= c.titles.size() + 1 &&
           !loading(*view);
  }));
  test_support::runUntil(
      [&] {
        log.poll(*view);
        return false;
      },
      300);
  std::vector<std::string> want{"'before'"};
  for (const auto& t : c.titles) want.push_back("'" + t + "'");
  EXPECT_EQ(log.known(), want) << "all reads: " << ::testing::PrintToString(log.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LoadedTitle,
    ::testing::Values(
        TitleCase{"Titled", "<html><head><title>Progress...</title></head><body>1</body></html>", {"Progress..."}},
        TitleCase{"NoTitleElement", "<html><body>no title here</body></html>", {""}},
        TitleCase{"EmptyTitleElement", "<html><head><title></title></head><body>1</body></html>", {""}},
        // the first of two title elements
        TitleCase{"TwoTitles",
                  "<html><head><title>00-00-0000</title><title>no data</title></head><body>1</body></html>",
                  {"00-00-0000"}},
        TitleCase{"SetLaterByScript",
                  "<html><head><script>window.onload = function () {"
                  " setTimeout(function () { document.title = 'done'; }, 300); };</script></head><body>1</body></html>",
                  {"", "done"}},
        TitleCase{"EmptiedByScript",
                  "<html><head><title>menu</title><script>window.onload = function () {"
                  " setTimeout(function () { document.title = ''; }, 300); };</script></head><body>1</body></html>",
                  {"menu", ""}}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// Once a minute at most: the first ending reloads the page, an ending soon
// after leaves the view as it is, and the view still loads what it is asked
// for next.
TEST_F(WebKitViewTest, AViewWhoseWebProcessEndedShowsItsPageAgainOnceAMinute) {
  test_support::TraceCapture trace;
  const std::string page = dir.write("page.html", "<html><head><title>item</title></head><body>item</body></html>");
  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  view->setWebPolicyDelegate(policy);
  ASSERT_EQ(view->Create(), 0);
  view->MainFrame()->LoadRequestURL(NewURLFromString(page));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "item" && !loading(*view); }));

  const std::size_t decided = policy->navigations.size();
  gui::CommitLog documents(*view);
  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(
      test_support::runUntil([&] { return documents.count() == 1 && titleOf(*view) == "item" && !loading(*view); }));
  ASSERT_EQ(policy->navigations.size(), decided + 1);
  EXPECT_EQ(policy->navigations.back(), page);
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), page);

  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(test_support::runUntil([&] { return trace.count("left as it is") == 1; }));
  test_support::runFor(1000);
  EXPECT_EQ(policy->navigations.size(), decided + 1);
  EXPECT_EQ(documents.count(), 1);
  EXPECT_EQ(trace.count("web process was ended while showing " + page), 2);
  EXPECT_EQ(trace.count("(one reload a minute at most)"), 1);

  const std::string next = dir.write("next.html", "<html><head><title>next</title></head><body>next</body></html>");
  view->MainFrame()->LoadRequestURL(NewURLFromString(next));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "next" && !loading(*view); }));
}

TEST_F(WebKitViewTest, AWebProcessThatEndsAgainRightAfterTheReloadIsLeftAlone) {
  test_support::TraceCapture trace;
  // The page never finishes loading: it waits for a picture that never comes.
  test_support::PageServer server;
  server.held.insert("/held");
  const std::string page = dir.write(
      "page.html", "<html><head><title>item</title></head><body><img src='" + server.url("/held") + "'></body></html>");
  auto view = platform::NewWebView();
  auto policy = std::make_shared<gui::RecordingPolicy>();
  view->setWebPolicyDelegate(policy);
  ASSERT_EQ(view->Create(), 0);
  view->MainFrame()->LoadRequestURL(NewURLFromString(page));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "item"; }));

  const std::size_t decided = policy->navigations.size();
  gui::CommitLog documents(*view);
  webkit_web_view_terminate_web_process(kitView(*view));
  // The reloaded page is shown ...
  ASSERT_TRUE(test_support::runUntil([&] { return documents.count() == 1 && titleOf(*view) == "item"; }));
  EXPECT_EQ(policy->navigations.size(), decided + 1);
  // ... and its process ends again before the page has loaded: no new reload.
  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(test_support::runUntil([&] { return trace.count("left as it is") == 1; }));
  test_support::runFor(1500);
  EXPECT_EQ(policy->navigations.size(), decided + 1);
  EXPECT_EQ(documents.count(), 1);
  EXPECT_EQ(trace.count("web process was ended"), 2);

  // The view still loads what it is asked for next.
  const std::string next = dir.write("next.html", "<html><head><title>next</title></head><body>next</body></html>");
  view->MainFrame()->LoadRequestURL(NewURLFromString(next));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "next" && !loading(*view); }));
}

// ---- local files ----------------------------------------------------------------

// A view kept to one folder: a page of that folder reaches no local file
// outside it, however it asks, while the folder's own files still load. The
// pages report what they reached in their title.
struct LocalFiles {
  std::filesystem::path root;
  std::string folder;  // the view's folder, with characters that rule patterns treat specially
  LocalFiles() {
    gui::TempDir made;  // a fresh name; the folder itself is made again below
    root = made.path() + "-files";
    folder = (root / "data.1+(x)$").string();
    for (const char* sub : {"", "/sub"}) std::filesystem::create_directories(folder + sub);
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(folder + "-evil");
    // The same files inside the folder, outside it, and in a folder whose name
    // begins with the folder's name.
    for (const std::string& dir : {folder, (root / "home").string(), folder + "-evil"}) {
      write(dir + "/secret.js", "var SECRET = 'read " + dir + "';");
      write(dir + "/secret.txt", "secret");
      write(dir + "/pic.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>");
      write(dir + "/frame.html", "<html><body><script>parent.postMessage('read', '*');</script></body></html>");
    }
  }
  ~LocalFiles() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  LocalFiles(const LocalFiles&) = delete;
  LocalFiles& operator=(const LocalFiles&) = delete;

  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string uri(const std::string& path) {
    const platform::glib::GPtr<gchar> u(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return u ? u.get() : "";
  }
  std::string home() const { return uri((root / "home").string()); }
};

struct FileCase {
  const char* name;
  // The page's body; "HOME" stands for the outside folder's address, "EVIL" for
  // the look-alike folder's, "HERE" for the view's own folder's.
  const char* body;
  const char* title;  // what the page's title reads in the end
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ConfinedView : public WebKitViewTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ConfinedView, APageOfTheFolderReachesNoFileOutsideIt) {
  LocalFiles files;
  std::string body = GetParam().body;
  for (const auto& [word, address] : {std::pair<std::string, std::string>{"HOME", files.home()},
                                      {"EVIL", LocalFiles::uri(files.folder + "-evil")},
                                      {"HERE", LocalFiles::uri(files.folder)}}) {
    for (std::size_t at; (at = body.find(word)) != std::string::npos;) body.replace(at, word.size(), address);
  }
  // The verdict comes 1.5 seconds after the page began, unless it was read
  // before; a frame that loads reports itself.
  const std::string page = LocalFiles::uri(files.folder + "/sub/page.html");
  LocalFiles::write(files.folder + "/sub/page.html",
                    "<html><head><title>start</title><script>"
                    "addEventListener('message', function () { document.title = 'read'; });"
                    "function verdict(t) { if (document.title == 'start') document.title = t; }"
                    "setTimeout(function () { verdict('safe'); }, 1500);"
                    "</script></head><body>" +
                        body + "</body></html>");

  auto view = platform::NewWebView();
  view->setLocalFolder(files.folder);
  ASSERT_EQ(view->Create(), 0);
  gui::CommitLog shown(*view);
  view->MainFrame()->LoadRequestURL(NewURLFromString(page));
  ASSERT_TRUE(test_support::runUntil([&] {
    const auto t = titleOf(*view);
    return t && *t != "start" && !loading(*view);
  })) << "shown: "
      << ::testing::PrintToString(shown.pages);
  test_support::runFor(500);
  EXPECT_EQ(titleOf(*view), GetParam().title);
  EXPECT_EQ(shown.pages, std::vector<std::string>{page});
}

INSTANTIATE_TEST_SUITE_P(
    Reach, ConfinedView,
    ::testing::Values(
        FileCase{"Script", "<script src='HOME/secret.js'></script><script>if (self.SECRET) verdict(SECRET);</script>",
                 "safe"},
        FileCase{"ScriptUpAndOut",
                 "<script src='../../home/secret.js'></script><script src='HERE/%2e%2e/home/secret.js'></script>"
                 "<script>if (self.SECRET) verdict(SECRET);</script>",
                 "safe"},
        FileCase{"ScriptOfALookAlikeFolder",
                 "<script src='EVIL/secret.js'></script><script>if (self.SECRET) verdict(SECRET);</script>", "safe"},
        FileCase{"Picture", "<img src='HOME/pic.svg' onload=\"verdict('read')\">", "safe"},
        FileCase{"Frame", "<iframe src='HOME/frame.html'></iframe>", "safe"},
        FileCase{"TopByScript", "<script>location.href = 'HOME/secret.txt';</script>", "safe"},
        FileCase{"TopByRefresh", "<meta http-equiv='refresh' content='0;URL=HOME/'>", "safe"},
        FileCase{"TopByForm", "<form action='HOME/secret.txt'></form><script>document.forms[0].submit();</script>",
                 "safe"},
        // The folder's own files load as before.
        FileCase{
            "OwnScriptAndPicture",
            "<script src='../secret.js'></script><img src='../pic.svg' onload=\"if (self.SECRET) verdict('own')\">",
            "own"},
        FileCase{"OwnFrame", "<iframe src='HERE/frame.html'></iframe>", "read"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The program's own loads are kept to the folder too, also the one that
// follows the end of the web process; a load asked for while the view's rules
// are still being made waits for them.
TEST_F(WebKitViewTest, AViewKeptToAFolderLoadsNoOtherFileItself) {
  LocalFiles files;
  const std::string page = LocalFiles::uri(files.folder + "/page.html");
  LocalFiles::write(files.folder + "/page.html", "<html><head><title>page</title></head><body>1</body></html>");
  const std::string outside = files.home() + "/secret.txt";

  auto view = platform::NewWebView();
  view->setLocalFolder(files.folder);
  ASSERT_EQ(view->Create(), 0);
  gui::CommitLog shown(*view);
  view->MainFrame()->LoadRequestURL(NewURLFromString(outside));
  view->MainFrame()->LoadRequestURL(NewURLFromString(page));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "page" && !loading(*view); }));

  view->MainFrame()->LoadRequestURL(NewURLFromString(outside));
  ASSERT_TRUE(test_support::runUntil([&] { return !loading(*view); }));
  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(
      test_support::runUntil([&] { return shown.count() == 2 && titleOf(*view) == "page" && !loading(*view); }));
  view->MainFrame()->LoadRequestURL(NewURLFromString(files.home() + "/"));
  ASSERT_TRUE(test_support::runUntil([&] { return !loading(*view); }));
  test_support::runFor(300);
  EXPECT_EQ(shown.pages, (std::vector<std::string>{page, page}));
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), page);
}

}  // namespace
