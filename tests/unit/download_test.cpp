// The item download pipeline on simulated time with scripted sockets: its
// transition table, percentages, folders, cancels and failures.
#include <glib.h>

#include <functional>

#include "tests/support/download_fixture.h"
#include "tests/support/trace_capture.h"

namespace morvane::testing {
namespace {

using F = DownloadFixture;
// Item abc's three entries. The first one, a.jpg, also serves as the item's local index file.
const std::vector<std::string> kABC = {"a.jpg", "b.jpg", "c.jpg"};

// --- Bringing item "abc" (entries a, b, c) into each state of the pipeline.

void toListLoading(F& f) { f.chooseNow("abc"); }
// Each helper below runs the one before it and then a single event. The list's arrival starts the
// request for the local index file.
void toIndexLoading(F& f) {
  toListLoading(f);
  ScriptedHttpEngine::complete(f.listReq("abc"), F::listBody("abc", kABC));
}
// The index file's arrival stores it as document_actu/abc/index.html and starts the entry loop.
void toEntryStep(F& f) {
  toIndexLoading(f);
  ScriptedHttpEngine::complete(f.indexReq("abc", "a.jpg"), F::body("a.jpg"));
}
// The 10 ms step timer fires and requests the first missing entry, a.jpg.
void toEntryLoading(F& f) {
  toEntryStep(f);
  f.clock.advance(10);
}
// Entry c in flight, a and b stored.
void toLastEntryLoading(F& f) {
  toEntryLoading(f);
  ScriptedHttpEngine::complete(f.entryReq("abc", "a.jpg"), F::body("a.jpg"));
  f.clock.advance(10);
  ScriptedHttpEngine::complete(f.entryReq("abc", "b.jpg"), F::body("b.jpg"));
  f.clock.advance(10);
}
// The last entry's arrival leaves the item waiting for Tok.
void toFinishing(F& f) {
  toLastEntryLoading(f);
  ScriptedHttpEngine::complete(f.entryReq("abc", "c.jpg"), F::body("c.jpg"));
}
// Marks every entry as present, with content that differs from the server's body, so a step skips
// the entry instead of fetching it.
void allPresent(F& f) {
  for (const auto& n : kABC) f.write("image_actu/abc/" + n, "old " + n);
}

// What a cancel leaves behind: stop set to "1", the queue emptied, both bars at 0, and the
// percentage label blank.
void expectCancelled(F& f) {
  EXPECT_EQ(f.text("stop"), "1");
  EXPECT_EQ(f.w().list("L1").ListCount(), 0);
  EXPECT_EQ(f.w().bar("P1").value, 0);
  EXPECT_EQ(f.w().bar("P11").value, 0);
  EXPECT_EQ(f.text("load"), "");
}

// One row of the pipeline's table: setup brings item abc into state from, event is applied,
// effects are checked, and to is the state expected afterwards.
struct Transition {
  const char* name;
  const char* from;
  std::function<void(F&)> setup;
  std::function<void(F&)> event;
  std::function<void(F&)> effects;
  const char* to;
};

const Transition kTable[] = {
    {"MarkerExists", "idle",
     [](F& f) {
       // With the completion marker present, choosing abc fetches nothing and shows the stored
       // index file straight away.
       f.write("abc_ok", "\n");
       f.write("document_actu/abc/index.html", "doc");
       f.w().label("url").setText(F::title("abc"));
     },
     [](F& f) { f.fire("Tcharge"); },
     [](F& f) {
       EXPECT_TRUE(f.http.requests.empty());
       EXPECT_TRUE(f.armed("Tvisu1"));
       EXPECT_FALSE(f.armed("Tvisu2"));
       EXPECT_EQ(f.text("titre"), "titre");
       EXPECT_EQ(f.mainView().frame().lastLoad(), "file://" + f.path("document_actu/abc/index.html"));
     },
     "idle"},
    {"NoMarker", "idle", [](F& f) { f.w().label("url").setText(F::title("abc")); }, [](F& f) { f.fire("Tcharge"); },
     [](F& f) {
       // Without a marker, www names the list, the title says it is loading, both folders are
       // made, and one request writes to abc.txt.
       EXPECT_EQ(f.text("www"), F::listUrl("abc"));
       EXPECT_EQ(f.text("titre"), "Loading...");
       EXPECT_TRUE(f.armed("Tvisu2"));
       EXPECT_TRUE(std::filesystem::is_directory(f.path("document_actu/abc")));
       EXPECT_TRUE(std::filesystem::is_directory(f.path("image_actu/abc")));
       ASSERT_EQ(f.http.requests.size(), 1u);
       EXPECT_EQ(f.http.requests[0]->path, f.path("abc.txt"));
     },
     "list loading"},
    {"AnotherChoiceAbandonsList", "list loading", toListLoading,
     [](F& f) {
       f.w().label("url").setText(F::title("abc_2"));
       f.fire("Tcharge");
     },
     [](F& f) {
       // A second choice cancels the first list request, removes its partial file, and starts the
       // new one.
       EXPECT_FALSE(f.listReq("abc").active);
       EXPECT_FALSE(f.has("abc.txt"));
       EXPECT_TRUE(f.listReq("abc_2").active);
     },
     "list loading"},
    {"ListArrives", "list loading", toListLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.listReq("abc"), F::listBody("abc", kABC)); },
     [](F& f) {
       // The list is stored as sent and its three lines fill the queue. Only then is the index
       // file requested.
       EXPECT_EQ(f.w().list("L1").ListCount(), 3);
       EXPECT_TRUE(f.indexReq("abc", "a.jpg").active);
       EXPECT_EQ(f.read("abc.txt"), F::listBody("abc", kABC));
     },
     "index loading"},
    {"IndexArrives", "index loading",
     [](F& f) {
       toIndexLoading(f);
       // A stop flag of "1" and a counter of 7 left from before must both be reset when the index
       // file arrives.
       f.w().label("stop").setText("1");
       f.w().tmp = 7;
     },
     [](F& f) { ScriptedHttpEngine::complete(f.indexReq("abc", "a.jpg"), F::body("a.jpg")); },
     [](F& f) {
       // The index file's arrival resets the loop: stop back to "0", P1's maximum set to the
       // queue's length, the first row selected, and the counter at 0.
       EXPECT_EQ(f.text("stop"), "0");
       EXPECT_EQ(f.w().bar("P1").maximum, 3);
       EXPECT_EQ(f.w().list("L1").ListCount(), 3);
       EXPECT_EQ(f.w().list("L1").ListIndex(), 0);
       EXPECT_EQ(f.w().tmp, 0);
       EXPECT_EQ(f.read("document_actu/abc/index.html"), F::body("a.jpg"));
     },
     "entry step"},
    {"StepEntryMissing", "entry step", toEntryStep, [](F& f) { f.clock.advance(10); },
     [](F& f) {
       // The first step shows 0% and fetches a.jpg straight into its image folder.
       EXPECT_EQ(f.text("load"), "0%");
       EXPECT_TRUE(f.entryReq("abc", "a.jpg").active);
       EXPECT_EQ(f.entryReq("abc", "a.jpg").path, f.path("image_actu/abc/a.jpg"));
     },
     "entry loading"},
    {"StepEntryPresent", "entry step",
     [](F& f) {
       // With every entry present, a step advances the counter, P1 and the selected row without
       // any request; only the earlier index request for a.jpg exists.
       allPresent(f);
       toEntryStep(f);
     },
     [](F& f) { f.clock.advance(10); },
     [](F& f) {
       EXPECT_EQ(f.text("load"), "0%");
       EXPECT_EQ(f.w().tmp, 1);
       EXPECT_EQ(f.w().bar("P1").value, 1);
       EXPECT_EQ(f.w().list("L1").ListIndex(), 1);
       EXPECT_EQ(f.requestsFor(F::entryUrl("abc", "a.jpg")), 1);  // the index request only
     },
     "entry step"},
    {"StepLastEntryPresent", "entry step",
     [](F& f) {
       // The two extra steps of 10 ms each skip a and b, so this event handles the last entry.
       allPresent(f);
       toEntryStep(f);
       f.clock.advance(20);
     },
     [](F& f) { f.clock.advance(10); },
     [](F& f) {
       // The last present entry reads 99%, not 100%. Tok takes over and Turl is no longer armed.
       EXPECT_EQ(f.text("load"), "99%");
       EXPECT_EQ(f.w().tmp, 3);
       EXPECT_FALSE(f.armed("Turl"));
     },
     "finishing"},
    {"BytesArrive", "entry loading", toEntryLoading,
     [](F& f) { ScriptedHttpEngine::progress(f.entryReq("abc", "a.jpg"), "abcd", 16); },
     [](F& f) { EXPECT_EQ(f.w().bar("P11").value, 25); }, "entry loading"},
    {"EntryArrives", "entry loading", toEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "a.jpg"), F::body("a.jpg")); },
     [](F& f) {
       // A stored entry advances the counter and P1 by one, as a present one does.
       EXPECT_EQ(f.w().tmp, 1);
       EXPECT_EQ(f.w().bar("P1").value, 1);
       EXPECT_EQ(f.read("image_actu/abc/a.jpg"), F::body("a.jpg"));
     },
     "entry step"},
    {"LastEntryArrives", "entry loading", toLastEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "c.jpg"), F::body("c.jpg")); },
     [](F& f) {
       // After the last entry, the percentage label and both bars are hidden, and the title moves
       // to the left edge at 5.
       EXPECT_EQ(f.w().tmp, 3);
       EXPECT_FALSE(f.w().label("load").Visible());
       EXPECT_FALSE(f.w().bar("P1").Visible());
       EXPECT_FALSE(f.w().bar("P11").Visible());
       EXPECT_EQ(f.w().label("titre").Left(), 5);
     },
     "finishing"},
    {"TokFires", "finishing", toFinishing, [](F& f) { f.clock.advance(10); },
     [](F& f) {
       // Tok writes the one-line marker and the success caption, and resets both bars.
       EXPECT_EQ(f.w().bar("P1").value, 0);
       EXPECT_EQ(f.w().bar("P11").value, 0);
       EXPECT_EQ(f.text("titre"), "Loading successfull !");
       EXPECT_EQ(f.read("abc_ok"), "\n");
       for (const auto& n : kABC) EXPECT_EQ(f.read("image_actu/abc/" + n), F::body(n));
     },
     "idle"},
    {"StopInIndexLoading", "index loading", toIndexLoading, [](F& f) { f.fire("Tstop"); }, expectCancelled,
     "index loading"},
    {"StopInEntryStep", "entry step", toEntryStep, [](F& f) { f.fire("Tstop"); }, expectCancelled, "entry step"},
    {"StopInEntryLoading", "entry loading", toEntryLoading, [](F& f) { f.fire("Tstop"); },
     [](F& f) {
       // Stopping mid-transfer cancels the request and removes a.jpg's partial file.
       expectCancelled(f);
       EXPECT_FALSE(f.entryReq("abc", "a.jpg").active);
       EXPECT_FALSE(f.has("image_actu/abc/a.jpg"));
     },
     "idle"},
    {"StopInFinishing", "finishing", toFinishing, [](F& f) { f.fire("Tstop"); },
     [](F& f) {
       // A cancel after the last entry keeps all three stored files, though the state stays
       // "finishing".
       expectCancelled(f);
       for (const auto& n : kABC) EXPECT_TRUE(f.has("image_actu/abc/" + n)) << n;
     },
     "finishing"},
    {"StopWhenIdle", "idle", [](F&) {}, [](F& f) { f.fire("Tstop"); }, [](F& f) { EXPECT_EQ(f.text("stop"), "0"); },
     "idle"},
    {"StopInListLoading", "list loading", toListLoading, [](F& f) { f.fire("Tstop"); },
     [](F& f) {
       // While the list is loading, Tstop clears nothing: stop stays "0" and the request keeps
       // running.
       EXPECT_EQ(f.text("stop"), "0");
       EXPECT_TRUE(f.listReq("abc").active);
     },
     "list loading"},
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const Transition& t, std::ostream* os) { *os << t.name; }

class PipelineTransition : public DownloadFixture, public ::testing::WithParamInterface<Transition> {};

// The precondition is asserted, so a broken setup helper does not report as a broken transition.
TEST_P(PipelineTransition, FromStateOnEvent) {
  const Transition& t = GetParam();
  t.setup(*this);
  ASSERT_EQ(state(), t.from);
  t.event(*this);
  t.effects(*this);
  EXPECT_EQ(state(), t.to);
}

// Each generated test takes its row's name, so a failure names the transition.
INSTANTIATE_TEST_SUITE_P(Table, PipelineTransition, ::testing::ValuesIn(kTable),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The loop: percentages, bars, present files.

using Download = DownloadFixture;

// Steps the loop of an item of n entries, recording the label at every step
// and P1 after every entry.
struct Steps {
  // loads holds the percentage label read at each step, before that step's entry answers; bars
  // holds P1 read after each entry is stored.
  std::vector<std::string> loads;
  std::vector<float> bars;
};
// Runs a whole item whose entries are all missing. Each 10 ms advance fires one step, which
// requests the next entry.
Steps stepAll(F& f, const std::string& key, const std::vector<std::string>& names) {
  Steps s;
  f.chooseNow(key);
  ScriptedHttpEngine::complete(f.listReq(key), F::listBody(key, names));
  ScriptedHttpEngine::complete(f.indexReq(key, names[0]), F::body(names[0]));
  for (const auto& n : names) {
    f.clock.advance(10);
    s.loads.push_back(f.text("load"));
    ScriptedHttpEngine::complete(f.entryReq(key, n), F::body(n));
    s.bars.push_back(f.w().bar("P1").value);
  }
  return s;
}

// Four entries read 0, 33, 66 and 99 percent: the last step reads 99%, not 100%. Once done, the
// bars and label are hidden and Tok is armed.
TEST_F(Download, PercentagesOfFourEntries) {
  Steps s = stepAll(*this, "abc", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
  EXPECT_EQ(s.loads, (std::vector<std::string>{"0%", "33%", "66%", "99%"}));
  EXPECT_EQ(s.bars, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_FALSE(w().bar("P1").Visible());
  EXPECT_FALSE(w().bar("P11").Visible());
  EXPECT_FALSE(w().label("load").Visible());
  EXPECT_EQ(w().label("titre").Left(), 5);
  EXPECT_TRUE(armed("Tok"));
}

TEST_F(Download, PercentagesOfTwoEntries) {
  Steps s = stepAll(*this, "abc", {"1.jpg", "2.jpg"});
  EXPECT_EQ(s.loads, (std::vector<std::string>{"0%", "99%"}));
  EXPECT_EQ(s.bars, (std::vector<float>{1, 2}));
}

// A single entry shows 0% and completes with the next Tok.
TEST_F(Download, OneEntryShowsZeroPercent) {
  Steps s = stepAll(*this, "abc", {"only.jpg"});
  EXPECT_EQ(s.loads, (std::vector<std::string>{"0%"}));
  clock.advance(10);
  EXPECT_TRUE(has("abc_ok"));
}

// Each present entry takes exactly one 10 ms step. At 9 ms the counter has not moved; at 10 ms it
// has. Only two requests are made, and unlike a fetched item the bars stay visible, with the label
// still at 99% after Tok.
TEST_F(Download, AllFilesPresentTakeOneTenMillisecondStepEach) {
  const std::vector<std::string> names = {"1.jpg", "2.jpg", "3.jpg", "4.jpg"};
  for (const auto& n : names) write("image_actu/abc/" + n, "here");
  chooseNow("abc");
  clock.advance(100);  // the toolbar shows the bars
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", names));
  ScriptedHttpEngine::complete(indexReq("abc", "1.jpg"), body("1.jpg"));
  std::vector<std::string> loads;
  for (std::size_t i = 0; i < names.size(); ++i) {
    clock.advance(9);
    EXPECT_EQ(w().tmp, static_cast<int>(i)) << i;
    clock.advance(1);
    loads.push_back(text("load"));
    EXPECT_EQ(w().tmp, static_cast<int>(i + 1));
  }
  EXPECT_EQ(loads, (std::vector<std::string>{"0%", "33%", "66%", "99%"}));
  EXPECT_TRUE(armed("Tok"));
  EXPECT_TRUE(w().bar("P1").Visible());
  EXPECT_EQ(w().socket("charge").busy(), false);
  EXPECT_EQ(http.requests.size(), 2u);  // list and local index file
  clock.advance(10);
  EXPECT_EQ(w().bar("P1").value, 0);
  EXPECT_TRUE(w().bar("P1").Visible());
  EXPECT_EQ(text("load"), "99%");
  EXPECT_TRUE(has("abc_ok"));
}

// P11 shows received as a percentage of total. A total of 0 shows 100 once any byte has arrived
// and 0 before that. 3 << 40 out of 4 << 40 gives 75, so 64-bit counts do not overflow here.
TEST_F(Download, ReceiveProgress) {
  struct Case {
    std::int64_t received, total;
    float shown;
  } cases[] = {{0, 0, 0},   {5, 0, 100},   {0, 10, 0},
               {5, 20, 25}, {20, 20, 100}, {std::int64_t{3} << 40, std::int64_t{4} << 40, 75}};
  auto& s = w().socket("charge");
  for (const auto& c : cases) {
    w().charge_ReceiveProgress(s, c.received, c.total, "");
    EXPECT_EQ(w().bar("P11").value, c.shown) << c.received << "/" << c.total;
  }
}

// --- Names and folders.

TEST_F(Download, KeysAndTheirImageFolders) {
  struct Case {
    const char* key;
    const char* base;
  } cases[] = {{"abc", "abc"}, {"abc_1", "abc"}, {"abc_3", "abc"}, {"abc_10", "abc_10"}, {"abc_0", "abc_0"}};
  for (const auto& c : cases) {
    const std::string file = std::string(c.key) + ".jpg";
    runItem(c.key, {file});
    EXPECT_EQ(read(std::string("image_actu/") + c.base + "/" + file), body(file)) << c.key;
    EXPECT_EQ(read(std::string("document_actu/") + c.key + "/index.html"), body(file)) << c.key;
    EXPECT_TRUE(has(std::string(c.key) + ".txt")) << c.key;
    EXPECT_TRUE(has(std::string(c.key) + "_ok")) << c.key;
  }
  // No image folder was made for the keys that share abc's.
  EXPECT_FALSE(has("image_actu/abc_1"));
  EXPECT_FALSE(has("image_actu/abc_3"));
}

// Empty lines and CR LF endings add no rows: two entries, a P1 maximum of 2. The file still keeps
// the list's bytes as they came.
TEST_F(Download, ListWithEmptyLinesAndCrLf) {
  chooseNow("abc");
  const std::string list = "\r\n" + entryUrl("abc", "a.jpg") + "\r\n\r\n\r\n" + entryUrl("abc", "b.jpg") + "\r\n\n";
  ScriptedHttpEngine::complete(listReq("abc"), list);
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  auto& q = w().list("L1");
  ASSERT_EQ(q.ListCount(), 2);
  EXPECT_EQ(q.Row(0), entryUrl("abc", "a.jpg"));
  EXPECT_EQ(q.Row(1), entryUrl("abc", "b.jpg"));
  EXPECT_EQ(w().bar("P1").maximum, 2);
  EXPECT_EQ(read("abc.txt"), list);  // stored as sent
}

// a.jpg is requested twice: once as the local index file and once as an image entry.
TEST_F(Download, FirstEntryIsStoredTwice) {
  runItem("abc", kABC);
  EXPECT_EQ(requestsFor(entryUrl("abc", "a.jpg")), 2);
  EXPECT_EQ(read("document_actu/abc/index.html"), body("a.jpg"));
  EXPECT_EQ(read("image_actu/abc/a.jpg"), body("a.jpg"));
}

// An existing document folder keeps the image folder from being made, though the list is still
// requested.
TEST_F(Download, ExistingDocumentFolderCreatesNoImageFolder) {
  std::filesystem::create_directories(path("document_actu/abc"));
  chooseNow("abc");
  EXPECT_FALSE(has("image_actu/abc"));
  EXPECT_TRUE(listReq("abc").active);
}

// "fr" and "eng" pick their own captions. An unrecognised language gets the English loading
// caption but the French success caption.
TEST_F(Download, CaptionsByLanguage) {
  struct Case {
    const char* lang;
    const char* loading;
    const char* done;
  } cases[] = {{"fr", "Chargement...", "Chargement réussit !"},
               {"eng", "Loading...", "Loading successfull !"},
               {"lang", "Loading...", "Chargement réussit !"}};
  // Each language gets a new key, so no earlier marker short-circuits the choice.
  int i = 0;
  for (const auto& c : cases) {
    const std::string key = "k" + std::to_string(i++);
    w().label("lang").setText(c.lang);
    chooseNow(key);
    EXPECT_EQ(text("titre"), c.loading) << c.lang;
    ScriptedHttpEngine::complete(listReq(key), listBody(key, {"x.jpg"}));
    ScriptedHttpEngine::complete(indexReq(key, "x.jpg"), body("x"));
    finishEntries(key, {"x.jpg"});
    EXPECT_EQ(text("titre"), c.done) << c.lang;
  }
}

// With indic at "done", Tok loads the local copy, arms Tvisu1 and writes the marker, but leaves
// the title as it was.
TEST_F(Download, TokWithDoneShowsTheLocalCopyAndWritesTheMarker) {
  toFinishing(*this);
  w().label("indic").setText("done");
  w().label("titre").setText("before");
  clock.advance(10);
  EXPECT_EQ(mainView().frame().lastLoad(), "file://" + path("document_actu/abc/index.html"));
  EXPECT_TRUE(armed("Tvisu1"));
  EXPECT_EQ(text("titre"), "before");
  EXPECT_EQ(read("abc_ok"), "\n");
}

// An empty body still creates its file. A later item that shares the image folder then counts it
// as present.
TEST_F(Download, EmptyEntryBodyCountsAsPresentLater) {
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", {"a.jpg", "empty.txt"}));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "empty.txt"), "");
  EXPECT_TRUE(has("image_actu/abc/empty.txt"));
  EXPECT_EQ(read("image_actu/abc/empty.txt"), "");
  // abc_2 shares the image folder: the empty file is not fetched again.
  clock.advance(10);
  chooseNow("abc_2");
  ScriptedHttpEngine::complete(listReq("abc_2"), entryUrl("abc", "empty.txt") + "\n");
  // abc_2's index request uses the entry's address but targets abc_2's document folder.
  ScriptedHttpEngine::complete(deref(req(entryUrl("abc", "empty.txt"), "document_actu/abc_2/index.html")), "");
  clock.advance(10);
  EXPECT_EQ(requestsFor(entryUrl("abc", "empty.txt")), 2);  // the first fetch and abc_2's index
  EXPECT_TRUE(armed("Tok"));
}

// --- Cancelling: item abc is interrupted by the choice of item xyz, in each
// state and in both orders of Tstop and Tcharge.

struct CancelCase {
  const char* name;
  std::function<void(F&)> before;  // brings abc just before the state
  std::function<void(F&)> enter;   // enters the state (5 ms before the timers fire)
  const char* state;
  // True schedules Tstop before Tcharge; false schedules them the other way round.
  bool stopFirst;
};

// The enter step for states that the before helper already reaches.
void nothing(F&) {}

const CancelCase kCancels[] = {
    {"ListLoading_ChargeFirst", toListLoading, nothing, "list loading", false},
    {"ListLoading_StopFirst", toListLoading, nothing, "list loading", true},
    {"IndexLoading_ChargeFirst", toIndexLoading, nothing, "index loading", false},
    {"IndexLoading_StopFirst", toIndexLoading, nothing, "index loading", true},
    {"EntryStep_ChargeFirst", toEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "a.jpg"), F::body("a.jpg")); }, "entry step", false},
    {"EntryStep_StopFirst", toEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "a.jpg"), F::body("a.jpg")); }, "entry step", true},
    {"EntryLoading_ChargeFirst", toEntryLoading, nothing, "entry loading", false},
    {"EntryLoading_StopFirst", toEntryLoading, nothing, "entry loading", true},
    {"Finishing_ChargeFirst", toLastEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "c.jpg"), F::body("c.jpg")); }, "finishing", false},
    {"Finishing_StopFirst", toLastEntryLoading,
     [](F& f) { ScriptedHttpEngine::complete(f.entryReq("abc", "c.jpg"), F::body("c.jpg")); }, "finishing", true},
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancel : public DownloadFixture, public ::testing::WithParamInterface<CancelCase> {};

// xyz's a.jpg exists beforehand with its own content, so any write by abc's a.jpg into the wrong
// folder, or a refetch, would show.
TEST_P(Cancel, NewChoiceInEveryState) {
  const CancelCase& c = GetParam();
  // xyz has an entry of the same name as abc's first one, already complete.
  write("image_actu/xyz/a.jpg", "xyz's own a.jpg");
  c.before(*this);
  // Both timers are armed now. They fire 100 ms later, 5 ms after enter runs.
  choose("xyz", c.stopFirst);
  clock.advance(95);
  c.enter(*this);
  ASSERT_EQ(state(), c.state);
  clock.advance(5);  // Tcharge and Tstop fire
  // Both timers have fired: www names xyz's list, the queue is empty, and nothing is being
  // fetched.
  EXPECT_EQ(text("www"), listUrl("xyz"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_FALSE(w().socket("charge").busy());
  // This also fires any step or finish timer the cancelled item left armed. It must write no
  // marker and start no fetch.
  clock.advance(10);  // a pending Turl or Tok fires on the cancelled item
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_FALSE(has("xyz_ok"));
  EXPECT_FALSE(w().socket("charge").busy());
  // The entry of abc that was in flight is gone; complete files stay.
  EXPECT_EQ(has("image_actu/abc/a.jpg"), std::string(c.state) != "entry loading" &&
                                             std::string(c.state) != "list loading" &&
                                             std::string(c.state) != "index loading");
  EXPECT_EQ(read("image_actu/xyz/a.jpg"), "xyz's own a.jpg");
  // A late answer for abc's local index file starts nothing.
  if (ScriptedRequest* r = req(entryUrl("abc", "a.jpg"), "document_actu/abc/index.html"); r && r->active) {
    ScriptedHttpEngine::complete(*r, body("a.jpg"));
    EXPECT_FALSE(armed("Turl"));
    EXPECT_EQ(w().list("L1").ListCount(), 0);
  }
  // xyz then downloads whole; its present a.jpg is not fetched again.
  const std::vector<std::string> names = {"a.jpg", "y.jpg"};
  // xyz's own a.jpg counts as present, so only y.jpg is fetched and the item completes.
  ScriptedHttpEngine::complete(listReq("xyz"), listBody("xyz", names));
  ScriptedHttpEngine::complete(indexReq("xyz", "a.jpg"), body("a.jpg"));
  finishEntries("xyz", names);
  EXPECT_TRUE(has("xyz_ok"));
  EXPECT_EQ(read("image_actu/xyz/a.jpg"), "xyz's own a.jpg");
  EXPECT_EQ(read("image_actu/xyz/y.jpg"), body("y.jpg"));
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_EQ(state(), "idle");
}

INSTANTIATE_TEST_SUITE_P(InEachState, Cancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

// After a skip mid-transfer, a completion delivered directly for c.jpg must not advance the
// counter. With the counter at 0 and the queue emptied, the two counts are equal, yet neither Tok
// nor Turl is armed.
TEST_F(Download, SkipDuringAnEntryRequestThenALateCompletionChangesNothing) {
  toLastEntryLoading(*this);
  ScriptedRequest& c = entryReq("abc", "c.jpg");
  ScriptedHttpEngine::progress(c, "half", 8);
  fire("Tstop");
  expectCancelled(*this);
  EXPECT_FALSE(has("image_actu/abc/c.jpg"));
  EXPECT_TRUE(has("image_actu/abc/a.jpg"));
  // A completion that would still be delivered for the cancelled item, with
  // the count equal to the emptied queue's, neither advances nor completes.
  w().tmp = 0;
  w().charge_DownloadComplete(w().socket("charge"), entryUrl("abc", "c.jpg"), 200, {}, nullptr);
  EXPECT_EQ(w().tmp, 0);
  EXPECT_FALSE(armed("Tok"));
  EXPECT_FALSE(armed("Turl"));
}

// Tok after a cancel loads nothing, writes no marker and leaves the success caption unset, even
// with indic at "done".
TEST_F(Download, TokAfterACancelWritesNoMarker) {
  toFinishing(*this);
  fire("Tstop");
  w().label("indic").setText("done");
  const auto loads = mainView().frame().loads.size();
  clock.advance(10);
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_EQ(mainView().frame().loads.size(), loads);
  EXPECT_NE(text("titre"), "Loading successfull !");
}

// After a stop during index loading, the index file's arrival still refills the queue from www's
// list and clears stop, so the item completes.
TEST_F(Download, CancelWhileTheIndexLoadsRestartsWithTheListOfWww) {
  toIndexLoading(*this);
  fire("Tstop");
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  EXPECT_EQ(text("stop"), "0");
  EXPECT_EQ(w().list("L1").ListCount(), 3);
  finishEntries("abc", kABC);
  EXPECT_TRUE(has("abc_ok"));
}

// --- Failures.

// A bad answer to a request: a response that does not count, or none at all.
struct BadAnswer {
  const char* name;
  std::function<void(ScriptedRequest&, const std::string& body)> answer;
  // How the socket's one trace line about it goes on after the address, for
  // the body the server meant to send.
  std::function<std::string(const std::string& body)> trace;
};
// Makes a bad answer that completes with the given status and the server's body. The trace names
// the status, so even a 302 counts as a failure.
BadAnswer response(const char* name, int status) {
  return {name,
          [status](ScriptedRequest& r, const std::string& body) { ScriptedHttpEngine::complete(r, body, status); },
          [status](const std::string&) { return ": answered with status " + std::to_string(status); }};
}
const BadAnswer kBad[] = {
    response("NotFound", 404),
    response("ServerError", 500),
    response("Redirect", 302),
    {"CutOff", [](ScriptedRequest& r, const std::string& body) { ScriptedHttpEngine::complete(r, body, 200, false); },
     [](const std::string& body) {
       // The request completes with status 200 but not in full. The trace gives the byte count of
       // the body that was received.
       return ": the body was cut short after " + std::to_string(body.size()) + " bytes";
     }},
    {"NoResponse", [](ScriptedRequest& r, const std::string&) { ScriptedHttpEngine::fail(r, "Connection refused"); },
     [](const std::string&) { return std::string(": Connection refused"); }},
    // Announces more than any bound allows: the socket stops at the first
    // piece, at the lesser of its bound and the room left.
    {"AnnouncedPastTheBound",
     [](ScriptedRequest& r, const std::string& body) { ScriptedHttpEngine::progress(r, body, std::int64_t{4} << 30); },
     [](const std::string&) { return std::string(": the body passes the bound of "); }},
};

// Runs each bad answer against the list, the local index file and an entry.
class Failure : public DownloadFixture, public ::testing::WithParamInterface<BadAnswer> {
 protected:
  test_support::TraceCapture trace;
  // Answers the request badly with body, and checks the socket's one line
  // about it (the bound's line ends with a figure that depends on the room).
  void answer(ScriptedRequest& r, const std::string& body, const std::string& socket, const std::string& url) {
    GetParam().answer(r, body);
    // A bad answer must produce exactly one trace line. The check on its start leaves room for the
    // bound figure, which depends on the room left.
    ASSERT_EQ(trace.lines.size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_TRUE(trace.hasLineStartingWith("HTTPSocket " + socket + ": " + url + GetParam().trace(body)))
        << trace.lines[0];
  }
};

// A failed list is not stored, requests nothing further and arms Tvisu1. 100 ms later the title is
// blank and the pipeline idle.
TEST_P(Failure, OfTheListStartsNothing) {
  chooseNow("abc");
  answer(listReq("abc"), listBody("abc", kABC), "mySocket", listUrl("abc"));
  EXPECT_FALSE(listReq("abc").active);
  EXPECT_FALSE(has("abc.txt"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_EQ(http.requests.size(), 1u);
  EXPECT_TRUE(armed("Tvisu1"));
  clock.advance(100);
  EXPECT_EQ(text("titre"), "");
  EXPECT_EQ(state(), "idle");
}

// A failed index file is not stored and the loop never starts: no queue, no Turl.
TEST_P(Failure, OfTheLocalIndexFileStartsNoLoop) {
  toIndexLoading(*this);
  answer(indexReq("abc", "a.jpg"), "<h1>Error</h1>", "index", entryUrl("abc", "a.jpg"));
  EXPECT_FALSE(has("document_actu/abc/index.html"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_FALSE(armed("Turl"));
  EXPECT_TRUE(armed("Tvisu1"));
  EXPECT_EQ(state(), "idle");
}

// A failed entry still advances the counter and P1, so the loop goes on to c.jpg. At Tok the item
// is left unfinished: no marker, no local load, queue and P1 cleared.
TEST_P(Failure, OfAnEntryAdvancesButDoesNotCompleteTheItem) {
  toEntryStep(*this);
  w().label("indic").setText("done");
  const auto loads = mainView().frame().loads.size();
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  answer(entryReq("abc", "b.jpg"), "<h1>Error</h1>", "charge", entryUrl("abc", "b.jpg"));
  EXPECT_FALSE(has("image_actu/abc/b.jpg"));
  EXPECT_EQ(w().tmp, 2);
  EXPECT_EQ(w().bar("P1").value, 2);
  clock.advance(10);
  EXPECT_EQ(text("load"), "99%");
  ScriptedHttpEngine::complete(entryReq("abc", "c.jpg"), body("c.jpg"));
  EXPECT_TRUE(armed("Tok"));
  clock.advance(10);  // Tok
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_EQ(mainView().frame().loads.size(), loads);
  EXPECT_NE(text("titre"), "Loading successfull !");
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_EQ(w().bar("P1").value, 0);
  EXPECT_TRUE(armed("Tvisu1"));

  // Chosen again, only the missing entry is fetched, and the item completes.
  const auto before = http.requests.size();
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  finishEntries("abc", kABC);
  // Three new requests: the list, the index file and b.jpg. a and c are present, so they are
  // skipped.
  EXPECT_EQ(http.requests.size(), before + 3);  // list, local index file, b.jpg
  EXPECT_EQ(read("image_actu/abc/b.jpg"), body("b.jpg"));
  EXPECT_TRUE(has("abc_ok"));
  EXPECT_EQ(mainView().frame().lastLoad(), "file://" + path("document_actu/abc/index.html"));
}

void PrintTo(const BadAnswer& a, std::ostream* os) { *os << a.name; }

INSTANTIATE_TEST_SUITE_P(BadAnswers, Failure, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bounds on what the server can make an item take.

TEST_F(Download, AnEntryPastItsBoundStopsThereAndFails) {
  // An entry bound of 100 bytes becomes the socket's body limit. The first 60 bytes keep the
  // transfer going; the next 60 cross the bound.
  test_support::TraceCapture trace;
  downloadLimits().entryBytes = 100;
  toEntryLoading(*this);
  EXPECT_EQ(w().socket("charge").BodyLimit(), 100);
  ScriptedRequest& a = entryReq("abc", "a.jpg");
  // A declared total of 0 means no length is announced, so the bound can only be reached by
  // counting the bytes received.
  ScriptedHttpEngine::progress(a, std::string(60, 'x'), 0);
  EXPECT_TRUE(a.active);
  EXPECT_TRUE(has("image_actu/abc/a.jpg"));
  ScriptedHttpEngine::progress(a, std::string(60, 'x'), 0);
  EXPECT_FALSE(a.active);  // the transfer is stopped at the bound
  EXPECT_EQ(trace.lines, std::vector<std::string>{"HTTPSocket charge: " + entryUrl("abc", "a.jpg") +
                                                  ": the body passes the bound of 100 bytes"});
  // The partial file goes. The loop still moves on (counter 1, Turl armed), and the other entries
  // are stored, but the item never gets its marker.
  EXPECT_FALSE(has("image_actu/abc/a.jpg"));
  EXPECT_EQ(w().tmp, 1);
  EXPECT_TRUE(armed("Turl"));
  finishEntries("abc", kABC);
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_TRUE(has("image_actu/abc/b.jpg"));
}

// Bytes stored during one item count against the item's bound. With a and b stored, c's socket is
// limited to the 5 bytes left.
TEST_F(Download, EntriesPastTheItemBoundFail) {
  // a.jpg and b.jpg fit; 5 bytes are left for c.jpg.
  downloadLimits().itemBytes = static_cast<std::int64_t>(body("a.jpg").size() + body("b.jpg").size() + 5);
  toLastEntryLoading(*this);
  EXPECT_EQ(w().socket("charge").BodyLimit(), 5);
  test_support::TraceCapture trace;
  ScriptedHttpEngine::complete(entryReq("abc", "c.jpg"), body("c.jpg"));
  EXPECT_EQ(trace.lines, std::vector<std::string>{"HTTPSocket charge: " + entryUrl("abc", "c.jpg") +
                                                  ": the body passes the bound of 5 bytes"});
  EXPECT_FALSE(has("image_actu/abc/c.jpg"));
  EXPECT_EQ(read("image_actu/abc/b.jpg"), body("b.jpg"));
  EXPECT_TRUE(armed("Tok"));
  clock.advance(10);
  EXPECT_FALSE(has("abc_ok"));

  // The count starts again with the next list: chosen again, c.jpg fits.
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  finishEntries("abc", kABC);
  EXPECT_EQ(read("image_actu/abc/c.jpg"), body("c.jpg"));
  EXPECT_TRUE(has("abc_ok"));
}

// A list of exactly its bound, with lines of exactly theirs, is accepted. One byte less on the
// list is refused by the socket; one less on a line is refused when the stored list is read.
TEST_F(Download, ListBounds) {
  const std::string list = listBody("abc", kABC);
  const auto line = static_cast<std::int64_t>(entryUrl("abc", "a.jpg").size());
  const auto size = static_cast<std::int64_t>(list.size());
  struct Case {
    std::int64_t listBytes, lineBytes;
    bool accepted;
    std::string trace;  // the one line that tells why a list was refused
  } cases[] = {
      {size, line, true, ""},
      {size - 1, line, false,
       "HTTPSocket mySocket: " + listUrl("abc") + ": the body passes the bound of " + std::to_string(size - 1) +
           " bytes"},
      {size, line - 1, false, "list " + path("abc.txt") + ": a line passes " + std::to_string(line - 1) + " bytes"}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    downloadLimits().listBytes = c.listBytes;
    downloadLimits().lineBytes = c.lineBytes;
    const auto before = http.requests.size();
    chooseNow("abc");
    test_support::TraceCapture trace;
    ScriptedHttpEngine::complete(listReq("abc"), list);
    EXPECT_EQ(trace.lines, c.trace.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.trace});
    EXPECT_EQ(has("abc.txt"), c.accepted);
    EXPECT_EQ(w().list("L1").ListCount(), c.accepted ? 3 : 0);
    // An accepted list goes on to request the local index file: two requests against one.
    EXPECT_EQ(http.requests.size(), before + (c.accepted ? 2 : 1));  // the local index file, or nothing
    EXPECT_EQ(armed("Tvisu1"), !c.accepted);
    // Stop and a long wait bring the pipeline back to idle between cases.
    fire("Tstop");
    clock.advance(1000);
  }
}

// A line of several thousand bytes is cut to at most 600 bytes and marked with " more bytes)".
// Where characters take more than one byte, the cut still leaves valid UTF-8. A short line passes
// unchanged.
TEST_F(Download, TraceLinesStayReadable) {
  test_support::TraceCapture trace;
  std::vector<std::string>& lines = trace.lines;
  // An entry address as long as a list line may be, failing: its trace line is cut.
  const std::string name = std::string(7000, 'e') + ".jpg";
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", {"a.jpg", name}));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  lines.clear();
  ScriptedHttpEngine::fail(entryReq("abc", name));
  // Text with characters of several bytes is cut between characters.
  std::string accents;
  while (accents.size() < 2000) accents += "é€";
  platform::DebugMessage(accents);
  platform::DebugMessage("short line");

  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("HTTPSocket charge: " + contentBase(), 0), 0u) << lines[0];
  for (const auto& l : {lines[0], lines[1]}) {
    EXPECT_LE(l.size(), 600u);
    EXPECT_NE(l.find(" more bytes)"), std::string::npos);
    EXPECT_TRUE(g_utf8_validate(l.data(), static_cast<gssize>(l.size()), nullptr));
  }
  EXPECT_EQ(lines[2], "short line");
}

// A list of nothing but empty lines makes no further request and leaves the pipeline idle, with no
// marker.
TEST_F(Download, ListOfOnlyEmptyLinesRequestsNothing) {
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), "\n\r\n\n");
  EXPECT_EQ(http.requests.size(), 1u);
  EXPECT_TRUE(armed("Tvisu1"));
  EXPECT_EQ(state(), "idle");
  clock.advance(1000);
  EXPECT_FALSE(has("abc_ok"));
}

// A row already in the queue is removed before the list's rows go in, and is never requested.
TEST_F(Download, ListArrivingEmptiesTheQueueFirst) {
  chooseNow("abc");
  w().list("L1").AddRow(entryUrl("old", "stale.jpg"));
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  EXPECT_EQ(w().list("L1").ListCount(), 3);
  EXPECT_TRUE(indexReq("abc", "a.jpg").active);
  EXPECT_EQ(requestsFor(entryUrl("old", "stale.jpg")), 0);
}

// abc's index answer arrives while xyz's list is still coming in. It is ignored: no step, no
// queue, no index for xyz. xyz then completes on its own answers.
TEST_F(Download, LateIndexOfAnEarlierItemWhileTheNextListArrives) {
  toIndexLoading(*this);
  chooseNow("xyz");  // Tcharge then Tstop: www names xyz, its list is arriving
  ScriptedHttpEngine::progress(listReq("xyz"), entryUrl("xyz", "x1.jpg") + "\n", 100);
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  EXPECT_FALSE(armed("Turl"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_FALSE(has("document_actu/xyz/index.html"));
  ScriptedHttpEngine::complete(listReq("xyz"), listBody("xyz", {"x1.jpg", "x2.jpg"}));
  ScriptedHttpEngine::complete(indexReq("xyz", "x1.jpg"), body("x1.jpg"));
  finishEntries("xyz", {"x1.jpg", "x2.jpg"});
  EXPECT_EQ(read("document_actu/xyz/index.html"), body("x1.jpg"));
  EXPECT_TRUE(has("xyz_ok"));
}

// After abc is chosen again, the earlier index answer is ignored. Only the index request that
// follows the new list arms the step.
TEST_F(Download, IndexOfTheSameItemWhileItsListIsFetchedAgain) {
  toIndexLoading(*this);
  chooseNow("abc");  // chosen again: the list is fetched anew
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  EXPECT_FALSE(armed("Turl"));
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  EXPECT_TRUE(armed("Turl"));
  EXPECT_EQ(w().list("L1").ListCount(), 3);
}

// Choosing a complete item shows it and leaves abc's list running. That list's late answer fills
// no queue and requests nothing.
TEST_F(Download, LateListOfAnEarlierItemIsIgnored) {
  toListLoading(*this);
  // xyz is complete: choosing it shows it and leaves abc's list running.
  write("xyz_ok", "\n");
  chooseNow("xyz");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_EQ(http.requests.size(), 1u);
}

// A step on a queue that Tstop has emptied disarms itself without arming Tok and makes no request.
TEST_F(Download, TurlOnAnEmptiedQueueEndsItsStep) {
  toEntryStep(*this);
  fire("Tstop");
  const auto n = http.requests.size();
  clock.advance(10);
  EXPECT_FALSE(armed("Turl"));
  EXPECT_FALSE(armed("Tok"));
  EXPECT_EQ(http.requests.size(), n);
}

// Entries that yield no local name (another host, a ".." or "." path) are never requested but
// still count as done. All five lines advance the counter and the item completes.
TEST_F(Download, EntriesWithoutALocalNameCountAsDone) {
  const std::string base = contentBase();
  const std::string list = entryUrl("abc", "a.jpg") + "\n" + "http://short/x.jpg\n" + base + "abc/../b\n" + base +
                           "abc/./c\n" + entryUrl("abc", "d.jpg") + "\n";
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), list);
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  finishEntries("abc", {"a.jpg", "d.jpg"});
  EXPECT_EQ(requestsFor("http://short/x.jpg"), 0);
  EXPECT_EQ(requestsFor(base + "abc/../b"), 0);
  EXPECT_EQ(w().tmp, 5);
  EXPECT_TRUE(has("image_actu/abc/d.jpg"));
  EXPECT_TRUE(has("abc_ok"));
}

// For each title that does not name a valid item, choosing makes no request, throws nothing and
// leaves no file changed anywhere under the data folder's parent. Among them are titles that would
// name the program's page or another item's marker.
TEST_F(Download, InvalidItemsRequestMakeAndRemoveNothing) {
  const std::string titles[] = {
      "web://elsewhere.example/vostrim1/actu/data_morvane/abc/load.html",
      platform::Replace(contentBase(), "http", "web") + "../up/load.html",
      platform::Replace(contentBase(), "http", "web") + "a/b/load.html",
      "",
      "menu",
      // Titles without "/load.html" whose list file would be one of the
      // program's own files or another item's marker.
      platform::Replace(contentBase(), "http", "web") + "intro.htm",
      platform::Replace(contentBase(), "http", "web") + "xyz_ok",
  };
  write("xyz_ok", "\n");
  write("intro.htm", "the program's page");
  // Lists every path under the data folder's parent, to compare before and after.
  const auto listing = [&] {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(dataPath()).parent_path()))
      v.push_back(e.path().string());
    return v;
  };
  const auto before = listing();
  for (const auto& t : titles) {
    w().label("url").setText(t);
    // Arms both timers, as a choice does, so the 100 ms advance runs them on the invalid title.
    w().timer("Tcharge").setMode(1);
    w().timer("Tstop").setMode(1);
    EXPECT_NO_THROW(clock.advance(100)) << t;
    EXPECT_TRUE(http.requests.empty()) << t;
    EXPECT_EQ(listing(), before) << t;
    EXPECT_EQ(state(), "idle") << t;
    EXPECT_NO_THROW(clock.advance(100)) << t;
  }
  // The loop handlers met with an invalid www do nothing.
  w().label("www").setText("http://elsewhere.example/x.txt");
  for (const char* t : {"Turl", "Tok", "Tstop"}) EXPECT_NO_THROW(fire(t)) << t;
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(read("intro.htm"), "the program's page");
  EXPECT_EQ(read("xyz_ok"), "\n");
}

}  // namespace
}  // namespace morvane::testing
