/*
 * Tests the news window once the fixture has started it: geometry taken from the desktop size,
 * Open placing each button pair and giving it its picture, the Activate and Paint handlers, and
 * the three navigation helpers. Navigate1 and NavigateFile load into the main view and Navigate2
 * into the menu view. They let through only http: and web: addresses and files inside the data
 * folder, and trace one line for each refusal. A ChangeLog observer records which controls report
 * a change, and in what order. Before Open the helpers throw, and the implicit accessor gives one
 * window.
 */
#include <glib.h>

#include <optional>
#include <tuple>
#include <vector>

#include "platform/core/glib_ptr.h"
#include "tests/support/trace_capture.h"
#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

using WindowStart = WindowFixture;

// On a 1024 by 768 screen the window is 120 wider and 22 taller than the screen and sits 22 above
// it. menu goes to 1029 = 1024 + 5, fer1 and fer2 to 994 = 1024 - 30, men1 and men2 to 932 = 1024
// - 92, and the skips to 886 = 1024 - 138. titre takes half the width, 512.
TEST_F(WindowStart, GeometryOnA1024x768Screen) {
  gen& w = start();
  EXPECT_EQ(w.Width(), 1144);
  EXPECT_EQ(w.Height(), 790);
  EXPECT_EQ(w.Left(), 0);
  EXPECT_EQ(w.Top(), -22);
  EXPECT_EQ(w.webHost("menu").Left(), 1029);
  EXPECT_EQ(w.canvas("fer1").Left(), 994);
  EXPECT_EQ(w.canvas("fer2").Left(), 994);
  EXPECT_EQ(w.canvas("men1").Left(), 932);
  EXPECT_EQ(w.canvas("men2").Left(), 932);
  for (const char* s : {"skip1", "skip2", "skip3"}) EXPECT_EQ(w.canvas(s).Left(), 886) << s;
  EXPECT_EQ(w.label("titre").Width(), 512);
  EXPECT_EQ(w.label("titre").Top(), 2);
  auto& webc = w.webHost("web");
  EXPECT_EQ(webc.Width(), 0);
  EXPECT_EQ(webc.Height(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dataPath() + "/image_actu"));
  EXPECT_TRUE(std::filesystem::is_directory(dataPath() + "/document_actu"));
}

// Records which controls report a change, in order.
class ChangeLog final : public platform::WindowObserver {
 public:
  std::vector<std::string> names;
  void windowChanged() override {}
  void controlChanged(platform::Control& c) override { names.push_back(c.Name()); }
  void controlAdded(platform::Control&) override {}
};

// The same formulas on three other screens; titre is always half the screen width: 640, 960 and
// 400.
TEST_F(WindowStart, GeometryFollowsOtherScreenSizes) {
  struct Case {
    int sw, sh;
    int titre;
  };
  for (const Case& c : std::vector<Case>{{1280, 800, 640}, {1920, 1080, 960}, {800, 600, 400}}) {
    SCOPED_TRACE(c.sw);
    // Drops the window the accessor holds, so the next implicit::gen() builds a new one for the
    // desktop size set below.
    implicit::resetGen();
    desktop.size = {c.sw, c.sh};
    gen& w = implicit::gen();
    EXPECT_EQ(w.Width(), c.sw + 120);
    EXPECT_EQ(w.Height(), c.sh + 22);
    EXPECT_EQ(w.webHost("menu").Left(), c.sw + 5);
    EXPECT_EQ(w.canvas("fer1").Left(), c.sw - 30);
    EXPECT_EQ(w.canvas("men2").Left(), c.sw - 54 - 38);
    EXPECT_EQ(w.canvas("skip3").Left(), c.sw - 54 - 84);
    EXPECT_EQ(w.label("titre").Width(), c.titre);
  }
}

// Pictures 168 to 174 are registered before start, so Open finds one for each button. The first
// button of each pair sits at top 2 and its partners at -50.
TEST_F(WindowStart, OpenPlacesButtonPairsAndGivesThemTheirPictures) {
  for (int id = 168; id <= 174; ++id) resources.pictures[id] = platform::Picture::create(10, 10);
  gen& w = start();
  const std::vector<std::tuple<const char*, int, int>> buttons = {
      {"skip1", 168, 2},  {"skip2", 169, -50}, {"skip3", 170, -50}, {"men1", 171, 2},
      {"men2", 172, -50}, {"fer1", 173, 2},    {"fer2", 174, -50}};
  for (const auto& [name, id, top] : buttons) {
    SCOPED_TRACE(name);
    EXPECT_EQ(w.canvas(name).Backdrop(), resources.pictures[id]);
    EXPECT_EQ(w.canvas(name).Top(), top);
  }
  // Open changes no visibility.
  EXPECT_TRUE(w.canvas("skip1").Visible());
  EXPECT_FALSE(w.canvas("skip2").Visible());
  EXPECT_FALSE(w.label("titre").Visible());
}

// With no pictures registered the buttons get no backdrop, but Open still places them: fer1 at 994
// on the 1024-wide screen.
TEST_F(WindowStart, MissingPicturesLeaveButtonsEmptyButPlaced) {
  gen& w = start();
  EXPECT_EQ(w.canvas("fer1").Backdrop(), nullptr);
  EXPECT_EQ(w.canvas("fer1").Left(), 994);
}

// Each Activate reports web and then menu, and each host counts one activation per Activate.
TEST_F(WindowStart, ActivateActivatesWebThenMenuEachTime) {
  gen& w = start();
  ChangeLog log;
  // Detached again before log, a local, goes out of scope while the window lives on.
  w.setObserver(&log);
  w.raiseActivate();
  w.raiseActivate();
  w.setObserver(nullptr);
  EXPECT_EQ(log.names, (std::vector<std::string>{"web", "menu", "web", "menu"}));
  EXPECT_EQ(w.webHost("web").activations(), 2);
  EXPECT_EQ(w.webHost("menu").activations(), 2);
}

// Both hosts are hidden and the log is cleared before each Paint, so the log holds only what Paint
// changed: web then menu, both times.
TEST_F(WindowStart, PaintShowsWebThenMenuEachTime) {
  gen& w = start();
  ChangeLog log;
  w.setObserver(&log);
  for (int i = 0; i < 2; ++i) {
    w.webHost("web").setVisible(false);
    w.webHost("menu").setVisible(false);
    log.names.clear();
    w.raisePaint();
    EXPECT_TRUE(w.webHost("web").Visible());
    EXPECT_TRUE(w.webHost("menu").Visible());
    EXPECT_EQ(log.names, (std::vector<std::string>{"web", "menu"}));
  }
  w.setObserver(nullptr);
}

// The file address is a file: URL in which the space of the name is spelled %20.
TEST_F(WindowStart, NavigationLoadsIntoTheMainFrameOfEachView) {
  gen& w = start();
  w.Navigate1("http://host.example/a.html");
  w.Navigate2("http://host.example/menu_morvane/");
  w.NavigateFile(data()->Child("page one.htm"));
  EXPECT_EQ(mainView().frame().loads,
            (std::vector<std::string>{"http://host.example/a.html", "file://" + dataPath() + "/page%20one.htm"}));
  EXPECT_EQ(menuView().frame().loads, (std::vector<std::string>{"http://host.example/menu_morvane/"}));
}

// With the main frames gone, every helper returns without throwing and loads nothing.
TEST_F(WindowStart, NavigationWithoutMainFrameIsDroppedSilently) {
  gen& w = start();
  mainView().dropMainFrame();
  menuView().dropMainFrame();
  EXPECT_NO_THROW(w.Navigate1("http://host.example/"));
  EXPECT_NO_THROW(w.NavigateFile(data()->Child("x.htm")));
  EXPECT_NO_THROW(w.Navigate2("http://host.example/"));
  EXPECT_TRUE(mainView().frame().loads.empty());
  EXPECT_TRUE(menuView().frame().loads.empty());
}

// Whatever text reaches them, the views load only http: addresses ("web:"
// ones go to the policy delegate, which loads them as http:) and only files
// inside the data folder.
TEST_F(WindowStart, NavigationHelpersRefuseEverythingButHttpAndTheDataFolder) {
  gen& w = start();
  struct AddressCase {
    std::string url;
    bool loads;
  };
  // Only texts that begin exactly with http: in any letter case, or with web: in lower case, load;
  // https:, file:, leading blanks and a line break inside the scheme are all refused, and so is
  // the empty text.
  const std::vector<AddressCase> addresses = {
      {"http://host.example/a.html", true},
      {"HTTP://host.example/a.html", true},
      {"web://host.example/a.html", true},
      // "web:" followed by anything is an http: address; the engine parses it.
      {"web:javascript:alert(1)", true},
      {"file:///etc/passwd", false},
      {"file://" + dataPath() + "/intro.htm", false},
      {"javascript:void(document.body.innerText)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,%3Cscript%3Ealert(1)%3C/script%3E", false},
      {"https://host.example/", false},
      {"about:blank", false},
      {"blob:http://host.example/0b1c", false},
      {"ftp://host.example/x", false},
      {"webx://host.example/", false},
      {"WEB://host.example/", false},  // not the "web:" rule, whose test keeps letter case
      {" http://host.example/", false},
      {"\thttp://host.example/", false},
      {"ht\ntp://host.example/", false},
      {"http", false},
      {"", false},
  };
  // Kept in an optional so that reset can end the capture before the file cases.
  std::optional<test_support::TraceCapture> capture(std::in_place);
  std::vector<std::string>& trace = capture->lines;
  for (const AddressCase& c : addresses) {
    SCOPED_TRACE(c.url);
    mainView().frame().loads.clear();
    menuView().frame().loads.clear();
    trace.clear();
    // Both helpers get the same text, so a refusal gives two identical lines; after flushTrace the
    // second shows as the repeat notice, which makes two lines in all.
    w.Navigate1(c.url);
    w.Navigate2(c.url);
    const std::vector<std::string> expected = c.loads ? std::vector<std::string>{c.url} : std::vector<std::string>{};
    EXPECT_EQ(mainView().frame().loads, expected);
    EXPECT_EQ(menuView().frame().loads, expected);
    // Each refusal is one trace line, also for a text with line breaks; the
    // second, identical, is counted.
    platform::flushTrace();
    EXPECT_EQ(trace.size(), c.loads ? 0u : 2u);
    if (!trace.empty()) {
      // rfind from position 0 returns 0 only when the line begins with the prefix.
      EXPECT_EQ(trace[0].rfind("Navigation refused: ", 0), 0u) << trace[0];
      EXPECT_EQ(trace[0].find('\n'), std::string::npos) << trace[0];
      EXPECT_EQ(trace.back(), "(last line repeated 1 times)");
    }
  }
  capture.reset();

  struct FileCase {
    const char* what;
    platform::FolderItemPtr file;
    bool loads;
  };
  // Only files inside the data folder load. The folder itself, other folders, paths that climb out
  // through .., a sibling whose name begins the same, paths spelled with . or an empty part, and
  // no item at all are refused, while children whose names hold encoded or backslash characters
  // load.
  const std::vector<FileCase> files = {
      {"a page of the data folder", data()->Child("intro.htm"), true},
      {"an item's local index file", data()->Child("document_actu")->Child("k")->Child("index.html"), true},
      {"the data folder itself", data(), false},
      {"a file of the temporary folder", platform::FolderItem::fromPath(tmpdir + "/x.htm"), false},
      {"a way out through ..", platform::FolderItem::fromPath(dataPath() + "/../x.htm"), false},
      {"a way out further down", platform::FolderItem::fromPath(dataPath() + "/document_actu/../../x.htm"), false},
      {"a sibling with the same beginning", platform::FolderItem::fromPath(dataPath() + "_2/x.htm"), false},
      {"the user's key", platform::FolderItem::fromPath("/home/user/.ssh/id_ed25519"), false},
      {"no file", nullptr, false},
      // Encoded spellings in a name are characters of that name: its address
      // spells them again, and it decodes to the same file in the folder.
      {"a name with encoded slashes and dots", data()->Child("..%2f..%2F%2e%2e%2fx.htm"), true},
      {"a name with doubled encodings", data()->Child("..%252f%25252e%00x.htm"), true},
      {"a name with backslashes", data()->Child("..\\..\\x.htm"), true},
      {"a way out through a dot segment", platform::FolderItem::fromPath(dataPath() + "/./x.htm"), false},
      {"a way out through an empty part", platform::FolderItem::fromPath(dataPath() + "//x.htm"), false},
      {"a way out after a NUL", platform::FolderItem::fromPath(dataPath() + std::string("/a\0/../../x.htm", 15)),
       false},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.what);
    mainView().frame().loads.clear();
    w.NavigateFile(c.file);
    EXPECT_EQ(mainView().frame().loads.size(), c.loads ? 1u : 0u);
    if (c.loads) {
      // A loaded file's address must be exactly what NewURLFromFile gives, and g_filename_from_uri
      // must decode it back to the file's own path, so a % in a name is encoded again rather than
      // decoded.
      EXPECT_EQ(mainView().frame().lastLoad(), platform::NewURLFromFile(c.file)->Str());
      const platform::glib::GPtr<gchar> path(
          g_filename_from_uri(mainView().frame().lastLoad().c_str(), nullptr, nullptr));
      EXPECT_STREQ(path.get(), c.file->path().c_str());
    }
  }
}

// Before Open, each helper throws NilObjectException instead of loading.
TEST_F(WindowStart, NavigationBeforeOpenRaisesTheNilObjectException) {
  gen unopened;
  EXPECT_THROW(unopened.Navigate1("http://host.example/"), platform::NilObjectException);
  EXPECT_THROW(unopened.NavigateFile(platform::FolderItem::fromPath(tmpdir + "/x.htm")), platform::NilObjectException);
  EXPECT_THROW(unopened.Navigate2("http://host.example/"), platform::NilObjectException);
}

// Two calls return the same window, and there are only two views, so the second call opened
// nothing more.
TEST_F(WindowStart, AccessorMakesOneWindowAndOpensItOnce) {
  gen& a = implicit::gen();
  gen& b = implicit::gen();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(web.views.size(), 2u);
}

}  // namespace
}  // namespace morvane::testing
