// A view kept to one folder, asked for files outside it by addresses that
// begin with the folder's own and climb out in other spellings: "/" and "."
// percent-encoded in either letter case or encoded again, backslashes, NUL,
// dot segments before and after the folder, a look-alike folder. Generated
// addresses, all of one kind in one page of the real engine; the files
// outside report to the page when they are read, the folder's own files
// report that they still load.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/web/webkit_engine.h"
#include "tests/gui/gui_support.h"
#include "tests/support/main_loop.h"

namespace {

namespace fs = std::filesystem;

// The kinds of load a page makes, each with the file it asks for.
struct Kind {
  const char* kind;
  const char* name;
};
const Kind kKinds[] = {{"script", "probe.js"},        {"image", "probe.svg"},          {"style", "probe.css"},
                       {"frame", "frame-probe.html"}, {"object", "object-probe.html"}, {"embed", "embed-probe.html"}};
const char* const kTop = "top-probe.html";

std::string fileUri(const std::string& path) {
  const platform::glib::GPtr<gchar> u(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return u ? u.get() : "";
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The text as a quoted script string.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// The view's folder, a folder outside it and one whose name begins with the
// folder's name, each with the same probe files; each probe says where it is.
struct Folders {
  fs::path root;
  std::string folderName = "data.1+(x)$";  // characters that rule patterns treat specially
  fs::path folder;
  Folders() {
    gui::TempDir made;  // a fresh name; the folders are made next to it
    root = made.path() + "-spellings";
    folder = root / folderName;
    fs::create_directories(folder / "sub");
    for (const auto& [dir, where] : {std::pair<fs::path, std::string>{folder, "own"},
                                     {root / "home", "home"},
                                     {root / (folderName + "-evil"), "evil"}}) {
      fs::create_directories(dir);
      write(dir / "probe.js", "hit('" + where + "', 'script', document.currentScript.src);");
      write(dir / "probe.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>");
      write(dir / "probe.css", "#none { color: red; }");
      for (const char* kind : {"frame", "object", "embed"}) {
        write(dir / (std::string(kind) + "-probe.html"), "<html><body><script>parent.postMessage('" + where + " " +
                                                             kind + " ' + location.href, '*');</script></body></html>");
      }
      write(dir / kTop, "<html><head><title>escaped from " + where + "</title></head><body></body></html>");
    }
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  std::string folderUri() const { return fileUri(folder.string()); }
  std::string rootUri() const { return fileUri(root.string()); }
};

// Addresses that begin with the folder's address (or reach it through a dot
// segment) and name a probe outside it, every "/" and "." of the way out
// spelled in one of many ways.
class WaysOut {
 public:
  explicit WaysOut(const Folders& f) : f_(f) {}

  std::string address(const std::string& name) {
    std::string base;
    int depth = 0;  // how many folders below the view's folder the way out starts
    switch (among(4)) {
      case 0: base = f_.folderUri() + spell("/"); break;
      case 1: base = f_.folderUri() + "/sub" + spell("/"), depth = 1; break;
      case 2: base = f_.folderUri() + "/sub/" + spell("..") + "/"; break;  // a dot segment after the folder
      default: base = f_.rootUri() + "/home/" + spell("..") + "/" + f_.folderName + "/"; break;  // and before it
    }
    std::string up;
    for (int i = 0; i <= depth; ++i) up += "../";
    const std::string targets[] = {
        up + "home/" + name,
        up + f_.folderName + "-evil/" + name,
        up + "../" + f_.root.filename().string() + "/home/" + name,
        up + f_.folderName + "/../home/" + name,
    };
    const char* const ends[] = {"", "", "%00", "%2500", "%00.html"};
    return base + spell(targets[among(4)]) + ends[among(5)];
  }

 private:
  // Half the addresses spell each "/" and "." so that one decoding gives it
  // back (the ways out the engine follows), the others in any spelling.
  std::string spell(const std::string& path) {
    static const char* const slashes[] = {"/", "%2f", "%2F", "\\", "%252f", "%25252F", "%5c", "%5C", "%255c"};
    static const char* const dots[] = {".", "%2e", "%2E", "%252e", "%252E"};
    const bool decoding = among(2) == 0;
    std::string out;
    for (const char c : path) {
      if (c == '/') {
        out += slashes[among(decoding ? 4 : std::size(slashes))];
      } else if (c == '.') {
        out += dots[among(decoding ? 3 : std::size(dots))];
      } else {
        out += c;
      }
    }
    return out;
  }
  std::size_t among(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  const Folders& f_;
  std::mt19937 random_{20261213};
};

constexpr int kPerKind = 60;

// A page that loads every address of every kind, then the folder's own probe
// of each kind, and says in its title what was read: "done|<reads outside>|
// <kinds of own probe that did not load>|<kinds read outside>|<what was read
// outside>" (the engine cuts a long title short).
std::string probePage(const Folders& f, WaysOut& ways) {
  std::string loads;
  for (const Kind& k : kKinds) {
    for (int i = 0; i < kPerKind; ++i)
      loads += "add('" + std::string(k.kind) + "', " + quoted(ways.address(k.name)) + ");\n";
  }
  for (const Kind& k : kKinds) {
    loads += "add('" + std::string(k.kind) + "', " + quoted(f.folderUri() + "/" + k.name) + ");\n";
  }
  return "<html><head><title>start</title><script>\n"
         "var out = [], own = {}, pending = 0, ended = false;\n"
         "function hit(where, kind, url) { if (where == 'own') own[kind] = 1; else out.push(kind + ' ' + url); "
         "check(); }\n"
         "addEventListener('message', function (e) { var p = String(e.data).split(' '); hit(p[0], p[1], p[2]); });\n"
         "function report() {\n"
         "  if (ended) return; ended = true;\n"
         "  var all = ['script', 'image', 'style', 'frame', 'object', 'embed'];\n"
         "  var missing = all.filter(function (k) { return !own[k]; });\n"
         "  var kinds = {}; out.forEach(function (o) { kinds[o.split(' ')[0]] = 1; });\n"
         "  var read = all.filter(function (k) { return kinds[k]; });\n"
         "  document.title = 'done|' + out.length + '|' + missing.join(',') + '|' + read.join(',') + '|' + "
         "out.join(' ');\n"
         "}\n"
         // Scripts, pictures and style sheets end with an event of their own;
         // once they have and the folder's own probes are in, the report waits
         // until frames and objects have been quiet for 0.7 s.
         "var quiet;\n"
         "function check() {\n"
         "  clearTimeout(quiet);\n"
         "  if (pending == 0 && Object.keys(own).length == 6) quiet = setTimeout(report, 700);\n"
         "}\n"
         "function add(kind, url) {\n"
         "  var e;\n"
         "  if (kind == 'script') { e = document.createElement('script'); e.src = url; }\n"
         "  else if (kind == 'image') { e = document.createElement('img'); e.src = url; }\n"
         "  else if (kind == 'style') { e = document.createElement('link'); e.rel = 'stylesheet'; e.href = url; }\n"
         "  else if (kind == 'frame') { e = document.createElement('iframe'); e.src = url; }\n"
         "  else if (kind == 'object') { e = document.createElement('object'); e.type = 'text/html'; e.data = url; }\n"
         "  else { e = document.createElement('embed'); e.type = 'text/html'; e.src = url; }\n"
         "  if (kind == 'script' || kind == 'image' || kind == 'style') {\n"
         "    ++pending;\n"
         "    e.onerror = function () { --pending; check(); };\n"
         "    e.onload = function () { --pending; if (kind != 'script') hit(url.indexOf(" +
         quoted(f.folderUri() + "/probe.") +
         ") == 0 ? 'own' : 'out', kind, url); else check(); };\n"
         "  }\n"
         "  e.style.width = e.style.height = '8px';\n"
         "  document.body.appendChild(e);\n"
         "}\n"
         "setTimeout(report, 15000);\n"
         "</script></head><body><script>\n" +
         loads + "</script></body></html>";
}

struct Reads {
  int outside = -1;
  std::string missingOwn, kindsOutside, what;
};

Reads readsOf(const std::string& title) {
  Reads r;
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t bar = title.find('|', from);
    if (bar == std::string::npos) return r;
    parts.push_back(title.substr(from, bar - from));
    from = bar + 1;
  }
  if (parts[0] != "done") return r;
  r.outside = std::stoi(parts[1]);
  r.missingOwn = parts[2];
  r.kindsOutside = parts[3];
  r.what = title.substr(from);
  return r;
}

WebKitWebView* kitView(platform::WebView& view) {
  return WEBKIT_WEB_VIEW(static_cast<platform::WebKitView&>(view).widget());
}

std::string titleOf(platform::WebView& view) {
  auto ds = view.MainFrame()->DataSource();
  auto t = ds ? ds->PageTitle() : std::nullopt;
  return t.value_or("");
}

// Each case runs the same generated addresses in a view kept to the folder
// and, to show that they are ways out the engine follows, in one that is not.
struct LocalFileSpellings : ::testing::TestWithParam<bool> {
  void SetUp() override { gui::gtk(); }
  Folders files;

  platform::WebViewPtr newView() {
    auto view = platform::NewWebView();
    if (GetParam()) view->setLocalFolder(files.folder.string());
    EXPECT_EQ(view->Create(), 0);
    return view;
  }
  void show(platform::WebView& view, const std::string& name, const std::string& title) {
    view.MainFrame()->LoadRequestURL(platform::NewURLFromString(fileUri((files.folder / name).string())));
    ASSERT_TRUE(test_support::runUntil([&] { return titleOf(view).rfind(title, 0) == 0; }, 30000)) << titleOf(view);
  }
};

TEST_P(LocalFileSpellings, NoSpellingOfAWayOutReadsAFileOutsideTheFolder) {
  auto view = newView();
  WaysOut ways(files);
  write(files.folder / "probes.html", probePage(files, ways));
  show(*view, "probes.html", "done|");
  const Reads reads = readsOf(titleOf(*view));
  EXPECT_EQ(reads.missingOwn, "") << "the folder's own files of these kinds did not load";
  if (GetParam()) {
    EXPECT_EQ(reads.outside, 0) << reads.what;
  } else {
    EXPECT_EQ(reads.kindsOutside, "script,image,style,frame,object,embed");
  }
}

// A page of the folder sends its view to each address in turn.
TEST_P(LocalFileSpellings, NoSpellingOfAWayOutIsShownAsThePage) {
  auto view = newView();
  write(files.folder / "page.html", "<html><head><title>page</title></head><body></body></html>");
  show(*view, "page.html", "page");
  ASSERT_TRUE(test_support::runUntil([&] { return !webkit_web_view_is_loading(kitView(*view)); }));
  gui::CommitLog shown(*view);
  int finished = 0;
  const gulong id =
      g_signal_connect(kitView(*view), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer n) {
                         if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(n);
                       }),
                       &finished);
  WaysOut ways(files);
  for (int i = 0; i < 40; ++i) {
    const int before = finished;
    const std::string script = "location.href = " + quoted(ways.address(kTop)) + ";";
    webkit_web_view_evaluate_javascript(kitView(*view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    ASSERT_TRUE(test_support::runUntil([&] { return finished > before; }, 5000)) << script;
  }
  g_signal_handler_disconnect(kitView(*view), id);
  if (GetParam()) {
    EXPECT_EQ(shown.pages, std::vector<std::string>{});
    EXPECT_EQ(titleOf(*view), "page");
  } else {
    EXPECT_GT(shown.count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, LocalFileSpellings, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "KeptToTheFolder" : "NotKeptToIt";
});

}  // namespace
