// HTTPSocket over libsoup against servers in this process on 127.0.0.1:
// a page server for ordinary responses and a raw socket service that writes
// hand-made responses (bodies cut short, slow bodies, bodies that never end).
#include "platform/net/http_socket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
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
  // The two-line body served at /plain; tests compare stored files with it byte for byte, the
  // final newline included.
  static constexpr const char* kPlain = "hello, world\nsecond line\n";
  static constexpr const char* kMissing = "<html>no such page</html>";

  // Every path other than /plain and /chunked gets the 404 fallback, whose page body the tests
  // expect to be stored like any other body.
  SoupTestServer() {
    pages["/plain"] = {kPlain, "text/plain"};
    // Empty body and type: the content comes only from the chunks list, so the response announces
    // no length, which is why the chunked case expects a progress total of 0 and no content-length
    // header.
    Page chunked("", "");
    chunked.chunks = {"first,", "second,", "third"};
    pages["/chunked"] = chunked;
    fallback = Page(kMissing, "text/html", 404);
  }
  // A header of the last request; "-" when absent.
  std::string seen(const std::string& name) const { return lastHeader(name).value_or("-"); }
};

// One DownloadComplete call, kept whole so that a test can check every argument after the loop has
// moved on.
struct Completion {
  std::string url;
  int status;
  InternetHeaders headers;
  FolderItemPtr file;
  // Read from BodyWhole() inside the handler, so it belongs to the request that just completed.
  bool whole;
};
// One ReceiveProgress call: received is the running count, total the announced length (0 when none
// is announced), and piece the bytes of this call; tests join the pieces to rebuild the stored
// body.
struct Progress {
  std::int64_t received;
  std::int64_t total;
  std::string piece;
};
// One Error call; file is the target that was passed to Get, which tests compare by path even
// though no file is left there.
struct Failure {
  std::string url;
  std::string reason;
  FolderItemPtr file;
};

// Lines of the debug channel, gathered while the object lives.
std::vector<std::string> g_traced;
// Collects debug lines for one scope: the constructor empties the shared buffer, turns debug
// messages on and installs a sink, and the destructor removes the sink before turning messages
// off. All instances share g_traced, so one at a time is live, and tests call clear() between
// cases.
class Traces {
 public:
  Traces() {
    g_traced.clear();
    platform::DebugMessageEnable(true);
    // The sink appends to the global vector so that lines() sees every line written while this
    // object lives.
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

// data coded as a server codes a body (gzip, or zlib for "deflate").
std::string coded(const std::string& data, GZlibCompressorFormat format) {
  using platform::glib::GObjectPtr;
  // A level of -1 asks zlib for its default compression level.
  GObjectPtr<GConverter> zlib(G_CONVERTER(g_zlib_compressor_new(format, -1)));
  GObjectPtr<GOutputStream> memory(g_memory_output_stream_new_resizable());
  // Bytes written to out pass through the compressor and land in the resizable memory stream.
  GObjectPtr<GOutputStream> out(g_converter_output_stream_new(memory.get(), zlib.get()));
  EXPECT_TRUE(g_output_stream_write_all(out.get(), data.data(), data.size(), nullptr, nullptr, nullptr));
  // Closing flushes the compressor's final bytes; without it the memory stream would hold data
  // that cannot be decoded to its end.
  EXPECT_TRUE(g_output_stream_close(out.get(), nullptr, nullptr));
  auto* m = G_MEMORY_OUTPUT_STREAM(memory.get());
  // The bytes are copied out before the three owners release their streams at the end of the
  // function.
  return std::string(static_cast<const char*>(g_memory_output_stream_get_data(m)),
                     g_memory_output_stream_get_data_size(m));
}
// Gzip framing, as sent with Content-Encoding gzip.
std::string gzipped(const std::string& data) { return coded(data, G_ZLIB_COMPRESSOR_FORMAT_GZIP); }

// A text of some 190 KB: several pieces, coded and decoded.
std::string longText() {
  std::string text;
  // The numbers vary from line to line (i = 1 gives 7919, i = 13 gives 102947 % 100003 = 2944),
  // yet the text still compresses to under half its size, which CodedBodiesAreStoredDecoded
  // asserts; the largest product, 19999 * 7919, fits in an int.
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  return text;
}

// Each test gets its own event loop and engine, installed globally, a fresh temporary folder, and
// a socket whose three callbacks record into done, progress and errors.
class HttpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLoop(&loop_);
    platform::setHttpEngine(&engine_);
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array, not
    // a string literal.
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
      // Every Error in every test also checks that the socket is idle by the time it reports the
      // failure.
      EXPECT_FALSE(s.busy());
      errors.push_back({url, reason, f});
    };
  }
  void TearDown() override {
    // Abandons any request still running, so that the wait below can end.
    socket_.Disconnect();
    // Every request, abandoned ones too, runs to its last callback.
    EXPECT_TRUE(runUntil([] { return SoupHttpEngine::pendingRequests() == 0; }));
    // The folder is removed only after every request has ended.
    std::filesystem::remove_all(dir_->path());
    // Uninstalled in the reverse order of SetUp, while loop_ and engine_ are still alive.
    platform::setHttpEngine(nullptr);
    platform::setLoop(nullptr);
  }

  // Names a file in the test folder without creating it.
  FolderItemPtr target(const std::string& name) { return dir_->Child(name); }
  // Gets url into a fresh target and waits for the completion.
  const Completion& fetch(const std::string& url, const std::string& name = "body") {
    std::size_t before = done.size();
    socket_.Get(url, target(name));
    EXPECT_TRUE(runUntil([&] { return done.size() > before; })) << url;
    // On a timeout a value-initialised Completion (status 0, null file, whole false) is pushed, so
    // the returned reference refers to an element; the failed EXPECT has already been recorded.
    if (done.size() == before) done.push_back({});
    return done.back();
  }
  // Gets url into the target and waits for the end of the request, which
  // must be an Error and nothing else.
  const Failure& fetchFailing(const std::string& url, const FolderItemPtr& file) {
    const std::size_t before = errors.size();
    socket_.Get(url, file);
    // A failing Get still starts a request: the socket must be busy when Get returns.
    EXPECT_TRUE(socket_.busy());
    // The failure must arrive later from the loop, never as a call made inside Get, even for an
    // unusable address or a null target.
    EXPECT_TRUE(errors.size() == before) << "raised from inside Get";
    EXPECT_TRUE(runUntil([&] { return errors.size() > before; })) << url;
    // After the Error, no request may still be working, and no second event may follow.
    EXPECT_TRUE(settled());
    EXPECT_EQ(errors.size(), before + 1) << url;
    EXPECT_TRUE(done.empty()) << url;
    // Same fallback as in fetch: an empty Failure keeps the returned reference valid after a
    // timeout.
    if (errors.size() == before) errors.push_back({});
    return errors.back();
  }
  // Waits until no request of the engine has any work left.
  static bool settled() {
    // Static because it reads only the engine's process-wide count of pending requests.
    return runUntil([] { return SoupHttpEngine::pendingRequests() == 0; });
  }
  void waitProgress() {
    std::size_t before = progress.size();
    // An ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(runUntil([&] { return progress.size() > before; }));
  }

  // Declared before engine_ and socket_, so the loop is destroyed last and socket_ first.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared per case so that the joined pieces belong to this body only; the same target name is
    // reused and each fetch replaces it.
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
    // 0 for the chunked page, which announces no length; otherwise the Content-Length value.
    EXPECT_EQ(progress.back().total, c.chunked ? 0 : static_cast<std::int64_t>(c.body.size()));
    EXPECT_EQ(got.headers.Value("content-length"), c.chunked ? "" : std::to_string(c.body.size()));
  }
}

TEST_F(HttpSocketTest, SendsTheDefaultRequestHeaders) {
  SoupTestServer server;
  fetch(server.url("/plain"));
  EXPECT_EQ(server.seen("Accept"), "*/*");
  EXPECT_EQ(server.seen("Accept-Language"), "en");
  // No content coding is asked for, and the program names itself.
  EXPECT_EQ(server.seen("Accept-Encoding"), "identity");
  // The User-Agent must be a fixed program name, a slash and exactly three dot-separated numbers.
  EXPECT_TRUE(g_regex_match_simple("^morvane/[0-9]+\\.[0-9]+\\.[0-9]+$", server.seen("User-Agent").c_str(),
                                   G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT))
      << server.seen("User-Agent");
}

TEST_F(HttpSocketTest, BodyCutShortCompletesAsNotWhole) {
  RawServer raw;
  // A script is a list of pieces, each with its wait, plus whether the connection is closed after
  // the last; here 10 of 1000 announced bytes arrive before the close.
  raw.scripts["/short"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"}}, true};
  // Several in a row: each broken connection is released, none stalls the next.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Completion& got = fetch(raw.url("/short"));
    EXPECT_EQ(got.status, 200);
    EXPECT_FALSE(got.whole);
    // The headers still report the announced length even though the body fell short.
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
  // Headers first, then three 10-byte pieces 40 apart; the connection stays open, so only the
  // announced 30 bytes end the body.
  raw.scripts["/slow"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"},
                           {40, "aaaaaaaaaa"},
                           {40, "bbbbbbbbbb"},
                           {40, "cccccccccc"}},
                          false};
  const Completion& got = fetch(raw.url("/slow"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll(), "aaaaaaaaaabbbbbbbbbbcccccccccc");
  // Each piece written by the server gives exactly one progress event, with running counts 10, 20
  // and 30.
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
  // Announces 100000 bytes but sends 4 and keeps the connection open, so the body never ends on
  // its own.
  raw.scripts["/endless"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome"}}, false};
  socket_.Get(raw.url("/endless"), target("first"));
  waitProgress();
  // Started while the first request is still receiving; it must replace it without an Error.
  const Completion& got = fetch(server.url("/plain"), "second");
  EXPECT_EQ(got.url, server.url("/plain"));
  EXPECT_EQ(got.file->readAll(), SoupTestServer::kPlain);
  ASSERT_TRUE(settled());
  EXPECT_EQ(done.size(), 1u);
  EXPECT_TRUE(errors.empty());
  // The abandoned request's partial file is removed.
  EXPECT_FALSE(target("first")->Exists());
  // closedByClient counts connections the client side closed, proving the abandoned one was
  // dropped.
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
    // Old content at the target, to show that Get empties it.
    file->CreateTextFile()->WriteLine("old content");
    socket_.Get(raw.url("/endless"), file);
    // The target is emptied as the request starts.
    EXPECT_TRUE(file->Exists());
    // The truncation happens inside Get, before the loop runs.
    EXPECT_EQ(file->readAll(), "");
    waitProgress();
    EXPECT_EQ(file->readAll(), "some");
    socket_.Disconnect();
    // Disconnect removes the partial file before returning.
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
    // Each case uses its own path and target name, so no stored file carries over.
    const Completion& got = fetch(raw.url(std::string("/") + c.name), c.name);
    EXPECT_EQ(got.whole, c.whole);
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->readAll(), c.stored);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(HttpSocketTest, RequestsWithoutAResponseRaiseError) {
  // A port that nothing listens on, so the connection is refused.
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
    // Built inside the loop, so each case starts with an empty buffer and the sink goes away at
    // the end of the case.
    Traces traces;
    const Failure& got = fetchFailing(c.url, file);
    EXPECT_EQ(got.url, c.url);
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
    // Exactly one trace line, in the form the socket's name ("sock"), the address and the reason.
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + c.url + ": " + got.reason});
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->path(), file->path());
    // A request that never got a response leaves no file at the target.
    EXPECT_FALSE(file->Exists());
  }
}

TEST_F(HttpSocketTest, ServerThatNeverAnswersEndsAtTheIoTimeout) {
  RawServer raw;
  raw.scripts["/silent"] = {{}, false};  // reads the request, answers nothing, keeps the connection
  // The timeout is a process-wide setting, so it is saved and put back for later tests.
  const unsigned saved = SoupHttpEngine::ioTimeout();
  EXPECT_GT(saved, 0u);  // the program's sockets do not wait for ever
  // One second, the unit the reasons in HeadersMustEndWithinTheIoTimeout use.
  SoupHttpEngine::setIoTimeout(1);
  Traces traces;
  const Failure& got = fetchFailing(raw.url("/silent"), target("silent"));
  // Restored right after the request, before the checks.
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
    // Every case, null target included, goes through a real server, so the failure comes from the
    // target alone.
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
    // Each plant returns 0 on success, leaving errno set on failure for the message.
    ASSERT_EQ(c.plant(file->path()), 0) << std::strerror(errno);
    const Completion& got = fetch(server.url("/plain"), file->Name());
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.whole);
    EXPECT_EQ(file->readAll(), SoupTestServer::kPlain);
    // The stored body sits in a newly made file that the helper checks, not in whatever was
    // planted.
    EXPECT_TRUE(test_support::isFreshPrivateFile(file->path()));
    struct stat st {};
    EXPECT_EQ(kept->readAll(), "keep\n");
    ASSERT_EQ(lstat(kept->path().c_str(), &st), 0);
    // A link count of 1 shows that the hard link at the target name was removed rather than
    // written through.
    EXPECT_EQ(st.st_nlink, 1u);
    // Nothing was created through the dangling link.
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
  // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
  // process.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved limit can be set again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto file = target("full");
  const Failure& got = fetchFailing(raw.url("/body"), file);
  // The limit and the handler are restored at once, before the checks, so no later code runs under
  // them.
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
  // Each step is one chunk whose size line, hex 4000, matches the 16384-byte piece; 64 of them
  // make 1 MiB, far past 40000.
  for (int i = 0; i < 64; ++i) endless.steps.push_back({5, "4000\r\n" + piece + "\r\n"});
  raw.scripts["/endless"] = endless;
  // The announced length alone passes the limit, so the request can fail before any body is passed
  // on; mostReceived is 0 for it.
  raw.scripts["/announced"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nsome"}}, false};
  // A body of exactly the limit is allowed, as the final fetch checks.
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
    // A request refused on its announced length may raise no progress at all.
    if (!progress.empty()) {
      EXPECT_LE(progress.back().received, c.mostReceived);
    }
    // The connection is dropped at once, not read to its end.
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == closed + 1; }));
    // The running count, so the next case waits for one more close.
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
    // By the time the handler runs, the target is complete and readable.
    EXPECT_EQ(f->readAll(), SoupTestServer::kPlain);  // closed and complete by now
    // Get from inside the completion handler starts the next request on the same socket; three in
    // all.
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
    // Get from inside the progress handler replaces the running request, which must end with no
    // event of its own.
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
    // Destroyed at the end of this block, with its request still receiving.
    HTTPSocket gone("gone");
    gone.ReceiveProgress = [&](HTTPSocket&, std::int64_t, std::int64_t, const std::string&) { ++events; };
    gone.DownloadComplete = [&](HTTPSocket&, const std::string&, int, const InternetHeaders&, const FolderItemPtr&) {
      ++events;
    };
    gone.Get(raw.url("/endless"), target("gone"));
    ASSERT_TRUE(runUntil([&] { return events == 1; }));
  }
  ASSERT_TRUE(settled());
  // No event reaches the handlers after the socket is gone, and its connection is still closed.
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

// A server may code a body although no coding was asked for: gzip and
// deflate are stored decoded, byte for byte; the length check counts the
// bytes as received, and progress the bytes as stored.
TEST_F(HttpSocketTest, CodedBodiesAreStoredDecoded) {
  SoupTestServer server;
  const std::string text = longText();
  const std::string gz = gzipped(text);
  // Shows the coded body really is much smaller than what it decodes to.
  ASSERT_LT(gz.size(), text.size() / 2);
  using Page = test_support::PageServer::Page;
  const auto page = [](const std::string& body, const char* coding) {
    return Page(body, "text/plain", 200, {{"Content-Encoding", coding}});
  };
  server.pages["/gzip"] = page(gz, "gzip");
  server.pages["/x-gzip"] = page(gz, "x-gzip");
  // The coding name is matched without regard to case, and x-gzip counts as gzip.
  server.pages["/GZIP"] = page(gz, "GZIP");
  server.pages["/deflate"] = page(coded(text, G_ZLIB_COMPRESSOR_FORMAT_ZLIB), "deflate");
  // Two gzip members back to back decode as one body.
  server.pages["/members"] = page(gzipped("first member, ") + gzipped("second member"), "gzip");
  // Gzip data labelled identity is not decoded and is stored as sent.
  server.pages["/identity"] = page(gz, "identity");
  Page chunked = page("", "gzip");
  // The first chunk holds only the first 10 bytes, so decoding must carry its state across chunk
  // boundaries.
  chunked.chunks = {gz.substr(0, 10), gz.substr(10, 30000), gz.substr(30010)};
  server.pages["/gzip-chunked"] = chunked;
  struct Case {
    const char* path;
    std::string stored;
  } cases[] = {
      {"/gzip", text},    {"/x-gzip", text},       {"/GZIP", text},
      {"/deflate", text}, {"/gzip-chunked", text}, {"/members", "first member, second member"},
      {"/identity", gz},  // no coding: kept as sent
  };
  Traces traces;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    progress.clear();
    const Completion& got = fetch(server.url(c.path));
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.whole);
    ASSERT_TRUE(got.file);
    EXPECT_TRUE(got.file->readAll() == c.stored) << got.file->readAll().size() << " bytes";
    std::string joined;
    for (const auto& p : progress) joined += p.piece;
    EXPECT_TRUE(joined == c.stored);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().received, static_cast<std::int64_t>(c.stored.size()));
    // BytesReceived counts decoded bytes, the same count as the last progress event.
    EXPECT_EQ(socket_.BytesReceived(), static_cast<std::int64_t>(c.stored.size()));
  }
  EXPECT_TRUE(errors.empty());
  // Decoded bodies that succeed leave no trace line.
  EXPECT_TRUE(traces.lines().empty());
}

// A coding that cannot be undone, or coded data that is not valid, fails
// the request: nothing is kept, and the trace says why.
TEST_F(HttpSocketTest, CodedBodiesThatCannotBeDecodedFail) {
  SoupTestServer server;
  const std::string gz = gzipped(longText());
  using Page = test_support::PageServer::Page;
  struct Case {
    const char* path;
    std::string body;
    const char* coding;
    std::string reason;
  } cases[] = {
      {"/br", "\x1b\x03\x00\xf8", "br", "the body's coding br is not supported"},
      {"/compress", gz, "compress", "the body's coding compress is not supported"},
      {"/unknown", gz, "x-unknown", "the body's coding x-unknown is not supported"},
      {"/stacked", gz, "gzip, gzip", "the body is coded more than once (gzip, gzip)"},
      {"/gzip-then-br", gz, "gzip, br", "the body is coded more than once (gzip, br)"},
      {"/corrupt", std::string("\x1f\x8b\x08\x00raw bytes as sent", 21), "gzip", "the gzip body cannot be decoded: "},
      {"/deflate-as-gzip", gz, "deflate", "the deflate body cannot be decoded: "},
      {"/cut-gzip", gz.substr(0, gz.size() / 2), "gzip", "the gzip body ends before its coded data does"},
  };
  Traces traces;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.pages[c.path] = Page(c.body, "text/plain", 200, {{"Content-Encoding", c.coding}});
    traces.clear();
    auto file = target("coded");
    const Failure& got = fetchFailing(server.url(c.path), file);
    // rfind at position 0 tests for a prefix, since the decode reasons end with the library's own
    // message.
    EXPECT_EQ(got.reason.rfind(c.reason, 0), 0u) << got.reason;
    EXPECT_FALSE(file->Exists());
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + server.url(c.path) + ": " + got.reason});
  }
  // The connection is none the worse for it.
  EXPECT_EQ(fetch(server.url("/plain")).file->readAll(), SoupTestServer::kPlain);
}

// The bound counts decoded bytes: a small coded body that decodes to far
// more stops at the bound.
TEST_F(HttpSocketTest, CompressionBombStopsAtTheBound) {
  RawServer raw;
  // 32 MiB of zero bytes compresses to under 64 KiB.
  const std::string bomb = gzipped(std::string(32 << 20, '\0'));
  ASSERT_LT(bomb.size(), 64u * 1024);
  raw.scripts["/bomb"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                   std::to_string(bomb.size()) + "\r\n\r\n" + bomb}},
                          false};
  // 1 << 20 is 1048576, the number in the expected reason.
  socket_.setBodyLimit(1 << 20);
  auto file = target("bomb");
  const Failure& got = fetchFailing(raw.url("/bomb"), file);
  EXPECT_EQ(got.reason, "the body passes the bound of 1048576 bytes");
  EXPECT_FALSE(file->Exists());
  ASSERT_FALSE(progress.empty());
  // Progress stops exactly at the bound: 1048576 decoded bytes, no more.
  EXPECT_EQ(progress.back().received, 1 << 20);  // the last piece raised, at the bound
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

// Two different lengths cannot frame a body: the response is refused and
// its connection dropped. The same length twice is one length.
TEST_F(HttpSocketTest, TwoDifferentLengthsAreRefused) {
  RawServer raw;
  const std::string body(60, 'j');
  struct Case {
    const char* name;
    const char* lengths;
    // Three outcomes per case: null means the body is stored, an empty string accepts any failure
    // reason, anything else must match exactly.
    const char* reason;  // null when the body is kept, empty for any reason
    std::string stored;
  } cases[] = {
      {"two-fields", "Content-Length: 10\r\nContent-Length: 60\r\n", "the response has two lengths (10 and 60)", ""},
      {"two-fields-last-short", "Content-Length: 60\r\nContent-Length: 10\r\n",
       "the response has two lengths (60 and 10)", ""},
      // libsoup refuses a list in one field with a reason of its own.
      {"one-list", "Content-Length: 10, 60\r\n", "", ""},
      {"same-twice", "Content-Length: 60\r\nContent-Length: 60\r\n", nullptr, body},
  };
  Traces traces;
  int closed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/") + c.name;
    raw.scripts[path] = {{{0, std::string("HTTP/1.1 200 OK\r\n") + c.lengths + "\r\n" + body}}, false};
    traces.clear();
    if (c.reason == nullptr) {
      const Completion& got = fetch(raw.url(path), c.name);
      EXPECT_TRUE(got.whole);
      EXPECT_EQ(got.file->readAll(), c.stored);
      EXPECT_TRUE(traces.lines().empty());
      continue;
    }
    auto file = target(c.name);
    const Failure& got = fetchFailing(raw.url(path), file);
    // The one-list case only needs a failure, whatever its wording.
    if (c.reason[0] != '\0') {
      EXPECT_EQ(got.reason, c.reason);
    }
    EXPECT_FALSE(file->Exists());
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + raw.url(path) + ": " + got.reason});
    // Each refused response also drops its connection.
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == closed + 1; }));
    closed = raw.closedByClient;
  }
}

// The I/O timeout also bounds the wait from the request to the end of the
// headers, however slowly they trickle in; a body that keeps coming may
// take longer.
TEST_F(HttpSocketTest, HeadersMustEndWithinTheIoTimeout) {
  RawServer raw;
  RawServer::Script trickle{{{0, "HTTP/1.1 200 OK\r\n"}}, false};
  // "X-Slow: abcdefghij\r\n" is 20 characters, one every 150 ms, so the headers take about 3 s
  // although no gap reaches the 1 s timeout.
  for (char c : std::string("X-Slow: abcdefghij\r\n")) trickle.steps.push_back({150, std::string(1, c)});
  trickle.steps.push_back({0, "Content-Length: 2\r\n\r\nok"});
  raw.scripts["/trickle"] = trickle;
  RawServer::Script slowBody{{{0, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"}}, false};
  // Six body bytes 300 ms apart take about 1.8 s in all, longer than the timeout, yet each gap
  // stays under it.
  for (char c : std::string("abcdef")) slowBody.steps.push_back({300, std::string(1, c)});
  raw.scripts["/slow-body"] = slowBody;

  const unsigned saved = SoupHttpEngine::ioTimeout();
  // The engine's default timeout is 60 seconds.
  EXPECT_EQ(saved, 60u);
  SoupHttpEngine::setIoTimeout(1);
  Traces traces;
  auto file = target("trickle");
  const Failure& got = fetchFailing(raw.url("/trickle"), file);
  EXPECT_EQ(got.reason, "the response headers did not end within 1 s");
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(traces.lines(), std::vector<std::string>{"HTTPSocket sock: " + raw.url("/trickle") + ": " + got.reason});
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));

  const Completion& slow = fetch(raw.url("/slow-body"));
  // Restored after the slow body, which itself runs under the 1 s timeout.
  SoupHttpEngine::setIoTimeout(saved);
  EXPECT_TRUE(slow.whole);
  EXPECT_EQ(slow.file->readAll(), "abcdef");
  // The trickled headers give the only Error; the slow body completes.
  EXPECT_TRUE(errors.size() == 1);
}

// A response that cannot count as content leaves one trace line with the
// address and why; a good one leaves none.
TEST_F(HttpSocketTest, FailedResponsesLeaveOneTraceLine) {
  RawServer raw;
  // These responses still end in DownloadComplete; the trace line is the only record of why they
  // cannot count as content.
  raw.scripts["/moved"] = {{{0, "HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"}}, true};
  raw.scripts["/missing"] = {{{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}}, true};
  raw.scripts["/cut"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"}}, true};
  raw.scripts["/good"] = {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, true};
  struct Case {
    const char* path;
    const char* why;  // empty for none
  } cases[] = {{"/moved", "answered with status 301"},
               {"/missing", "answered with status 404"},
               {"/cut", "the body was cut short after 10 bytes"},
               {"/good", ""}};
  Traces traces;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    traces.clear();
    fetch(raw.url(c.path));
    // A good response must leave the trace empty.
    EXPECT_EQ(traces.lines(), c.why[0] == '\0'
                                  ? std::vector<std::string>{}
                                  : std::vector<std::string>{"HTTPSocket sock: " + raw.url(c.path) + ": " + c.why});
  }
}

// A real server's habit: nginx with "gzip_static always" sends the .gz file
// of a page with Content-Encoding gzip although the socket asked for none.
// Runs with the nginx named by MORVANE_NGINX or found on the PATH.
TEST_F(HttpSocketTest, NginxGzipStaticBodiesAreStoredDecoded) {
  const char* named = g_getenv("MORVANE_NGINX");
  // The owner holds either copy of the program path; it is null when none is named or found, and
  // the test is skipped.
  platform::glib::GPtr<gchar> nginx(named != nullptr ? g_strdup(named) : g_find_program_in_path("nginx"));
  if (!nginx) GTEST_SKIP() << "no nginx";
  const std::string root = dir_->path() + "/nginx";
  std::filesystem::create_directories(root + "/www");
  std::filesystem::create_directories(root + "/tmp");
  const std::string text = longText();
  // A different uncoded page at the same name proves that the .gz file was the one sent.
  std::ofstream(root + "/www/item.html") << "stale: nginx must send the .gz file";
  std::ofstream(root + "/www/item.html.gz", std::ios::binary) << gzipped(text);
  // A port with nothing listening on it, for the server to take.
  const int port = refusedPort();
  // Runs in the foreground as one process, with every temporary path inside the test folder.
  std::ofstream(root + "/nginx.conf") << "daemon off; master_process off; pid " << root << "/nginx.pid;\n"
                                      << "events { worker_connections 16; }\n"
                                      << "http { access_log off; default_type text/html;\n"
                                      << "  client_body_temp_path " << root << "/tmp; proxy_temp_path " << root
                                      << "/tmp; fastcgi_temp_path " << root << "/tmp; uwsgi_temp_path " << root
                                      << "/tmp; scgi_temp_path " << root << "/tmp;\n"
                                      << "  server { listen 127.0.0.1:" << port << "; root " << root
                                      << "/www; gzip_static always; } }\n";
  const std::string errorLog = root + "/error.log", conf = root + "/nginx.conf";
  const char* argv[] = {nginx.get(), "-p", root.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(), nullptr};
  GPid pid = 0;
  platform::glib::GErrorHolder error;
  // The child is not reaped automatically, so waitpid can collect it below.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                            &pid, error.out()))
      << error.message();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/item.html";
  // Asks until nginx listens.
  std::size_t asked = 0;
  // Failed attempts are only counted here, so the fixture's Error handler does not flag the
  // refused connections made before the server listens.
  socket_.Error = [&](HTTPSocket&, const std::string&, const std::string&, const FolderItemPtr&) { ++asked; };
  socket_.Get(url, target("item"));
  const bool answered = runUntil([&] {
    // While the server is not yet listening each Get fails and leaves the socket idle; the next
    // check starts another.
    if (!socket_.busy() && done.empty()) socket_.Get(url, target("item"));
    return !done.empty();
  });
  // The server is stopped and reaped before any ASSERT can end the test and leave it running.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
  ASSERT_TRUE(answered) << asked << " attempts";
  // The header still says gzip, while the stored body is the decoded text.
  EXPECT_EQ(done[0].headers.Value("Content-Encoding"), "gzip");
  EXPECT_TRUE(done[0].whole);
  EXPECT_TRUE(done[0].file->readAll() == text);
}

}  // namespace
