// The local pages written at launch, the views' full-screen geometry and the
// intro page, checked against pages kept as fixture files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "tests/support/trace_capture.h"
#include "tests/support/window_fixture.h"
#include "window/local_page_texts.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

// Kept in the order localPages returns them, because the builder test compares page i with
// kPages[i]; entries 2 and 3 are the English and French redirects.
const char* const kPages[] = {"i_eng.htm", "i_fr.htm", "eng.htm", "fr.htm", "check.htm", "no.htm", "intro.htm"};
// The fixtures address the content server at the default host.
const char* const kFixtureBase = "http://127.0.0.1:8642/vostrim1/actu/data_morvane/";

// A file that cannot be opened gives an empty string, which expectedPage reports as a missing
// fixture.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected page as this build writes it: the fixture with its content
// base replaced by the one given.
std::string expectedPage(const std::string& name, const std::string& base) {
  // MORVANE_SOURCE_DIR is a macro set by the build, so fixtures are found from the source tree
  // whatever folder the test runs in.
  std::string text = readFile(std::string(MORVANE_SOURCE_DIR) + "/tests/unit/fixtures/local_pages/" + name);
  if (text.empty()) ADD_FAILURE() << "missing fixture " << name;
  // Putting the given base in place of the fixture's base lets one fixture check pages written for
  // any content base.
  return platform::Replace(text, kFixtureBase, base);
}

std::string joined(const LocalPage& p) {
  std::string s;
  // Every line, including the last, ends with "\n", matching the written files; i_eng.htm must end
  // with a newline.
  for (const auto& l : p.lines) s += l + "\n";
  return s;
}

class LocalPages : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The movie is stored as TEXT resource 168, and the page writer copies it into 00.swf.
    resources.texts[{"TEXT", 168}] = movie;
  }
  // The length 15 is passed explicitly because the bytes contain a NUL, where the C-string
  // constructor would stop.
  const std::string movie = std::string("FWS\x09\0\r\n\xff\x80 movie", 15);
  std::string file(const std::string& name) { return readFile(dataPath() + "/" + name); }
};

TEST_F(LocalPages, EveryPageIsWrittenByteForByte) {
  startWithPages();
  for (const char* name : kPages) EXPECT_EQ(file(name), expectedPage(name, contentBase())) << name;
  EXPECT_EQ(file("00.swf"), movie);
  // The size check shows that nothing was added after the movie's 15 bytes.
  EXPECT_EQ(fs::file_size(dataPath() + "/00.swf"), movie.size());
}

TEST_F(LocalPages, LineCountsOfTheLongPages) {
  startWithPages();
  std::string no = file("no.htm"), intro = file("intro.htm"), ieng = file("i_eng.htm");
  EXPECT_EQ(std::count(no.begin(), no.end(), '\n'), 12);
  EXPECT_EQ(std::count(intro.begin(), intro.end(), '\n'), 14);
  EXPECT_EQ(std::count(ieng.begin(), ieng.end(), '\n'), 1);
  EXPECT_EQ(ieng.back(), '\n');
}

TEST_F(LocalPages, BuilderMatchesTheFixturesAndFollowsTheContentBase) {
  // A different host and port show that only the given base decides where the redirects point.
  const std::string base = "http://news.example.org:81/vostrim1/actu/data_morvane/";
  const auto pages = localPages(base);
  ASSERT_EQ(pages.size(), 7u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].name, kPages[i]);
    EXPECT_EQ(joined(pages[i]), expectedPage(kPages[i], base)) << kPages[i];
  }
  EXPECT_NE(joined(pages[2]).find("URL=http://news.example.org:81/vostrim1/actu/data_morvane/index_eng.html>"),
            std::string::npos);
  EXPECT_NE(joined(pages[3]).find("URL=http://news.example.org:81/vostrim1/actu/data_morvane/index_fr.html>"),
            std::string::npos);
  // Only the redirects address the content server.
  for (std::size_t i : {0u, 1u, 4u, 5u, 6u}) EXPECT_EQ(joined(pages[i]).find("news.example"), std::string::npos);
}

TEST_F(LocalPages, GeometryTimerAndIntroOnA1280x800Screen) {
  desktop.size = {1280, 800};
  gen& w = start();
  // One millisecond before the "debut" period runs out, neither the intro page nor a load exists;
  // the next millisecond makes both.
  clock.advance(period("debut") - 1);
  EXPECT_FALSE(fs::exists(dataPath() + "/intro.htm"));
  EXPECT_TRUE(mainView().frame().loads.empty());
  clock.advance(1);
  auto& web = w.webHost("web");
  EXPECT_EQ(web.Left(), 0);
  EXPECT_EQ(web.Top(), 22);
  EXPECT_EQ(web.Width(), 1280);
  EXPECT_EQ(web.Height(), 800);
  EXPECT_EQ(w.webHost("menu").Top(), 0);
  EXPECT_EQ(w.webHost("menu").Height(), 800);
  // With the window at -22 and the web view 22 below its top, the view's top edge falls at 0 on
  // the desktop.
  EXPECT_EQ(w.Top(), -22);
  EXPECT_TRUE(armed("Ttime"));
  EXPECT_EQ(w.timer("Ttime").Mode(), 1);
  EXPECT_FALSE(armed("debut"));
  ASSERT_EQ(mainView().frame().loads.size(), 1u);
  EXPECT_EQ(mainView().frame().loads[0], platform::NewURLFromFile(data()->Child("intro.htm"))->Str());
  EXPECT_TRUE(menuView().frame().loads.empty());
}

TEST_F(LocalPages, MainViewMayBeTakenOverFromTheLanguageFramePages) {
  startWithPages();
  const std::string frameUrl = platform::NewURLFromFile(data()->Child("i_fr.htm"))->Str();
  // The takeover prefix is the data folder's file URL followed by "i_", so adding "fr.htm" gives
  // the French frame page; the menu view gets no prefix.
  const std::string& prefix = mainView().takeoverLocalPrefix();
  ASSERT_FALSE(prefix.empty());
  EXPECT_EQ(prefix.substr(prefix.size() - 2), "i_");
  EXPECT_EQ(prefix + "fr.htm", frameUrl);
  EXPECT_EQ(mainView().takeoverContentBase(), contentBase());
  EXPECT_TRUE(menuView().takeoverLocalPrefix().empty());
}

TEST_F(LocalPages, EmptyMovieResourceWritesAnEmptyMovie) {
  // With no TEXT 168 resource, 00.swf is still made with size 0, and the intro and timer follow as
  // usual.
  resources.texts.clear();
  startWithPages();
  EXPECT_TRUE(fs::exists(dataPath() + "/00.swf"));
  EXPECT_EQ(fs::file_size(dataPath() + "/00.swf"), 0u);
  EXPECT_EQ(file("intro.htm"), expectedPage("intro.htm", contentBase()));
  EXPECT_TRUE(armed("Ttime"));
}

TEST_F(LocalPages, APageThatCannotBeCreatedStopsTheHandlerAtItsFirstLine) {
  gen& w = start();
  // A folder at the page's name makes creating that file fail.
  fs::create_directory(dataPath() + "/no.htm");  // no file can be made there
  // The count is read first so the test can require exactly one more unhandled exception.
  const int before = platform::unhandledCount();
  test_support::TraceCapture trace;
  clock.advance(100);
  EXPECT_EQ(platform::unhandledCount(), before + 1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"cannot create " + dataPath() + "/no.htm: File exists",
                                                   "morvane: unhandled exception: NilObjectException: page stream"}));
  // The movie and the pages before no.htm are written in full, and intro.htm exists but stays
  // empty. The handler stops before setting the geometry, arming Ttime or loading the intro.
  EXPECT_EQ(file("00.swf"), movie);
  for (const char* name : {"i_eng.htm", "i_fr.htm", "eng.htm", "fr.htm", "check.htm"})
    EXPECT_EQ(file(name), expectedPage(name, contentBase())) << name;
  EXPECT_TRUE(fs::is_directory(dataPath() + "/no.htm"));
  EXPECT_TRUE(fs::exists(dataPath() + "/intro.htm"));
  EXPECT_EQ(fs::file_size(dataPath() + "/intro.htm"), 0u);
  EXPECT_EQ(w.webHost("web").Width(), 0);
  EXPECT_FALSE(armed("Ttime"));
  EXPECT_TRUE(mainView().frame().loads.empty());
}

TEST_F(LocalPages, AMovieThatCannotBeCreatedLeavesThePagesEmpty) {
  start();
  // When 00.swf cannot be made, every page exists with size 0, so the movie is attempted before
  // any page receives its text.
  fs::create_directory(dataPath() + "/00.swf");
  const int before = platform::unhandledCount();
  test_support::TraceCapture trace;
  clock.advance(100);
  EXPECT_EQ(platform::unhandledCount(), before + 1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"cannot create " + dataPath() + "/00.swf: File exists",
                                                   "morvane: unhandled exception: NilObjectException: 00.swf stream"}));
  for (const char* name : kPages) {
    EXPECT_TRUE(fs::exists(dataPath() + "/" + name)) << name;
    EXPECT_EQ(fs::file_size(dataPath() + "/" + name), 0u) << name;
  }
  EXPECT_FALSE(armed("Ttime"));
  EXPECT_TRUE(mainView().frame().loads.empty());
}

TEST_F(LocalPages, AMissingDataFolderIsCreatedBeforeWriting) {
  start();
  // The data folder is removed after start, so the handler has to create it again itself;
  // image_actu must not appear with it.
  fs::remove_all(dataPath());
  clock.advance(100);
  EXPECT_EQ(file("intro.htm"), expectedPage("intro.htm", contentBase()));
  EXPECT_FALSE(fs::exists(dataPath() + "/image_actu"));  // only the folder itself
  EXPECT_TRUE(armed("Ttime"));
}

}  // namespace
}  // namespace morvane::testing
