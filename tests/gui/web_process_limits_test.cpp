// The bounds on web processes in the real engine: the memory bound that ends a
// page taking ever more memory, the one reload a minute after a web process
// ended, and what a page keeps through that reload.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "tests/support/trace_capture.h"

namespace {

using platform::NewURLFromString;
using platform::WebKitView;

WebKitWebView* kitView(platform::WebView& view) { return WEBKIT_WEB_VIEW(static_cast<WebKitView&>(view).widget()); }

std::string titleOf(platform::WebView& view) {
  const char* t = webkit_web_view_get_title(kitView(view));
  return t != nullptr ? t : "";
}

// The engine's web processes among this test process's descendants.
std::vector<int> webProcesses() {
  std::map<int, int> parents;
  std::map<int, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    const int pid = std::stoi(name);
    parents[pid] = parent;
    names[pid] = line.substr(open + 1, close - open - 1);
  }
  std::vector<int> found;
  for (const auto& [pid, parent] : parents) {
    if (names[pid] != "WebKitWebProces") continue;
    for (int up = parent; up > 1; up = parents.count(up) != 0 ? parents[up] : 0) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// A field of a process's status, in KiB ("VmHWM", "RssAnon"); 0 once it has
// gone.
std::uint64_t statusKiB(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == field + ":") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// A page that takes rateMiB more memory every second, for good, from delayMs
// after its load on: every 20 ms it catches up with the time gone by. (A page
// that grows from the first moment of a fresh web process can outrun the
// engine's first measurement on a loaded machine; the watchdog covers that.)
std::string growingPage(int rateMiB, int delayMs) {
  return "<html><head><title>growing</title><script>var kept = [], taken = 0, start = 0;"
         "window.onload = function () { setTimeout(function () { start = Date.now(); setInterval(function () {"
         " var due = (Date.now() - start) * " +
         std::to_string(rateMiB) +
         " * 1048.576 - taken; if (due < 65536) return;"
         " var a = new Uint8Array(due); for (var i = 0; i < a.length; i += 4096) a[i] = 1;"
         " kept.push(a); taken += due; }, 20); }, " +
         std::to_string(delayMs) +
         "); };"
         "</script></head><body>growing</body></html>";
}

// A view shown in a window of its own, so that the engine runs its page at
// full speed (the timers of a page that is not shown are slowed down).
struct ShownView {
  explicit ShownView(platform::WebView& view)
      : widget(static_cast<WebKitView&>(view).widget()), window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), widget);
    gtk_widget_show_all(window);
  }
  ~ShownView() {
    gtk_container_remove(GTK_CONTAINER(window), widget);
    gtk_widget_destroy(window);
  }
  ShownView(const ShownView&) = delete;
  ShownView& operator=(const ShownView&) = delete;
  GtkWidget* widget;
  GtkWidget* window;
};

struct WebProcessTest : ::testing::Test {
  void SetUp() override { gui::gtk(); }
  test_support::PageServer server;
};

// What a page wrote before its web process ended, as the reloaded page reads
// it: its title lists the places that still hold "kept".
constexpr const char* kSessionPage = R"(<html><head><title>probe</title><script>
window.onload = function () {
  var kept = [];
  if (window.name === 'kept') kept.push('window.name');
  try { if (sessionStorage.getItem('mark') === 'kept') kept.push('sessionStorage'); } catch (e) {}
  try { if (localStorage.getItem('mark') === 'kept') kept.push('localStorage'); } catch (e) {}
  if (history.state === 'kept') kept.push('history.state');
  if (location.hash === '#kept') kept.push('fragment');
  if (document.cookie.indexOf('mark=kept') >= 0) kept.push('cookie');
  window.name = 'kept';
  try { sessionStorage.setItem('mark', 'kept'); } catch (e) {}
  try { localStorage.setItem('mark', 'kept'); } catch (e) {}
  document.cookie = 'mark=kept';
  history.replaceState('kept', '', '#kept');
  // The cookie and the storage reach the network process on the connection
  // that this request takes after them: once it is answered, they are there.
  fetch('/done').then(function () { document.title = 'kept:' + kept.join(','); });
};
</script></head><body>probe</body></html>)";

// Measured: the reload of the page's history entry keeps its session storage,
// its state object and its address with the fragment (and, in the program's
// context, its local storage and cookies); window.name is lost.
TEST_F(WebProcessTest, WhatAPageKeepsThroughTheReloadAfterItsProcessEnded) {
  server.pages["/probe.html"].body = std::make_shared<const std::string>(kSessionPage);
  server.pages["/done"].body = std::make_shared<const std::string>("done");
  auto view = platform::NewWebView();
  ASSERT_EQ(view->Create(), 0);
  view->MainFrame()->LoadRequestURL(NewURLFromString(server.url("/probe.html")));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == "kept:"; }));
  test_support::TraceCapture trace;
  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view).size() > 5; })) << titleOf(*view);
  EXPECT_EQ(titleOf(*view), "kept:sessionStorage,localStorage,history.state,fragment,cookie");
  EXPECT_EQ(static_cast<WebKitView&>(*view).uri(), server.url("/probe.html#kept"));
  EXPECT_EQ(server.count("/probe.html"), 2);
}

// The sample site's menu page opens the front item by itself once a run. After
// the reload that follows the end of its web process it does not do so again:
// the item the reader chose stays chosen.
TEST_F(WebProcessTest, TheSampleMenuDoesNotChooseTheFrontItemAgainAfterItsProcessEnded) {
  std::ifstream file(std::string(MORVANE_SOURCE_DIR) + "/demo/site/vostrim1/actu/data_morvane/menu_morvane/index.html");
  std::stringstream menu;
  menu << file.rdbuf();
  ASSERT_FALSE(menu.str().empty());
  server.pages["/vostrim1/actu/data_morvane/menu_morvane/"].body = std::make_shared<const std::string>(menu.str());
  const auto address = [&](const std::string& key) {
    return "web://" + server.hostPort() + "/vostrim1/actu/data_morvane/" + key + "/load.html";
  };
  auto view = platform::NewWebView();
  ASSERT_EQ(view->Create(), 0);
  view->MainFrame()->LoadRequestURL(NewURLFromString(server.url("/vostrim1/actu/data_morvane/menu_morvane/")));
  // Its once-a-run step, then the reader's choice.
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == address("harbour"); }));
  webkit_web_view_evaluate_javascript(kitView(*view), "choose('spring_1')", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  ASSERT_TRUE(test_support::runUntil([&] { return titleOf(*view) == address("spring_1"); }));

  test_support::TraceCapture trace;
  gui::CommitLog shown(*view);
  webkit_web_view_terminate_web_process(kitView(*view));
  ASSERT_TRUE(test_support::runUntil([&] { return shown.count() == 1 && titleOf(*view) == "menu"; }));
  // The front item came a second after the load; well past that, still none.
  test_support::runFor(2500);
  EXPECT_EQ(titleOf(*view), "menu");
}

// Standard error goes to a file while this lives: the processes the engine
// starts meanwhile write there too (the web process tells why it ends).
class StderrToFile {
 public:
  explicit StderrToFile(std::string path) : path_(std::move(path)), saved_(dup(2)) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrToFile() {
    dup2(saved_, 2);
    close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string path_;
  int saved_;
};

// One of the two guards acts alone: the other's bound is far above.
struct MemoryCase {
  bool watchdog;  // the watchdog in this process, else the engine's own measurement
  std::uint64_t limitMiB;
  int rateMiB;  // per second
  int delayMs;  // from the load to the growth
};

std::string caseName(const MemoryCase& c) {
  return std::string(c.watchdog ? "Watchdog" : "Engine") + "Bound" + std::to_string(c.limitMiB) + "MiBAt" +
         std::to_string(c.rateMiB) + "MiBPerSecondAfter" + std::to_string(c.delayMs) + "ms";
}
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << caseName(c); }

struct MemoryBound : WebProcessTest, ::testing::WithParamInterface<MemoryCase> {};

// A page that grows without end has its web process ended near the bound;
// the view reloads it once, and when it is ended again, leaves it as it is.
TEST_P(MemoryBound, EndsAGrowingPageNearTheBoundAndReloadsItOnce) {
  const MemoryCase c = GetParam();
  server.pages["/grow.html"].body = std::make_shared<const std::string>(growingPage(c.rateMiB, c.delayMs));
  test_support::TraceCapture trace;
  gui::TempDir dir;
  const StderrToFile engineOutput(dir.path() + "/stderr");
  const std::uint64_t far = c.limitMiB * 4;
  platform::WebKitEngine engine({c.watchdog ? far : c.limitMiB, c.watchdog ? c.limitMiB : far, 1.0});
  const std::vector<int> before = webProcesses();
  auto view = engine.newView();
  ASSERT_EQ(view->Create(), 0);
  const ShownView window(*view);
  gui::CommitLog shown(*view);
  view->MainFrame()->LoadRequestURL(NewURLFromString(server.url("/grow.html")));

  // The peak of the memory a page's process takes for itself (its private
  // resident memory: the page's own data, which the engine's bound counts),
  // and of all it has resident (with the engine's libraries, shared).
  std::uint64_t privateKiB = 0, residentKiB = 0;
  std::set<int> seen;
  const auto sample = [&] {
    for (int pid : webProcesses()) {
      if (std::find(before.begin(), before.end(), pid) != before.end()) continue;
      seen.insert(pid);
      privateKiB = std::max(privateKiB, statusKiB(pid, "RssAnon"));
      residentKiB = std::max(residentKiB, statusKiB(pid, "VmHWM"));
    }
    // Far past the bound the test stops waiting: it has failed.
    return trace.count("WebView: the web process ") == 2 || privateKiB > c.limitMiB * 1024 * 2;
  };
  ASSERT_TRUE(test_support::runUntil(sample, 30000)) << trace.count("WebView: the web process ");
  test_support::runFor(1000);
  sample();
  EXPECT_EQ(trace.count("left as it is"), 1);
  EXPECT_EQ(shown.count(), 2) << "one reload";
  RecordProperty("peak_private_mib", std::to_string(privateKiB >> 10));
  RecordProperty("peak_resident_mib", std::to_string(residentKiB >> 10));
  EXPECT_EQ(seen.size(), 2u);
  const std::string bound = std::to_string(c.limitMiB);
  if (c.watchdog) {
    EXPECT_EQ(trace.count("past its bound of " + bound + " MiB"), 2);
    EXPECT_EQ(trace.count("WebView: the web process crashed"), 2);
  } else {
    EXPECT_EQ(trace.count("exceeded its memory limit"), 2);
    EXPECT_NE(engineOutput.text().find("below the kill thresold (" + bound + " MB)"), std::string::npos)
        << engineOutput.text();
  }
  EXPECT_LE(privateKiB, c.limitMiB * 1024 * 5 / 4) << "within a quarter above the bound";
}

// The engine's own check (here once a second), once the page's process runs,
// for a page that grows slowly; the watchdog for a fast one, also from the
// moment its fresh process starts.
INSTANTIATE_TEST_SUITE_P(Growth, MemoryBound,
                         ::testing::Values(MemoryCase{false, 256, 32, 1000}, MemoryCase{true, 256, 128, 0}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return caseName(info.param); });

}  // namespace
