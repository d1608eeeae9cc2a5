// What a page of the content server may not make the engine do: save files
// (by a download link, a script or a blob) or hold the program in a dialog of
// the engine's own (print, file and colour choosers). Real pages in the real
// engine, served on the loopback, with a private home and download folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/recording_delegates.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "tests/support/trace_capture.h"

namespace {

namespace fs = std::filesystem;

// Every download the engine's context begins, and how it ends.
struct DownloadLog {
  // One record per download; the three flags and the destination are filled in later by the
  // download's own signals, not when the entry is made.
  struct Entry {
    std::string uri;
    bool failed = false, cancelled = false, finished = false;
    std::string destination;  // set when the engine created a file
  };
  // Each Entry sits behind a unique_ptr so that its address stays put when the vector grows,
  // because the signal handlers connected in onStarted keep a raw pointer to it.
  std::vector<std::unique_ptr<Entry>> entries;

  // Connected to the engine context's download-started signal. It reads the requested URI, or
  // leaves it empty when the download has no request. It wires the new entry to the download's
  // signals before storing it, so no later signal is missed.
  static void onStarted(WebKitWebContext*, WebKitDownload* d, gpointer data) {
    auto* log = static_cast<DownloadLog*>(data);
    auto e = std::make_unique<Entry>();
    WebKitURIRequest* r = webkit_download_get_request(d);
    e->uri = r != nullptr ? webkit_uri_request_get_uri(r) : "";
    // failed is set for every error, but cancelled only for the cancelled-by-user code. A download
    // that breaks for another reason therefore fails the test's check that each new entry is both
    // failed and cancelled.
    g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer p) {
                       auto* entry = static_cast<Entry*>(p);
                       entry->failed = true;
                       entry->cancelled =
                           g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                     }),
                     e.get());
    // allEnded waits on this flag alone, so a download that was cancelled must also reach finished
    // for the test's wait to end.
    g_signal_connect(d, "finished",
                     G_CALLBACK(+[](WebKitDownload*, gpointer p) { static_cast<Entry*>(p)->finished = true; }),
                     e.get());
    // A null destination is stored as "?" rather than left empty, so that any file the engine
    // created still fails the check that the destination is empty.
    g_signal_connect(d, "created-destination", G_CALLBACK(+[](WebKitDownload*, gchar* dest, gpointer p) {
                       static_cast<Entry*>(p)->destination = dest != nullptr ? dest : "?";
                     }),
                     e.get());
    log->entries.push_back(std::move(e));
  }
  // This is true on an empty log, so a case that starts no download gets past its wait at once.
  bool allEnded() const {
    return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e->finished; });
  }
};

// Closes any window other than the test's own, and counts them: a dialog
// that opens would otherwise run its own loop and hold the test.
struct DialogWatch {
  // The test's own window, which tick never closes.
  GtkWidget* own = nullptr;
  // Type names of every window that tick closed, in the order it found them; the tests expect
  // none.
  std::vector<std::string> seen;
  // The GLib timeout id, kept so the destructor can remove it and tick never runs on a watch that
  // is gone.
  guint source = 0;

  // The timeout fires every 50 ms, and only while the test spins the main loop through runUntil or
  // runFor.
  explicit DialogWatch(GtkWidget* ownWindow) : own(ownWindow) { source = g_timeout_add(50, &DialogWatch::tick, this); }
  ~DialogWatch() { g_source_remove(source); }
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

  // Walks all toplevel windows on each tick. It skips the test's window, hidden windows (one
  // already closed is not counted twice) and popups, and records each window it finds. Dialogs are
  // answered with cancel and other windows are hidden. Returning G_SOURCE_CONTINUE keeps the poll
  // going until the watch is destroyed.
  static gboolean tick(gpointer data) {
    auto* self = static_cast<DialogWatch*>(data);
    platform::glib::GPtr<GList> tops(gtk_window_list_toplevels());
    for (GList* l = tops.get(); l != nullptr; l = l->next) {
      auto* w = GTK_WIDGET(l->data);
      if (w == self->own || !gtk_widget_get_visible(w) ||
          gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_TOPLEVEL) {
        continue;  // tooltips and menus are popups, not dialogs
      }
      self->seen.emplace_back(G_OBJECT_TYPE_NAME(w));
      if (GTK_IS_DIALOG(w)) {
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
      } else {
        gtk_widget_hide(w);
      }
    }
    return G_SOURCE_CONTINUE;
  }
};

// A real web view in a shown GTK window, with a policy delegate that records navigations, a
// loopback page server and a capture of the trace lines.
class PageRefusals : public ::testing::Test {
 protected:
  std::string root;  // private home, configuration and download folder
  std::string home, downloads;
  test_support::TraceCapture trace;
  std::unique_ptr<test_support::PageServer> server;
  platform::WebViewPtr view;
  std::shared_ptr<gui::RecordingPolicy> policy;
  GtkWidget* window = nullptr;

  void SetUp() override {
    platform::glib::GPtr<gchar> dir(g_dir_make_tmp("morvane-refusals-XXXXXX", nullptr));
    ASSERT_NE(dir.get(), nullptr);
    root = dir.get();
    home = root + "/home";
    downloads = home + "/Downloads";
    fs::create_directories(downloads);
    fs::create_directories(root + "/config");
    // This file names the download folder in XDG form. With XDG_CONFIG_HOME pointing at
    // root/config, the toolkit's download folder resolves inside the private home, never the real
    // one.
    std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    // Before the toolkit starts, so that its idea of home is this one.
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
    g_setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), TRUE);
    gui::gtk();
    server = std::make_unique<test_support::PageServer>();

    // The recording policy is attached before Create. The download test reads its navigations to
    // learn that a page really asked for its file.
    view = platform::NewWebView();
    policy = std::make_shared<gui::RecordingPolicy>();
    view->setWebPolicyDelegate(policy);
    ASSERT_EQ(view->Create(), 0);
    // The window is placed at 0,0 at 400 by 300. The click tests add offsets of 100 to 160 to its
    // origin, and those points stay inside the view.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), static_cast<platform::WebKitView&>(*view).widget());
    gtk_widget_show_all(window);
  }

  // The view's widget is taken out of the window before the window is destroyed, and the view
  // itself is released only after that.
  void TearDown() override {
    if (window != nullptr) {
      gtk_container_remove(GTK_CONTAINER(window), static_cast<platform::WebKitView&>(*view).widget());
      gtk_widget_destroy(window);
    }
    view.reset();
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void load(const std::string& path) {
    view->MainFrame()->LoadRequestURL(platform::NewURLFromString(server->url(path)));
  }
  // Empty when the frame has no data source yet or the page has no title.
  std::string title() {
    auto ds = view->MainFrame()->DataSource();
    auto t = ds ? ds->PageTitle() : std::nullopt;
    return t.value_or("");
  }
  // Files anywhere below the private home (the engine's own caches aside).
  std::vector<std::string> savedFiles() const {
    // The walk has no error code, so a home it cannot read throws and fails the test instead of
    // reporting no files.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
      const std::string p = e.path().string();
      if (e.is_regular_file() && p.find("/.cache/") == std::string::npos && p.find("/.local/") == std::string::npos)
        out.push_back(p);
    }
    return out;
  }
};

// fetched is matched as a substring of each recorded navigation. For the blob case, "blob:"
// matches any blob address.
struct DownloadCase {
  const char* name;
  const char* page;
  const char* fetched;  // the navigation that asks for the file
  // When false, the test does not wait for a new log entry. Any download that does start is still
  // checked below.
  bool startsDownload;  // the engine turns it into a download of its own
};

// Each case compares only the log entries added since its start. With one download from /link,
// before is 0 and the size becomes 1, so exactly one "Download cancelled: " trace line is
// expected.
TEST_F(PageRefusals, NoDownloadIsEverSaved) {
  DownloadLog log;
  auto& engine = static_cast<platform::WebKitEngine&>(platform::webEngine());
  const gulong id = g_signal_connect(engine.context(), "download-started", G_CALLBACK(&DownloadLog::onStarted), &log);

  // The same shell text is served in two ways: as a plain binary body, and as an attachment with a
  // file name.
  server->pages["/evil.bin"] = {"#!/bin/sh\necho owned\n", "application/octet-stream"};
  server->pages["/attachment"] = {"#!/bin/sh\necho owned\n",
                                  "application/octet-stream",
                                  200,
                                  {{"Content-Disposition", "attachment; filename=\"evil.sh\""}}};
  // The page clicks its own download link as soon as it loads, and asks for the name .bashrc.
  server->pages["/link"] = {
      "<html><head><title>link</title></head><body>"
      "<a id='a' href='/evil.bin' download='.bashrc'>x</a>"
      "<script>document.getElementById('a').click();</script></body></html>"};
  // The page navigates itself to the attachment after 10 ms.
  server->pages["/script"] = {
      "<html><head><title>script</title></head><body><script>"
      "setTimeout(function () { location.href = '/attachment'; }, 10);"
      "</script></body></html>"};
  // The page builds the file in memory and saves it through a blob address.
  server->pages["/blob"] = {
      "<html><head><title>blob</title></head><body><script>"
      "var b = new Blob(['#!/bin/sh\\necho owned\\n'], {type: 'application/octet-stream'});"
      "var a = document.createElement('a'); a.href = URL.createObjectURL(b);"
      "a.download = 'evil.blob'; document.body.appendChild(a); a.click();"
      "</script></body></html>"};

  const DownloadCase cases[] = {
      {"a download link clicked by the page", "/link", "/evil.bin", true},
      {"a script going to an attachment", "/script", "/attachment", false},
      {"a blob saved by the page", "/blob", "blob:", true},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace is cleared for each case so the count of cancel lines belongs to this case only.
    const std::size_t before = log.entries.size();
    trace.lines.clear();
    load(c.page);
    auto asked = [&] {
      return std::any_of(policy->navigations.begin(), policy->navigations.end(),
                         [&](const std::string& n) { return n.find(c.fetched) != std::string::npos; });
    };
    ASSERT_TRUE(test_support::runUntil(asked)) << "the page never asked for its file";
    if (c.startsDownload) {
      ASSERT_TRUE(test_support::runUntil([&] { return log.entries.size() > before; }));
    }
    ASSERT_TRUE(test_support::runUntil([&] { return log.allEnded(); })) << "a download is left running";
    // The extra half second lets late signals and trace lines arrive before the checks.
    test_support::runFor(500);

    EXPECT_TRUE(log.allEnded());
    std::size_t cancelledLines = 0;
    // rfind(prefix, 0) == 0 tests for a prefix, and the bool adds 0 or 1 to the count.
    for (const auto& l : trace.lines) cancelledLines += l.rfind("Download cancelled: ", 0) == 0;
    EXPECT_EQ(cancelledLines, log.entries.size() - before);
    for (std::size_t i = before; i < log.entries.size(); ++i) {
      const auto& e = *log.entries[i];
      EXPECT_TRUE(e.failed && e.cancelled) << e.uri;
      EXPECT_EQ(e.destination, "") << e.uri;
    }
    EXPECT_EQ(savedFiles(), std::vector<std::string>{});
  }
  // Disconnected before log, which is a local, goes out of scope.
  g_signal_handler_disconnect(engine.context(), id);
}

TEST_F(PageRefusals, PrintingInALoopOpensNoDialogAndHoldsNothing) {
  DialogWatch dialogs(window);
  // The title changes only after the twenty print calls have returned. Reaching "printed" within
  // 20 s therefore shows that no call held the page or the loop.
  server->pages["/print"] = {
      "<html><head><title>start</title></head><body><script>"
      "setTimeout(function () {"
      "  for (var i = 0; i < 20; i++) window.print();"
      "  document.title = 'printed';"
      "}, 10);</script></body></html>"};
  load("/print");
  ASSERT_TRUE(test_support::runUntil([&] { return title() == "printed"; }, 20000));
  EXPECT_EQ(dialogs.seen, std::vector<std::string>{});
  EXPECT_TRUE(trace.hasLineStartingWith("Print refused"));
}

// The choosers open only on a real click in the page.
TEST_F(PageRefusals, FileAndColourChoosersAreRefused) {
  struct Case {
    const char* input;
    const char* line;
    // A different point for each case, so the --sync move really changes the pointer's position
    // before the click.
    int at;  // where to click; a new place each time, so the pointer moves
  };
  // Each case gets its own DialogWatch and a page whose input covers the whole view, so the click
  // always lands on it.
  for (const Case& c : {Case{"color", "Colour chooser refused", 150}, Case{"file", "File chooser refused", 100}}) {
    SCOPED_TRACE(c.input);
    DialogWatch dialogs(window);
    trace.lines.clear();
    const std::string path = std::string("/") + c.input;
    server->pages[path] = {std::string("<html><head><title>") + c.input + "</title></head><body>" + "<input type='" +
                           c.input +
                           "' style='position:fixed;left:0;top:0;width:100%;height:100%'>"
                           "</body></html>"};
    load(path);
    ASSERT_TRUE(test_support::runUntil([&] {
      return title() == c.input &&
             !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(static_cast<platform::WebKitView&>(*view).widget()));
    }));
    // A short settle time after the load before the real click.
    test_support::runFor(300);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    ASSERT_TRUE(gui::xdotool({"mousemove", "--sync", std::to_string(x + c.at), std::to_string(y + c.at)}));
    ASSERT_TRUE(gui::xdotool({"click", "1"}));
    // The wait also ends when a dialog is seen, so an opened chooser fails the checks below
    // instead of timing the test out.
    ASSERT_TRUE(test_support::runUntil([&] { return trace.hasLineStartingWith(c.line) || !dialogs.seen.empty(); }));
    test_support::runFor(300);
    EXPECT_EQ(dialogs.seen, std::vector<std::string>{});
    EXPECT_TRUE(trace.hasLineStartingWith(c.line));
  }
}

// After a real click in the focused view, which the engine requires for
// both, a page asks for full screen for one of its elements or for the
// pointer: it gets neither. The views offer pages no full screen at all.
TEST_F(PageRefusals, FullScreenAndPointerLockAreRefused) {
  struct Case {
    const char* name;
    const char* request;  // the page's request, in its click handler
    // Null for full screen, where no trace line is checked.
    const char* line;     // the trace line of the refusal, if the engine asks
    int at;
  };
  for (const Case& c : {Case{"fullscreen", "d.requestFullscreen();", nullptr, 110},
                        Case{"pointerlock", "d.requestPointerLock();", "Pointer lock refused", 160}}) {
    SCOPED_TRACE(c.name);
    trace.lines.clear();
    const std::string path = std::string("/") + c.name;
    // The page records every full-screen and pointer-lock event and any thrown refusal. A second
    // after the click it writes the outcome into its title.
    server->pages[path] = {std::string("<html><head><title>") + c.name +
                           "</title></head><body>"
                           "<div id='d' style='position:fixed;left:0;top:0;width:100%;height:100%'></div><script>"
                           "var d = document.getElementById('d'), events = [];"
                           "['fullscreenchange', 'fullscreenerror', 'pointerlockchange', 'pointerlockerror']"
                           ".forEach(function (e) { document.addEventListener(e, function () { events.push(e); }); });"
                           "d.addEventListener('click', function () {"
                           "  try { " +
                           c.request +
                           " } catch (e) { events.push('refused'); }"
                           "  setTimeout(function () {"
                           "    document.title = 'clicked full=' + !!document.fullscreenElement +"
                           "        ' pointer=' + !!document.pointerLockElement + ' ' + events.join(',');"
                           "  }, 1000);"
                           "});</script></body></html>"};
    load(path);
    GtkWidget* web = static_cast<platform::WebKitView&>(*view).widget();
    ASSERT_TRUE(
        test_support::runUntil([&] { return title() == c.name && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web)); }));
    // Presenting the window and focusing the view gives the click the focused view that the engine
    // requires for these requests.
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(web);
    test_support::runFor(300);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    ASSERT_TRUE(gui::xdotool({"mousemove", "--sync", std::to_string(x + c.at), std::to_string(y + c.at)}));
    ASSERT_TRUE(gui::xdotool({"click", "1"}));
    ASSERT_TRUE(test_support::runUntil([&] { return title().rfind("clicked", 0) == 0; })) << title();
    // Both must be false, and the event list that follows may hold only error events. For example,
    // "fullscreenerror" passes, while any "fullscreenchange" or "pointerlockchange" trips the
    // check that "change" is absent.
    EXPECT_EQ(title().rfind("clicked full=false pointer=false ", 0), 0u) << title();
    EXPECT_EQ(title().find("change"), std::string::npos) << title();
    if (c.line != nullptr) {
      EXPECT_TRUE(trace.hasLineStartingWith(c.line));
    }
  }
}

// A page that asks to be kept (once the user has clicked in it, as the
// engine requires) does not keep the program from showing its next page.
TEST_F(PageRefusals, APageCannotKeepTheProgramFromLeavingIt) {
  // The handler asks to stay in every way a page can. The full-view div makes the click below land
  // in the page, which the engine requires before it honours such a request.
  server->pages["/stay"] = {
      "<html><head><title>stay</title><script>"
      "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; });"
      "</script></head><body><div style='position:fixed;left:0;top:0;width:100%;height:100%'></div></body></html>"};
  server->pages["/next"] = {"<html><head><title>next</title></head><body>next</body></html>"};
  load("/stay");
  ASSERT_TRUE(test_support::runUntil([&] {
    return title() == "stay" &&
           !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(static_cast<platform::WebKitView&>(*view).widget()));
  }));
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
  ASSERT_TRUE(gui::xdotool({"mousemove", "--sync", std::to_string(x + 120), std::to_string(y + 120)}));
  ASSERT_TRUE(gui::xdotool({"click", "1"}));
  test_support::runFor(300);
  load("/next");
  // The title must change to "next" within 10 s, which shows that the page's request did not hold
  // the navigation.
  ASSERT_TRUE(test_support::runUntil([&] { return title() == "next"; }, 10000)) << "the view still shows " << title();
  EXPECT_TRUE(trace.hasLineStartingWith("Leave question refused"));
}

}  // namespace
