// The page-title watchers on simulated time: the signal words of the main
// view, item choices in the menu view, the caption and the start of both
// watchers.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/errors.h"
#include "tests/support/download_fixture.h"
#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

class TitleSignals : public WindowFixture {
 protected:
  // Start-up, the local pages and Ttime: from here T1 ticks every period of
  // T1 and T2 every period of T2, each step below landing on a tick.
  gen& running() {
    startWithPages();
    clock.advance(period("Ttime"));
    return w();
  }
  // The menu title of an item of the content server.
  static std::string itemTitle(const std::string& key) { return "web" + contentBase().substr(4) + key + "/load.html"; }
  // Shows a main page with that title and lets T1 tick once.
  void mainTitle(std::optional<std::string> t) {
    mainView().frame().setTitle(std::move(t));
    clock.advance(period("T1"));
  }
  // Shows a menu page with that title and lets T2 tick once.
  void menuTitle(std::optional<std::string> t) {
    menuView().frame().setTitle(std::move(t));
    clock.advance(period("T2"));
  }
  // From the start to the menu in the given language; T2 has seen "menu".
  void toMenu(const char* languageTitle) {
    running();
    mainTitle(languageTitle);
    menuTitle("menu");
  }
  // Moves the clock 1 ms at a time until p holds; false after max ms.
  bool advanceUntil(const std::function<bool()>& p, int max) {
    for (int i = 0; i < max; ++i) {
      clock.advance(1);
      if (p()) return true;
    }
    return false;
  }
  std::vector<std::string>& mainLoads() { return mainView().frame().loads; }
  std::vector<std::string>& menuLoads() { return menuView().frame().loads; }
  int infoLoads() {
    int n = 0;
    for (const auto& l : mainLoads()) n += l.find("/info_") != std::string::npos;
    return n;
  }
  void touch(const std::string& path) { std::ofstream(path) << "\n"; }
};

TEST_F(TitleSignals, TtimeStartsBothWatchersOneSecondAfterTheIntroPage) {
  gen& w = startWithPages();
  ASSERT_EQ(mainLoads().size(), 1u);  // the intro page, at 100 ms
  EXPECT_FALSE(w.bar("P1").Visible());
  EXPECT_FALSE(w.bar("P11").Visible());
  clock.advance(period("Ttime") - 1);
  EXPECT_FALSE(armed("T1"));
  EXPECT_FALSE(armed("T2"));
  w.setTop(5);
  clock.advance(1);
  EXPECT_TRUE(armed("T1"));
  EXPECT_EQ(w.timer("T1").Mode(), 2);
  EXPECT_TRUE(armed("T2"));
  EXPECT_EQ(w.timer("T2").Mode(), 2);
  EXPECT_EQ(w.Top(), -22);
  for (const char* c : {"P1", "P11", "load", "titre"}) EXPECT_TRUE(w.control<platform::RectControl>(c).Visible()) << c;
  // T11 stays off; T22 and Ttitre keep running.
  EXPECT_FALSE(armed("T11"));
  EXPECT_EQ(w.timer("T22").Mode(), 2);
  EXPECT_EQ(w.timer("Ttitre").Mode(), 2);
  EXPECT_FALSE(armed("Ttime"));
}

struct MainCase {
  const char* name;
  const char* title;
  const char* lang;
  const char* indic;
  bool t1Armed;
  int menuLoads;
  bool quit;
};

void PrintTo(const MainCase& c, std::ostream* os) { *os << c.name; }

class MainSignal : public TitleSignals, public ::testing::WithParamInterface<MainCase> {};

TEST_P(MainSignal, OneTickOfT1) {
  const MainCase& c = GetParam();
  running();
  mainTitle(c.title);
  EXPECT_EQ(text("lang"), c.lang);
  EXPECT_EQ(text("indic"), c.indic);
  EXPECT_EQ(armed("T1"), c.t1Armed);
  ASSERT_EQ(menuLoads().size(), static_cast<std::size_t>(c.menuLoads));
  if (c.menuLoads > 0) {
    EXPECT_EQ(menuLoads().back(), contentBase() + "menu_morvane/");
  }
  EXPECT_EQ(clock.quitRequested(), c.quit);
  EXPECT_EQ(mainLoads().size(), 1u);  // only the intro page
  EXPECT_FALSE(armed("Tvisu1"));
}

INSTANTIATE_TEST_SUITE_P(
    Words, MainSignal,
    ::testing::Values(MainCase{"English", "Progress...", "eng", "rien", false, 1, false},
                      MainCase{"French", "Progression...", "fr", "rien", false, 1, false},
                      MainCase{"Erreur", "erreur", "lang", "erreur", true, 0, true},
                      MainCase{"Credit", "credit", "lang", "credit", true, 0, false},
                      MainCase{"Info", "info", "lang", "info", true, 0, false},
                      // no item yet: the key "www" has no marker
                      MainCase{"DoneBeforeAnyItem", "done", "lang", "done", true, 0, false},
                      MainCase{"IntroTitle", "00-00-0000", "lang", "00-00-0000", true, 0, false},
                      // a title that merely holds a word is no signal
                      MainCase{"WordWithABlank", "Progress... ", "lang", "Progress... ", true, 0, false},
                      MainCase{"WordInLowerCase", "progress...", "lang", "progress...", true, 0, false},
                      MainCase{"EmptyTitle", "", "lang", "", true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleSignals, NoDocumentOrNoTitleYetEndsTheTick) {
  running();
  const int before = platform::unhandledCount();
  clock.advance(200);  // the main view has shown nothing in this test
  EXPECT_EQ(text("indic"), "indic");
  mainView().frame().show(std::nullopt);  // title not parsed yet
  clock.advance(200);
  EXPECT_EQ(text("indic"), "indic");
  EXPECT_TRUE(armed("T1"));
  EXPECT_EQ(platform::unhandledCount(), before);
}

TEST_F(TitleSignals, OfflinePageQuitsDuringTheIntro) {
  running();
  mainTitle("00-00-0000");
  mainTitle("no data");
  EXPECT_FALSE(clock.quitRequested());
  mainTitle("erreur");
  EXPECT_TRUE(clock.quitRequested());
}

TEST_F(TitleSignals, MenuTitleChangesTriggerOncePerChange) {
  toMenu("Progress...");
  const std::string a = itemTitle("abc");
  struct Step {
    std::optional<std::string> title;
    bool reacts;
  };
  const Step steps[] = {{"menu", false},       {a, true}, {a, false}, {"menu", false}, {a, true},
                        {std::nullopt, false}, {a, false}};
  int infos = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.title.value_or("<no title>"));
    menuTitle(s.title);
    EXPECT_EQ(armed("Tcharge"), s.reacts);
    infos += s.reacts;
    EXPECT_EQ(infoLoads(), infos);
  }
  EXPECT_EQ(infoLoads(), 2);
}

TEST_F(TitleSignals, AnItemChoiceArmsThePipelineAndShowsTheToolbar) {
  toMenu("Progression...");
  gen& w = this->w();
  w.setLeft(-120);  // menu panel slid in
  EXPECT_EQ(text("titre"), "titre");
  menuTitle(itemTitle("abc"));
  EXPECT_EQ(text("url"), itemTitle("abc"));
  EXPECT_EQ(text("titre"), "");
  for (const char* t : {"Tcharge", "Tstop", "T11"}) {
    EXPECT_TRUE(armed(t)) << t;
    EXPECT_EQ(w.timer(t).Mode(), 1) << t;
  }
  EXPECT_TRUE(armed("trans"));
  EXPECT_EQ(w.timer("trans").Mode(), 2);
  EXPECT_EQ(w.Top(), 0);
  EXPECT_EQ(w.Left(), 0);
  EXPECT_EQ(mainLoads().back(), "web" + contentBase().substr(4) + "abc/info_fr.html");
  EXPECT_EQ(text("www"), "www");  // T2 leaves it to Tcharge
}

TEST_F(TitleSignals, AChoiceArmsTchargeBeforeTstopSoTchargeRunsFirst) {
  toMenu("Progress...");
  std::vector<std::string> order;
  for (const char* name : {"Tcharge", "Tstop"}) {
    w().timer(name).Action = [&order, name](platform::Timer&) { order.push_back(name); };
  }
  menuView().frame().setTitle(itemTitle("abc"));
  // Both single-shot with one period: they fall due together and fire in the
  // order T2 armed them.
  ASSERT_EQ(w().timer("Tcharge").Period(), w().timer("Tstop").Period());
  clock.advance(100 + w().timer("Tcharge").Period());
  EXPECT_EQ(order, (std::vector<std::string>{"Tcharge", "Tstop"}));
}

TEST_F(TitleSignals, ErreurQuitsOnlyWhileT1Runs) {
  toMenu("Progress...");  // the language step stopped T1
  ASSERT_FALSE(armed("T1"));
  mainTitle("erreur");
  clock.advance(200);
  EXPECT_FALSE(clock.quitRequested());
  EXPECT_EQ(text("indic"), "rien");
  // An item choice restarts T1 through T11, which then sees the word.
  menuTitle(itemTitle("abc"));
  ASSERT_TRUE(advanceUntil([&] { return armed("T1"); }, 1000));
  ASSERT_TRUE(advanceUntil([&] { return clock.quitRequested(); }, 20));
}

struct InfoCase {
  const char* name;
  const char* language;
  const char* key;
  const char* infoPath;  // after the server's base
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoPage : public TitleSignals, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoPage, AddressFromTheMenuTitle) {
  const InfoCase& c = GetParam();
  toMenu(c.language);
  menuTitle(itemTitle(c.key));
  ASSERT_EQ(mainLoads().size(), 2u);
  EXPECT_EQ(mainLoads().back(), "web" + contentBase().substr(4) + c.infoPath);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, InfoPage,
    ::testing::Values(InfoCase{"French", "Progression...", "abc", "abc/info_fr.html"},
                      InfoCase{"English", "Progress...", "abc", "abc/info_eng.html"},
                      // the first "load" of the address is the one replaced
                      InfoCase{"LoadInTheKeyEnglish", "Progress...", "download_2", "downinfo_eng_2/load.html"},
                      InfoCase{"LoadInTheKeyFrench", "Progression...", "preload", "preinfo_fr/load.html"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleSignals, ACompleteItemLoadsNoInfoPage) {
  toMenu("Progress...");
  touch(dataPath() + "/abc_ok");
  this->w().setTop(-22);
  menuTitle(itemTitle("abc"));
  EXPECT_TRUE(armed("Tcharge"));
  EXPECT_TRUE(armed("Tstop"));
  EXPECT_TRUE(armed("trans"));
  EXPECT_TRUE(armed("T11"));
  EXPECT_EQ(this->w().Top(), 0);
  EXPECT_EQ(mainLoads().size(), 1u);
}

TEST_F(TitleSignals, AnEmptyMenuTitleIsTakenAsAnItem) {
  toMenu("Progress...");
  menuTitle("");
  EXPECT_EQ(text("url"), "");
  EXPECT_TRUE(armed("Tcharge"));
  EXPECT_TRUE(armed("T11"));
  // No valid item: no info page.
  EXPECT_EQ(mainLoads().size(), 1u);
}

TEST_F(TitleSignals, WithoutALanguageAChoiceOnlyEndsTheIntroPhase) {
  running();
  menuTitle("menu");
  EXPECT_EQ(text("titre"), "titre");
  menuTitle(itemTitle("abc"));
  EXPECT_EQ(text("titre"), "");
  for (const char* t : {"Tcharge", "Tstop", "trans", "T11"}) EXPECT_FALSE(armed(t)) << t;
  EXPECT_EQ(this->w().Top(), -22);
  EXPECT_EQ(mainLoads().size(), 1u);
}

TEST_F(TitleSignals, MenuViewWithoutADocumentDoesNothing) {
  toMenu("Progress...");
  menuView().frame().clear();
  clock.advance(300);
  EXPECT_EQ(text("url"), "menu");
  EXPECT_FALSE(armed("Tcharge"));
}

TEST_F(TitleSignals, T11RestartsT1WhichShowsTheItemOnceDoneAndComplete) {
  toMenu("Progress...");
  mainView().frame().setTitle("info");
  menuTitle(itemTitle("abc"));
  // The list address Tcharge would set; written here so that nothing depends
  // on the download handlers.
  this->w().label("www").setText(listAddressPrefix() + "abc.txt");
  EXPECT_FALSE(armed("T1"));
  ASSERT_TRUE(advanceUntil([&] { return armed("T1"); }, 1000));
  EXPECT_EQ(this->w().timer("T1").Mode(), 2);

  this->w().label("www").setText(listAddressPrefix() + "abc.txt");
  mainView().frame().setTitle("done");
  ASSERT_TRUE(advanceUntil([&] { return text("indic") == "done"; }, 20));
  const std::size_t loads = mainLoads().size();
  clock.advance(60);  // "done" without the marker: T1 keeps polling
  EXPECT_TRUE(armed("T1"));
  EXPECT_EQ(mainLoads().size(), loads);

  this->w().label("www").setText(listAddressPrefix() + "abc.txt");
  this->w().label("titre").setText("done");
  touch(dataPath() + "/abc_ok");
  ASSERT_TRUE(advanceUntil([&] { return !armed("T1"); }, 20));
  EXPECT_TRUE(armed("Tvisu1"));
  EXPECT_EQ(this->w().timer("Tvisu1").Mode(), 1);
  EXPECT_EQ(text("titre"), "");
  EXPECT_EQ(mainLoads().back(),
            platform::NewURLFromFile(localIndexFile(itemNames(listAddressPrefix() + "abc.txt")))->Str());
}

TEST_F(TitleSignals, T11OnAPageStillTitledProgressRepeatsTheLanguageStep) {
  toMenu("Progress...");
  EXPECT_EQ(menuLoads().size(), 1u);
  menuTitle(itemTitle("abc"));
  ASSERT_TRUE(advanceUntil([&] { return armed("T1"); }, 1000));
  ASSERT_TRUE(advanceUntil([&] { return !armed("T1"); }, 20));
  EXPECT_EQ(text("lang"), "eng");
  EXPECT_EQ(text("indic"), "rien");
  EXPECT_EQ(menuLoads().size(), 2u);
  EXPECT_EQ(menuLoads().back(), contentBase() + "menu_morvane/");
}

TEST_F(TitleSignals, UnsafeItemTitlesNeverCountAsComplete) {
  toMenu("Progress...");
  const std::string unsafe = "web" + contentBase().substr(4) + "../../x/load.html";
  const std::string list = listAddressFromTitle(unsafe);
  ASSERT_FALSE(itemNames(list).valid);
  // The file the unsafe key would name as its marker, outside the data folder.
  const std::string outside = dataPath() + "/../../x_ok";
  touch(outside);

  menuTitle(unsafe);
  EXPECT_TRUE(armed("Tcharge"));
  EXPECT_EQ(infoLoads(), 0);  // no info page for an invalid item

  ASSERT_TRUE(advanceUntil([&] { return armed("T1"); }, 1000));  // restarted by T11
  const int before = platform::unhandledCount();
  this->w().label("www").setText(list);
  mainView().frame().setTitle("done");
  ASSERT_TRUE(advanceUntil([&] { return text("indic") == "done"; }, 20));
  clock.advance(60);
  EXPECT_TRUE(armed("T1"));  // still watching, for "erreur" too
  EXPECT_FALSE(armed("Tvisu1"));
  EXPECT_EQ(infoLoads() + 1u, mainLoads().size());  // no local copy shown
  EXPECT_EQ(platform::unhandledCount(), before);
  mainTitle("erreur");
  EXPECT_TRUE(clock.quitRequested());
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(TitleSignals, CaptionFollowsTheMainTitleWhileItHoldsOneOfFiveTexts) {
  running();
  gen& w = this->w();
  // Intro phase: the caption stays on "titre".
  mainView().frame().setTitle("00-00-0000");
  clock.advance(70);
  EXPECT_EQ(text("titre"), "titre");

  w.label("titre").setText("");
  struct Step {
    const char* title;
    const char* caption;
  } steps[] = {{"info", "info"}, {"done", "done"}, {"Le titre", "Le titre"}, {"info", "Le titre"}};
  for (const Step& s : steps) {
    mainView().frame().setTitle(s.title);
    clock.advance(70);
    EXPECT_EQ(text("titre"), s.caption) << s.title;
  }
  for (const char* held : {"Progress...", "Progression..."}) {
    w.label("titre").setText(held);
    mainView().frame().setTitle("Une page");
    clock.advance(70);
    EXPECT_EQ(text("titre"), "Une page") << held;
  }
}

TEST_F(TitleSignals, CaptionIsLeftAloneWithoutADocumentOrTitle) {
  start();  // no local pages: the main view shows nothing
  const int before = platform::unhandledCount();
  w().label("titre").setText("");
  clock.advance(70);
  EXPECT_EQ(text("titre"), "");
  EXPECT_EQ(platform::unhandledCount(), before);
  mainView().frame().show(std::nullopt);
  clock.advance(70);
  EXPECT_EQ(text("titre"), "");
  mainView().frame().setTitle("info");
  clock.advance(70);
  EXPECT_EQ(text("titre"), "info");
}

TEST_F(TitleSignals, T22CopiesUrlIntoVerif) {
  start();
  w().label("url").setText("something");
  clock.advance(period("T22"));
  EXPECT_EQ(text("verif"), "something");
}

// Choices made through the menu view, with the download answered by the test:
// which item's local copy the main view is asked to show.
class ChosenItem : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();        // the local pages are written
    clock.advance(period("Ttime"));  // Ttime starts both watchers
    mainView().frame().setTitle("Progress...");
    clock.advance(period("T1"));
    menuView().frame().setTitle("menu");
    clock.advance(period("T2"));
  }
  std::string copyOf(const std::string& key) {
    return platform::NewURLFromFile(localIndexFile(itemNames(listUrl(key))))->Str();
  }
  int loadsOf(const std::string& address, std::size_t from = 0) {
    const auto& loads = mainView().frame().loads;
    return static_cast<int>(std::count(loads.begin() + static_cast<std::ptrdiff_t>(from), loads.end(), address));
  }
  // The menu view's title becomes the item's address; the item's info page
  // reads "done" as soon as T2 has asked for it.
  void chooseInMenu(const std::string& key) {
    menuView().frame().setTitle(title(key));
    const std::size_t before = mainView().frame().loads.size();
    for (int i = 0; i < 100 && mainView().frame().loads.size() == before; ++i) clock.advance(1);
    ASSERT_GT(mainView().frame().loads.size(), before) << "no info page for " << key;
    mainView().frame().setTitle("done");
  }
  // Answers the item's requests, one millisecond at a time, until its copy is
  // asked for; the main view then shows that copy, titled "Story <key>".
  void answerItem(const std::string& key, const std::vector<std::string>& names) {
    ScriptedHttpEngine::complete(listReq(key), listBody(key, names));
    ScriptedHttpEngine::complete(indexReq(key, names[0]), body(names[0]));
    for (int i = 0; i < 1000 && loadsOf(copyOf(key)) == 0; ++i) {
      clock.advance(1);
      for (const auto& n : names) {
        ScriptedRequest* r = req(entryUrl(key, n), "/image_actu/");
        if (r && r->active) ScriptedHttpEngine::complete(*r, body(n));
      }
    }
    ASSERT_EQ(loadsOf(copyOf(key)), 1) << key;
    mainView().frame().setTitle("Story " + key);
  }
};

TEST_F(ChosenItem, ADoneInfoPageBeforeTheDownloadStartsNeverShowsThePreviousItem) {
  // Item a: its download outlasts T11, so T1 polls "done" without a marker,
  // and Tok shows the copy.
  chooseInMenu("a");
  clock.advance(period("T11") + period("Tcharge"));  // T11 has restarted T1
  ASSERT_TRUE(armed("T1"));
  EXPECT_EQ(text("indic"), "done");
  answerItem("a", {"a.htm", "a.jpg"});
  ASSERT_TRUE(has("a_ok"));
  clock.advance(40);
  ASSERT_TRUE(armed("T1"));  // still polling, as after every copy Tok shows

  // Item b: its info page reads "done" at once, while www still names a.
  const std::size_t mark = mainView().frame().loads.size();
  chooseInMenu("b");
  ASSERT_EQ(text("www"), listUrl("a"));
  for (int i = 0; i < 200 && text("www") == listUrl("a"); ++i) {
    clock.advance(1);
    ASSERT_EQ(loadsOf(copyOf("a"), mark), 0) << "the previous item shown " << i << " ms after the choice";
  }
  ASSERT_EQ(text("www"), listUrl("b"));
  EXPECT_TRUE(armed("T1"));  // nothing shown: still watching
  clock.advance(period("T2"));
  EXPECT_EQ(loadsOf(copyOf("b"), mark), 0);  // not downloaded yet

  answerItem("b", {"b.htm", "b.jpg"});
  clock.advance(period("T2"));
  EXPECT_EQ(loadsOf(copyOf("b"), mark), 1);
  EXPECT_EQ(loadsOf(copyOf("a"), mark), 0);
  EXPECT_EQ(mainView().frame().lastLoad(), copyOf("b"));
}

// Tok shows a copy on "done" only for the item the menu chose last.
TEST_F(ChosenItem, TokOfTheEarlierItemAfterANewChoiceShowsNoCopy) {
  chooseInMenu("a");
  clock.advance(period("T11") + period("Tcharge"));  // T11 has restarted T1, which reads "done"
  ScriptedHttpEngine::complete(listReq("a"), listBody("a", {"a.htm"}));
  ScriptedHttpEngine::complete(indexReq("a", "a.htm"), body("a.htm"));
  clock.advance(period("Turl"));  // the one entry is requested
  // b is chosen; a's last entry arrives before Tcharge starts b.
  chooseInMenu("b");
  ScriptedHttpEngine::complete(entryReq("a", "a.htm"), body("a.htm"));
  ASSERT_TRUE(armed("Tok"));
  ASSERT_EQ(text("indic"), "done");
  const std::size_t mark = mainView().frame().loads.size();
  clock.advance(period("Tok"));
  EXPECT_EQ(loadsOf(copyOf("a"), mark), 0);
  EXPECT_TRUE(has("a_ok"));  // a is complete all the same
}

// The skip in the first 100 ms of a choice, before Tcharge names the new item
// in www: it judges the item whose page it loads.
TEST_F(ChosenItem, TheSkipBeforeTheDownloadStartsJudgesTheNewItem) {
  chooseInMenu("a");
  clock.advance(period("T11") + period("Tcharge"));  // T11 has restarted T1
  answerItem("a", {"a.htm"});
  ASSERT_TRUE(has("a_ok"));

  chooseInMenu("b");  // b is incomplete; www still names the complete a
  ASSERT_EQ(text("www"), listUrl("a"));
  const std::size_t mark = mainView().frame().loads.size();
  w().canvas("skip2").raiseMouseDown(1, 1);
  EXPECT_EQ(mainView().frame().lastLoad(), platform::Replace(title("b"), "load.html", ""));
  EXPECT_EQ(loadsOf(copyOf("a"), mark), 0);
  EXPECT_TRUE(armed("Tstop"));

  // And the other way round: a complete item chosen while www names one
  // that is not: its local copy.
  clock.advance(period("Tcharge"));  // Tcharge starts b
  ASSERT_EQ(text("www"), listUrl("b"));
  write("c_ok", "\n");
  write("document_actu/c/index.html", body("c.htm"));
  menuView().frame().setTitle(title("c"));
  for (int i = 0; i < 100 && text("url") != title("c"); ++i) clock.advance(1);
  ASSERT_EQ(text("www"), listUrl("b"));
  w().canvas("skip2").raiseMouseDown(1, 1);
  EXPECT_EQ(mainView().frame().lastLoad(), copyOf("c"));
}

}  // namespace
}  // namespace morvane::testing
