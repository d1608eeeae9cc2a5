// The whole item download over libsoup: the news window on the GLib main loop
// fetches an item from a content server on 127.0.0.1 (port chosen by the
// system) into its data folder.
#include <glib.h>

#include <functional>

#include "platform/core/event_loop.h"
#include "platform/core/text.h"
#include "tests/support/content_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/raw_server.h"
#include "tests/support/served_window_fixture.h"
#include "tests/support/trace_capture.h"
#include "tests/support/window_fixture.h"
#include "window/download_limits.h"

namespace morvane::testing {
namespace {

using test_support::runUntil;

// Must equal the path part of contentBase(): lists name entries by contentBase() addresses, and
// only their origin is swapped for the content server's, while the server looks bodies up by this
// path.
const std::string kPath = "/vostrim1/actu/data_morvane/";
// How long a whole download may take, under sanitizers too.
constexpr int kDownloadGuardMs = 30000;

// Bytes 0..255 repeated, shifted by seed, n of them.
std::shared_ptr<const std::string> bytes(std::size_t n, int seed) {
  // Byte i is (7*i + seed) mod 256. For seed 1 that gives 1, 8, 15, …, and byte 37 is 260 & 0xFF =
  // 4. Since 7 is odd, every 256 bytes hold each value once.
  auto s = std::make_shared<std::string>(n, '\0');
  for (std::size_t i = 0; i < n; ++i) (*s)[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

// The item "news" with its two good entries, a.jpg and c.jpg; a test adds
// its list and whatever else it needs.
ContentServer::Bodies twoGoodEntries() {
  // a.jpg and c.jpg differ in size and seed, so a body stored under the wrong name fails the byte
  // comparison.
  ContentServer::Bodies bodies;
  bodies[kPath + "news/a.jpg"] = bytes(5000, 1);
  bodies[kPath + "news/c.jpg"] = bytes(7000, 3);
  return bodies;
}

class DownloadPipeline : public ServedWindowFixture {
 protected:
  // The I/O timeout is restored after the base teardown, so a case that set it to 1 s cannot slow
  // later tests in the same process.
  void TearDown() override {
    ServedWindowFixture::TearDown();
    platform::SoupHttpEngine::setIoTimeout(savedTimeout);
  }

  // Read when the fixture is constructed, before any test body or case setup changes the timeout.
  const unsigned savedTimeout = platform::SoupHttpEngine::ioTimeout();

  // Chooses the item as the title watcher does and waits until the pipeline
  // is idle again.
  bool download(const std::string& key) { return chooseAndWait(key, kDownloadGuardMs); }
  // The trace of a failure: one line that begins with start and holds part.
  void expectTrace(const std::string& start, const std::string& part) {
    // A failure must leave exactly one trace line, and that line must hold part exactly once.
    ASSERT_EQ(trace.lines.size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_TRUE(trace.hasLineStartingWith(start)) << trace.lines[0];
    EXPECT_EQ(trace.count(part), 1) << trace.lines[0];
  }
  test_support::TraceCapture trace;
  // Paths are relative to the window's data folder.
  std::string read(const std::string& rel) { return platform::FolderItem::fromPath(dataPath() + "/" + rel)->readAll(); }
  bool has(const std::string& rel) { return platform::FolderItem::fromPath(dataPath() + "/" + rel)->Exists(); }
};

TEST_F(DownloadPipeline, OneItemIsStoredByteForByte) {
  const std::vector<std::pair<std::string, std::size_t>> entries = {
      {"index.htm", 2000}, {"photo.jpg", 300000}, {"empty.txt", 0}, {"style.css", 1}, {"big.bin", 3 * 1024 * 1024}};
  ContentServer::Bodies bodies;
  // Odd positions (seed 1, 3, 5 after the increment) end in "\r\n" and even ones in "\n\n", so the
  // list mixes CRLF endings with blank lines.
  std::string list;
  int seed = 0;
  for (const auto& [name, size] : entries) {
    bodies[kPath + "news/" + name] = bytes(size, seed++);
    list += contentBase() + "news/" + name + (seed % 2 ? "\r\n" : "\n\n");
  }
  // The list is served under preload_morvane/ and stored as news_2.txt unchanged, CRLFs included.
  bodies[kPath + "preload_morvane/news_2.txt"] = std::make_shared<const std::string>(list);
  serve(bodies);

  ASSERT_TRUE(download("news_2"));
  EXPECT_EQ(read("news_2.txt"), list);
  // index.htm is stored as the item's document under the item key. The other entries go to
  // image_actu/ under the folder named in their address, here "news".
  EXPECT_EQ(read("document_actu/news_2/index.html"), *bodies[kPath + "news/index.htm"]);
  for (const auto& [name, size] : entries) {
    const std::string got = read("image_actu/news/" + name);
    EXPECT_EQ(got.size(), size) << name;
    EXPECT_TRUE(got == *bodies[kPath + "news/" + name]) << name;
  }
  // A complete item leaves a marker file holding one newline.
  EXPECT_EQ(read("news_2_ok"), "\n");
  EXPECT_EQ(w().label("titre").Text(), "Chargement réussit !");
  // tmp counts every entry handled, here 5.
  EXPECT_EQ(w().tmp, static_cast<int>(entries.size()));
}

// b.jpg has no body, so the server answers 404. c.jpg is still fetched afterwards, but the item
// gets no _ok marker.
TEST_F(DownloadPipeline, AMissingEntryLeavesTheItemIncomplete) {
  ContentServer::Bodies bodies = twoGoodEntries();
  bodies[kPath + "preload_morvane/news.txt"] = std::make_shared<const std::string>(
      contentBase() + "news/a.jpg\n" + contentBase() + "news/b.jpg\n" + contentBase() + "news/c.jpg\n");
  serve(bodies);

  ASSERT_TRUE(download("news"));
  EXPECT_TRUE(has("image_actu/news/a.jpg"));
  EXPECT_FALSE(has("image_actu/news/b.jpg"));  // the server's 404 page is not kept
  EXPECT_TRUE(read("image_actu/news/c.jpg") == *bodies[kPath + "news/c.jpg"]);
  EXPECT_FALSE(has("news_ok"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
}

// The list itself is a 404. download() still returns true because the pipeline goes idle again.
TEST_F(DownloadPipeline, AMissingListStartsNothing) {
  serve({});
  ASSERT_TRUE(download("gone"));
  EXPECT_FALSE(has("gone.txt"));
  EXPECT_FALSE(has("document_actu/gone/index.html"));
  EXPECT_FALSE(has("gone_ok"));
}

// --- Requests that end without a usable body, on real sockets.

const std::string kRawPath = kPath + "news/";
// Announces 1000 bytes but sends only the 10 of "0123456789", which is why the trace reads "cut
// short after 10 bytes".
const std::string kCut = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n0123456789";

// A chunked body of 1 MiB in small steps, far past any bound a test sets.
test_support::RawServer::Script endlessBody() {
  test_support::RawServer::Script s{{{0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}}, false};
  // Each step is one chunk of 0x4000 = 16384 'z' bytes, and 64 of them make 1 MiB.
  for (int i = 0; i < 64; ++i) s.steps.push_back({2, "4000\r\n" + std::string(16 * 1024, 'z') + "\r\n"});
  return s;
}

struct BadEntry {
  const char* name;
  // The address of the bad entry; may set up the raw server and the bounds.
  std::function<std::string(test_support::RawServer&, const ContentServer::Bodies&)> address;
  // The file that must not exist afterwards; empty when there is no local name to check.
  const char* localName;
  bool transferStopped;  // the raw server sees its connection dropped
  const char* trace;     // a part of the one trace line that tells why
};

// Each bad address is listed third, after a.jpg and c.jpg, so the test can show that the good
// entries before it survive.
const BadEntry kBadEntries[] = {
    {"CutShortUnderConnectionClose",
     [](test_support::RawServer& raw, const ContentServer::Bodies&) {
       // The raw server path has the content path's shape, so the local name is still cut.jpg.
       raw.scripts[kRawPath + "cut.jpg"] = {{{0, kCut}}, true};
       return raw.url(kRawPath + "cut.jpg");
     },
     "cut.jpg", false, ": the body was cut short after 10 bytes"},
    {"NoConnection",
     [](test_support::RawServer&, const ContentServer::Bodies&) {
       return "http://127.0.0.1:" + std::to_string(test_support::refusedPort()) + kRawPath + "gone.jpg";
     },
     "gone.jpg", false, "Connection refused"},
    {"NeverAnswered",
     [](test_support::RawServer& raw, const ContentServer::Bodies&) {
       // A 1 s timeout with a script that never answers produces the trace's "within 1 s".
       platform::SoupHttpEngine::setIoTimeout(1);
       raw.scripts[kRawPath + "silent.jpg"] = {{}, false};
       return raw.url(kRawPath + "silent.jpg");
     },
     "silent.jpg", false, ": the response headers did not end within 1 s"},
    {"LocalNameTooLong",
     [](test_support::RawServer&, const ContentServer::Bodies&) {
       // A 300-byte file name exceeds the usual 255-byte name limit, so the local file cannot be
       // created.
       return contentBase() + "news/" + std::string(300, 'n');
     },
     "", false, ": cannot create "},
    {"OtherScheme",
     [](test_support::RawServer&, const ContentServer::Bodies&) {
       return std::string("file:///x/y/z/a/b/c/news/f.jpg");
     },
     "f.jpg", false, ": not an http:// address"},
    {"EndlessPastTheEntryBound",
     [](test_support::RawServer& raw, const ContentServer::Bodies&) {
       // 64 KiB = 65536, the bound named in the trace. The 1 MiB body passes it, so the download
       // is stopped mid-transfer.
       downloadLimits().entryBytes = 64 * 1024;
       raw.scripts[kRawPath + "endless.jpg"] = endlessBody();
       return raw.url(kRawPath + "endless.jpg");
     },
     "endless.jpg", true, ": the body passes the bound of 65536 bytes"},
    {"PastTheItemBound",
     [](test_support::RawServer& raw, const ContentServer::Bodies& bodies) {
       // a.jpg and c.jpg fit; ten bytes more are left for the last entry.
       downloadLimits().itemBytes = static_cast<std::int64_t>(bodies.at(kRawPath + "a.jpg")->size() +
                                                              bodies.at(kRawPath + "c.jpg")->size() + 10);
       // The item bound is 5000 + 7000 + 10 = 12010, so only 10 bytes remain for endless.jpg once
       // a.jpg and c.jpg are stored.
       raw.scripts[kRawPath + "endless.jpg"] = endlessBody();
       return raw.url(kRawPath + "endless.jpg");
     },
     "endless.jpg", true, ": the body passes the bound of 10 bytes"},
};

// Prints the case name in gtest output instead of dumping the struct's bytes.
void PrintTo(const BadEntry& c, std::ostream* os) { *os << c.name; }

class BadEntries : public DownloadPipeline, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadEntries, FailTheEntryAndTheLoopGoesOn) {
  test_support::RawServer raw;
  ContentServer::Bodies bodies = twoGoodEntries();
  // Computed before the list is built, since the list needs this address and setup may add scripts
  // or change bounds.
  const std::string bad = GetParam().address(raw, bodies);
  bodies[kPath + "preload_morvane/news.txt"] =
      std::make_shared<const std::string>(contentBase() + "news/a.jpg\n" + contentBase() + "news/c.jpg\n" + bad + "\n");
  serve(bodies);

  ASSERT_TRUE(download("news"));
  expectTrace("HTTPSocket charge: " + bad, GetParam().trace);
  EXPECT_TRUE(read("image_actu/news/a.jpg") == *bodies[kRawPath + "a.jpg"]);
  EXPECT_TRUE(read("image_actu/news/c.jpg") == *bodies[kRawPath + "c.jpg"]);
  // Skipped for cases with no local name to check.
  if (*GetParam().localName != '\0') {
    EXPECT_FALSE(has(std::string("image_actu/news/") + GetParam().localName));
  }
  EXPECT_FALSE(has("news_ok"));
  // The failed entry counts too: 3 entries handled.
  EXPECT_EQ(w().tmp, 3);
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_NE(w().label("titre").Text(), "Chargement réussit !");
  // Only a transfer stopped mid-body is seen as exactly one client close; up to 5000 ms is allowed
  // for it.
  if (GetParam().transferStopped) {
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }, 5000));
  }
}

INSTANTIATE_TEST_SUITE_P(OnRealSockets, BadEntries, ::testing::ValuesIn(kBadEntries),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadList {
  const char* name;
  // Sets up the bodies, the raw server and the bounds; returns the origin
  // that the content server's addresses go to (empty: the content server).
  std::function<std::string(test_support::RawServer&, ContentServer::Bodies&)> setup;
  // Whether news.txt remains in the data folder afterwards.
  bool listKept;
  const char* traceStart;  // the one trace line that tells why begins so, and holds
  const char* trace;       // this
};

// Two lines naming the good entries, 2 × (contentBase() + "news/x.jpg\n").
std::string goodList() { return contentBase() + "news/a.jpg\n" + contentBase() + "news/c.jpg\n"; }

const BadList kBadLists[] = {
    {"CutShortUnderConnectionClose",
     [](test_support::RawServer& raw, ContentServer::Bodies&) {
       // raw.url("") is the raw server's origin, so every content address, the list first, is sent
       // there and gets the cut body.
       raw.scripts[kPath + "preload_morvane/news.txt"] = {{{0, kCut}}, true};
       return raw.url("");
     },
     false, "HTTPSocket mySocket: ", "/preload_morvane/news.txt: the body was cut short after 10 bytes"},
    {"NoConnection",
     [](test_support::RawServer&, ContentServer::Bodies&) {
       // Every content address goes to a port that refuses connections.
       return "http://127.0.0.1:" + std::to_string(test_support::refusedPort());
     },
     false, "HTTPSocket mySocket: ", "Connection refused"},
    {"NeverAnswered",
     [](test_support::RawServer& raw, ContentServer::Bodies&) {
       platform::SoupHttpEngine::setIoTimeout(1);
       raw.scripts[kPath + "preload_morvane/news.txt"] = {{}, false};
       return raw.url("");
     },
     false, "HTTPSocket mySocket: ", "/preload_morvane/news.txt: the response headers did not end within 1 s"},
    {"PastTheListBound",
     [](test_support::RawServer&, ContentServer::Bodies& bodies) {
       // Whole copies of goodList are added until the list is over 4000 bytes, so it passes the
       // bound set below.
       std::string list;
       while (list.size() <= 4000) list += goodList();
       bodies[kPath + "preload_morvane/news.txt"] = std::make_shared<const std::string>(list);
       downloadLimits().listBytes = 4000;
       return std::string();
     },
     false, "HTTPSocket mySocket: ", ": the body passes the bound of 4000 bytes"},
    {"LinePastTheLineBound",
     [](test_support::RawServer&, ContentServer::Bodies& bodies) {
       // 9000 'l' bytes plus the address put one line past 8192 bytes, even though the whole list
       // stays small.
       bodies[kPath + "preload_morvane/news.txt"] =
           std::make_shared<const std::string>(goodList() + contentBase() + "news/" + std::string(9000, 'l') + "\n");
       return std::string();
     },
     false, "list ", "news.txt: a line passes 8192 bytes"},
    {"FirstEntryWithoutConnection",
     [](test_support::RawServer&, ContentServer::Bodies& bodies) {
       // The list arrives and is kept, but its first entry fails with "HTTPSocket index:", and
       // nothing after it is fetched, the good a.jpg and c.jpg included.
       bodies[kPath + "preload_morvane/news.txt"] = std::make_shared<const std::string>(
           "http://127.0.0.1:" + std::to_string(test_support::refusedPort()) + kRawPath + "a.jpg\n" + goodList());
       // Empty: all addresses go to the content server.
       return std::string();
     },
     true, "HTTPSocket index: ", "Connection refused"},
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.name; }

class BadLists : public DownloadPipeline, public ::testing::WithParamInterface<BadList> {};

TEST_P(BadLists, StartNothing) {
  test_support::RawServer raw;
  ContentServer::Bodies bodies = twoGoodEntries();
  // The good list is set first so setup can overwrite it for its own case.
  bodies[kPath + "preload_morvane/news.txt"] = std::make_shared<const std::string>(goodList());
  const std::string origin = GetParam().setup(raw, bodies);
  serve(bodies, origin);

  // Success here means only that the pipeline went idle. The checks below show it stopped without
  // starting the item.
  ASSERT_TRUE(download("news"));
  expectTrace(GetParam().traceStart, GetParam().trace);
  // The strip leaves "Chargement..." and the bars: nothing is loading any more.
  ASSERT_TRUE(
      runUntil([this] { return !w().timer("Tvisu2").armed() && !w().timer("Tvisu1").armed(); }, kDownloadGuardMs));
  // Once both timers are idle, the title is cleared and the progress bar is hidden.
  EXPECT_EQ(w().label("titre").Text(), "");
  EXPECT_FALSE(w().bar("P1").Visible());
  // Only the case whose list arrived whole keeps news.txt.
  EXPECT_EQ(has("news.txt"), GetParam().listKept);
  EXPECT_FALSE(has("document_actu/news/index.html"));
  EXPECT_FALSE(has("image_actu/news/a.jpg"));
  EXPECT_FALSE(has("image_actu/news/c.jpg"));
  EXPECT_FALSE(has("news_ok"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(OnRealSockets, BadLists, ::testing::ValuesIn(kBadLists),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane::testing
