// HTTPSocket over libsoup against servers in this process on 127.0.0.1:
// a page server for ordinary responses and a raw socket service that writes
// hand-made responses (bodies cut short, slow bodies, bodies that never end).
#include "platform/net/http_socket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"
#include "platform/files/folder_item.h"
#include "platform/net/soup_engine.h"
#include "tests/support/file_checks.h"
#include "tests/support/main_loop.h"
#include "tests/support/page_server.h"
#include "tests/support/raw_server.h"

using platform::FolderItem;
using platform::FolderItemPtr;
using platform::HTTPSocket;
using platform::InternetHeaders;
using platform::SoupHttpEngine;

namespace {

// Owners of a session, a request, a listening socket: none can be copied.
static_assert(!std::is_copy_constructible_v<platform::SoupHttpEngine>);
static_assert(!std::is_copy_constructible_v<platform::HTTPSocket>);
static_assert(!std::is_copy_constructible_v<test_support::PageServer>);
static_assert(!std::is_copy_constructible_v<test_support::RawServer>);

using test_support::RawServer;
using test_support::refusedPort;
using test_support::runUntil;

// Ordinary responses from libsoup's own server.
struct SoupTestServer : test_support::PageServer {
  static constexpr const char* kPlain = "hello, world\nsecond line\n";
  static constexpr const char* kMissing = "<html>no such page</html>";
  // Starts like gzip data; a decoder would reject it or change it.
  static constexpr char kGzip[] = "\x1f\x8b\x08\x00raw bytes as sent";

  SoupTestServer() {
    pages["/plain"] = {kPlain, "text/plain"};
    Page chunked("", "");
    chunked.chunks = {"first,", "second,", "third"};
    pages["/chunked"] = chunked;
    pages["/gzip"] = {
        std::string(kGzip, sizeof kGzip - 1), "application/octet-stream", 200, {{"Content-Encoding", "gzip"}}};
    fallback = Page(kMissing, "text/html", 404);
  }
  // A header of the last request; "-" when absent.
  std::string seen(const std::string& name) const { return lastHeader(name).value_or("-"); }
};

struct Completion {
  std::string url;
  int status;
  InternetHeaders headers;
  FolderItemPtr file;
  bool whole;
};
struct Progress {
  std::int64_t received;
  std::int64_t total;
  std::string piece;
};
struct Failure {
  std::string url;
  std::string reason;
  FolderItemPtr file;
};

// Lines of the debug channel, gathered while the object lives.
std::vector<std::string> g_traced;
class Traces {
 public:
  Traces() {
    g_traced.clear();
    platform::DebugMessageEnable(true);
    platform::setTraceSink([](const std::string& line) { g_traced.push_back(line); });
  }
  ~Traces() {
    platform::setTraceSink(nullptr);
    platform::DebugMessageEnable(false);
  }
  Traces(const Traces&) = delete;
  Traces& operator=(const Traces&) = delete;
  const std::vector<std::string>& lines() const { return g_traced; }
  void clear() { g_traced.clear(); }
};

class HttpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLoop(&loop_);
    platform::setHttpEngine(&engine_);
    char templ[] = "/tmp/morvane-http-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = FolderItem::fromPath(templ);
    socket_.DownloadComplete = [this](HTTPSocket& s, const std::string& url, int status, const InternetHeaders& h,
                                      const FolderItemPtr& f) {
      done.push_back({url, status, h, f, s.BodyWhole()});
    };
    socket_.ReceiveProgress = [this](HTTPSocket&, std::int64_t received, std::int64_t total, const std::string& piece) {
      progress.push_back({received, total, piece});
    };
    socket_.Error = [this](HTTPSocket& s, const std::string& url, const std::string& reason, const FolderItemPtr& f) {
      EXPECT_FALSE(s.busy());
      errors.push_back({url, reason, f});
    };
  }
  void TearDown() override {
    socket_.Disconnect();
    // Every request, abandoned ones too, runs to its last callback.
    EXPECT_TRUE(runUntil([] { return SoupHttpEngine::pendingRequests() == 0; }));
    std::filesystem::remove_all(dir_->path());
    platform::setHttpEngine(nullptr);
    platform::setLoop(nullptr);
  }

  FolderItemPtr target(const std::string& name) { return dir_->Child(name); }
  // Gets url into a fresh target and waits for the completion.
  const Completion& fetch(const std::string& url, const std::string& name = "body") {
    std::size_t before = done.size();
    socket_.Get(url, target(name));
    EXPECT_TRUE(runUntil([&] { return done.size() > before; })) << url;
    if (done.size() == before) done.push_back({});
    return done.back();
  }
  // Gets url into the target and waits for the end of the request, which
  // must be an Error and nothing else.
  const Failure& fetchFailing(const std::string& url, const FolderItemPtr& file) {
    const std::size_t before = errors.size();
    socket_.Get(url, file);
    EXPECT_TRUE(socket_.busy());
    EXPECT_TRUE(errors.size() == before) << "raised from inside Get";
    EXPECT_TRUE(runUntil([&] { return errors.size() > before; })) << url;
    EXPECT_TRUE(settled());
    EXPECT_EQ(errors.size(), before + 1) << url;
    EXPECT_TRUE(done.empty()) << url;
    if (errors.size() == before) errors.push_back({});
    return errors.back();
  }
  // Waits until no request of the engine has any work left.
  static bool settled() {
    return runUntil([] { return SoupHttpEngine::pendingRequests() == 0; });
  }
  void waitProgress() {
    std::size_t before = progress.size();
    ASSERT_TRUE(runUntil([&] { return progress.size() > before; }));
  }

  platform::GLibEventLoop loop_;
  SoupHttpEngine engine_;
  FolderItemPtr dir_;
  HTTPSocket socket_{"sock"};
  std::vector<Completion> done;
  std::vector<Progress> progress;
  std::vector<Failure> errors;
};

TEST_F(HttpSocketTest, BodiesAreStoredAsSentWithTheirStatus) {
  SoupTestServer server;
  struct Case {
    const char* path;
    int status;
    std::string body;
    bool chunked;
  } cases[] = {
      {"/plain", 200, SoupTestServer::kPlain, false},
      {"/chunked", 200, "first,second,third", true},
      {"/nothing-here", 404, SoupTestServer::kMissing, false},
      {"/gzip", 200, std::string(SoupTestServer::kGzip, sizeof SoupTestServer::kGzip - 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    progress.clear();
    const Completion& got = fetch(server.url(c.path));
    EXPECT_EQ(got.url, server.url(c.path));
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(got.whole);
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->path(), target("body")->path());
    EXPECT_EQ(got.file->readAll(), c.body);
    // Progress adds up to the body, with the announced total (0 when chunked).
    ASSERT_FALSE(progress.empty());
    std::string joined;
    for (const auto& p : progress) joined += p.piece;
    EXPECT_EQ(joined, c.body);
    EXPECT_EQ(progress.back().received, static_cast<std::int64_t>(c.body.size()));
    EXPECT_EQ(progress.back().total, c.chunked ? 0 : static_cast<std::int64_t>(c.body.size()));
    EXPECT_EQ(got.headers.Value("content-length"), c.chunked ? "" : std::to_string(c.body.size()));
  }
  // Content encodings are not asked for, and none is undone.
  EXPECT_EQ(server.seen("Accept-Encoding"), "-");
}

TEST_F(HttpSocketTest, SendsTheDefaultRequestHeaders) {
  SoupTestServer server;
  fetch(server.url("/plain"));
  EXPECT_EQ(server.seen("Accept"), "*/*");
  EXPECT_EQ(server.seen("Accept-Language"), "en");
}

TEST_F(HttpSocketTest, BodyCutShortCompletesAsNotWhole) {
  RawServer raw;
  raw.scripts["/short"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"}}, true};
  // Several in a row: each broken connection is released, none stalls the next.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Completion& got = fetch(raw.url("/short"));
    EXPECT_EQ(got.status, 200);
    EXPECT_FALSE(got.whole);
    EXPECT_EQ(got.headers.Value("Content-Length"), "1000");
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->readAll(), "0123456789");
  }
  // A body that simply ends with the connection counts as whole.
  raw.scripts["/until-close"] = {{{0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it"}}, true};
  const Completion& got = fetch(raw.url("/until-close"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll(), "all of it");
}

TEST_F(HttpSocketTest, SlowBodyRaisesProgressPerPiece) {
  RawServer raw;
  raw.scripts["/slow"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"},
                           {40, "aaaaaaaaaa"},
                           {40, "bbbbbbbbbb"},
                           {40, "cccccccccc"}},
                          false};
  const Completion& got = fetch(raw.url("/slow"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll(), "aaaaaaaaaabbbbbbbbbbcccccccccc");
  ASSERT_EQ(progress.size(), 3u);
  std::int64_t received[] = {10, 20, 30};
  const char* pieces[] = {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(progress[i].received, received[i]);
    EXPECT_EQ(progress[i].total, 30);
    EXPECT_EQ(progress[i].piece, pieces[i]);
  }
}

TEST_F(HttpSocketTest, NewGetAbandonsTheRunningOne) {
  RawServer raw;
  SoupTestServer server;
  raw.scripts["/endless"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome"}}, false};
  socket_.Get(raw.url("/endless"), target("first"));
  waitProgress();
  const Completion& got = fetch(server.url("/plain"), "second");
  EXPECT_EQ(got.url, server.url("/plain"));
  EXPECT_EQ(got.file->readAll(), SoupTestServer::kPlain);
  ASSERT_TRUE(settled());
  EXPECT_EQ(done.size(), 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(target("first")->Exists());
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

TEST_F(HttpSocketTest, DisconnectMidBodyEndsWithoutEventOrFile) {
  RawServer raw;
  raw.scripts["/endless"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome"}}, false};
  raw.scripts["/small"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, false};
  // More abandoned bodies than connections per host: each must free its connection.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto file = target("endless");
    file->CreateTextFile()->WriteLine("old content");
    socket_.Get(raw.url("/endless"), file);
    // The target is emptied as the request starts.
    EXPECT_TRUE(file->Exists());
    EXPECT_EQ(file->readAll(), "");
    waitProgress();
    EXPECT_EQ(file->readAll(), "some");
    socket_.Disconnect();
    EXPECT_FALSE(file->Exists());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(errors.empty());
    // The connection itself is closed, not left to linger.
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == i + 1; }));
  }
  const Completion& got = fetch(raw.url("/small"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll(), "ok");
}

TEST_F(HttpSocketTest, AnnouncedLengthDecidesWhetherABodyIsWhole) {
  RawServer raw;
  struct Case {
    const char* name;
    std::string response;  // sent whole, then the connection is closed
    bool whole;
    std::string stored;
  } cases[] = {
      {"http10-short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false, "0123456789"},
      {"http10-whole", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", true, "0123456789"},
      {"close-short", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100\r\n\r\n0123456789", false,
       "0123456789"},
      {"close-whole", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10\r\n\r\n0123456789", true,
       "0123456789"},
      {"close-empty", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\n", false, ""},
      {"keepalive-short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false, "0123456789"},
      {"http10-no-length", "HTTP/1.0 200 OK\r\n\r\nuntil the end", true, "until the end"},
      {"chunked-mid-chunk",
       "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\na\r\n01234", false,
       "hello01234"},
      {"chunked-whole",
       "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true,
       "hello"},
      // No body goes with these statuses, whatever length they announce.
      {"no-content", "HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Length: 10\r\n\r\n", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raw.scripts[std::string("/") + c.name] = {{{0, c.response}}, true};
    const Completion& got = fetch(raw.url(std::string("/") + c.name), c.name);
    EXPECT_EQ(got.whole, c.whole);
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->readAll(), c.stored);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(HttpSocketTest, RequestsWithoutAResponseRaiseError) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/x";
  struct Case {
    std::string url;
    const char* reason;  // a part of the reason
  } cases[] = {{refused, "refused"},
               {"file:///etc/hostname", "not an http"},
               {"https://127.0.0.1/x", "not an http"},
               {"not an address", "not an http"},
               {"http:///x", "not an http"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto file = target("never");
    Traces traces;
    const Failure& got = fetchFailing(c.url, file);
    EXPECT_EQ(got.url, c.url);
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + c.url + ": " + got.reason});
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->path(), file->path());
    EXPECT_FALSE(file->Exists());
  }
}

TEST_F(HttpSocketTest, ServerThatNeverAnswersEndsAtTheIoTimeout) {
  RawServer raw;
  raw.scripts["/silent"] = {{}, false};  // reads the request, answers nothing, keeps the connection
  const unsigned saved = SoupHttpEngine::ioTimeout();
  EXPECT_GT(saved, 0u);  // the program's sockets do not wait for ever
  SoupHttpEngine::setIoTimeout(1);
  Traces traces;
  const Failure& got = fetchFailing(raw.url("/silent"), target("silent"));
  SoupHttpEngine::setIoTimeout(saved);
  EXPECT_FALSE(got.reason.empty());
  EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + raw.url("/silent") + ": " + got.reason});
  EXPECT_FALSE(target("silent")->Exists());
}

TEST_F(HttpSocketTest, TargetThatCannotBeCreatedRaisesError) {
  SoupTestServer server;
  Traces traces;
  auto folder = target("folder");
  ASSERT_TRUE(folder->CreateAsFolder());
  ASSERT_TRUE(folder->Child("inside")->CreateTextFile());
  struct Case {
    FolderItemPtr file;
    std::string reason;
  } cases[] = {
      {folder, "cannot create " + folder->path() + ": " + std::strerror(EEXIST)},
      {FolderItem::fromPath(dir_->path() + "/no-such-folder/file"),
       "cannot create " + dir_->path() + "/no-such-folder/file: " + std::strerror(ENOENT)},
      {target(std::string(256, 'n')),
       "cannot create " + target(std::string(256, 'n'))->path() + ": " + std::strerror(ENAMETOOLONG)},
      {nullptr, "no target file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    traces.clear();
    const Failure& got = fetchFailing(server.url("/plain"), c.file);
    EXPECT_EQ(got.reason, c.reason);
    // The reason reaches the debug channel.
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + server.url("/plain") + ": " + c.reason});
  }
  // A folder at the name stays as it was.
  EXPECT_TRUE(folder->Directory());
  EXPECT_TRUE(folder->Child("inside")->Exists());
}

// Whatever is planted at a target's name (a link to a file elsewhere, a
// dangling link, a hard link to a file elsewhere, a named pipe) is replaced
// by a new file of the user's own: nothing is written through it, and a
// pipe cannot hold the request.
TEST_F(HttpSocketTest, WhatStandsAtTheTargetNameIsReplacedNotWrittenThrough) {
  SoupTestServer server;
  auto outside = FolderItem::fromPath(dir_->path() + "/outside");
  ASSERT_TRUE(outside->CreateAsFolder());
  auto kept = outside->Child("kept");
  kept->CreateTextFile()->WriteLine("keep");
  using Plant = std::function<int(const std::string& at)>;
  struct Case {
    const char* what;
    Plant plant;
  } cases[] = {
      {"link", [&](const std::string& at) { return symlink(kept->path().c_str(), at.c_str()); }},
      {"dangling link",
       [&](const std::string& at) { return symlink((outside->path() + "/made-through-link").c_str(), at.c_str()); }},
      {"hard link", [&](const std::string& at) { return link(kept->path().c_str(), at.c_str()); }},
      {"named pipe", [](const std::string& at) { return mkfifo(at.c_str(), 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = target(std::string("planted-") + c.what);
    ASSERT_EQ(c.plant(file->path()), 0) << std::strerror(errno);
    const Completion& got = fetch(server.url("/plain"), file->Name());
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.whole);
    EXPECT_EQ(file->readAll(), SoupTestServer::kPlain);
    EXPECT_TRUE(test_support::isFreshPrivateFile(file->path()));
    struct stat st {};
    EXPECT_EQ(kept->readAll(), "keep\n");
    ASSERT_EQ(lstat(kept->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_FALSE(outside->Child("made-through-link")->Exists());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(HttpSocketTest, WriteThatFailsRaisesError) {
  RawServer raw;
  const std::string body(20000, 'w');
  raw.scripts["/body"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body}}, true};
  // Writes past 1000 bytes fail as on a full disk (EFBIG instead of ENOSPC).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto file = target("full");
  const Failure& got = fetchFailing(raw.url("/body"), file);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(got.reason, "cannot write " + file->path() + ": " + std::strerror(EFBIG));
  EXPECT_FALSE(file->Exists());
}

TEST_F(HttpSocketTest, BodyPastTheLimitStopsTheTransfer) {
  RawServer raw;
  const std::string piece(16 * 1024, 'p');
  // Far more than the limit, in small steps: the client must stop reading.
  RawServer::Script endless{{{0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}}, false};
  for (int i = 0; i < 64; ++i) endless.steps.push_back({5, "4000\r\n" + piece + "\r\n"});
  raw.scripts["/endless"] = endless;
  raw.scripts["/announced"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nsome"}}, false};
  raw.scripts["/exact"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + std::string(40000, 'e')}}, false};
  socket_.setBodyLimit(40000);
  struct Case {
    const char* path;
    std::int64_t mostReceived;  // by the last progress raised
  } cases[] = {{"/endless", 40000}, {"/announced", 0}};
  int closed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    progress.clear();
    auto file = target("bounded");
    const Failure& got = fetchFailing(raw.url(c.path), file);
    EXPECT_NE(got.reason.find("40000"), std::string::npos) << got.reason;
    EXPECT_FALSE(file->Exists());
    if (!progress.empty()) {
      EXPECT_LE(progress.back().received, c.mostReceived);
    }
    // The connection is dropped at once, not read to its end.
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == closed + 1; }));
    closed = raw.closedByClient;
  }
  EXPECT_EQ(socket_.BodyLimit(), 40000);
  const Completion& got = fetch(raw.url("/exact"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll().size(), 40000u);
}

TEST_F(HttpSocketTest, HandlerMayStartTheNextRequest) {
  SoupTestServer server;
  int completions = 0;
  socket_.DownloadComplete = [&](HTTPSocket& s, const std::string&, int, const InternetHeaders&,
                                 const FolderItemPtr& f) {
    ++completions;
    EXPECT_EQ(f->readAll(), SoupTestServer::kPlain);  // closed and complete by now
    if (completions < 3) s.Get(server.url("/plain"), target("next" + std::to_string(completions)));
  };
  socket_.Get(server.url("/plain"), target("next0"));
  ASSERT_TRUE(runUntil([&] { return completions == 3; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(completions, 3);
}

TEST_F(HttpSocketTest, ProgressHandlerMayAbandonTheRequest) {
  RawServer raw;
  SoupTestServer server;
  raw.scripts["/endless"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome"}}, false};
  int pieces = 0;
  socket_.ReceiveProgress = [&](HTTPSocket& s, std::int64_t, std::int64_t, const std::string&) {
    if (++pieces == 1) s.Get(server.url("/plain"), target("second"));
  };
  socket_.Get(raw.url("/endless"), target("first"));
  ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
  ASSERT_TRUE(settled());
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].url, server.url("/plain"));
  EXPECT_FALSE(target("first")->Exists());
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

TEST_F(HttpSocketTest, SocketDestroyedMidBodyRaisesNothingLater) {
  RawServer raw;
  raw.scripts["/endless"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome"}}, false};
  int events = 0;
  {
    HTTPSocket gone("gone");
    gone.ReceiveProgress = [&](HTTPSocket&, std::int64_t, std::int64_t, const std::string&) { ++events; };
    gone.DownloadComplete = [&](HTTPSocket&, const std::string&, int, const InternetHeaders&, const FolderItemPtr&) {
      ++events;
    };
    gone.Get(raw.url("/endless"), target("gone"));
    ASSERT_TRUE(runUntil([&] { return events == 1; }));
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

}  // namespace
