// HTTPSocket over libsoup against servers in this process on 127.0.0.1:
// a SoupServer for ordinary responses and a raw socket service that writes
// hand-made responses (bodies cut short, slow bodies, bodies that never end).
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/event_loop.h"
#include "platform/files/folder_item.h"
#include "platform/net/http_socket.h"
#include "platform/net/soup_engine.h"
#include "tests/support/main_loop.h"

using platform::FolderItem;
using platform::FolderItemPtr;
using platform::HTTPSocket;
using platform::InternetHeaders;
using platform::SoupHttpEngine;

namespace {

using test_support::runUntil;

// Ordinary responses from libsoup's own server.
class SoupTestServer {
 public:
  SoupTestServer() : server_(&SoupTestServer::handle, this) {
    if (!server_.error().empty()) ADD_FAILURE() << server_.error();
  }
  std::string url(const std::string& path) const { return server_.origin() + path; }

  // Request headers of the last request ("-" when absent).
  std::map<std::string, std::string> seen;

  static constexpr const char* kPlain = "hello, world\nsecond line\n";
  static constexpr const char* kMissing = "<html>no such page</html>";
  // Starts like gzip data; a decoder would reject it or change it.
  static constexpr char kGzip[] = "\x1f\x8b\x08\x00raw bytes as sent";

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
    auto* self = static_cast<SoupTestServer*>(user);
    SoupMessageHeaders* req = soup_server_message_get_request_headers(msg);
    for (const char* name : {"Accept", "Accept-Language", "Accept-Encoding"}) {
      const char* v = soup_message_headers_get_one(req, name);
      self->seen[name] = v != nullptr ? v : "-";
    }
    const std::string p = path;
    if (p == "/plain") {
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, kPlain, strlen(kPlain));
    } else if (p == "/chunked") {
      SoupMessageHeaders* resp = soup_server_message_get_response_headers(msg);
      soup_message_headers_set_encoding(resp, SOUP_ENCODING_CHUNKED);
      SoupMessageBody* body = soup_server_message_get_response_body(msg);
      for (const char* piece : {"first,", "second,", "third"}) soup_message_body_append(body, SOUP_MEMORY_STATIC, piece, strlen(piece));
      soup_message_body_complete(body);
      soup_server_message_set_status(msg, 200, nullptr);
    } else if (p == "/gzip") {
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Encoding", "gzip");
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, kGzip,
                                       sizeof kGzip - 1);
    } else {
      soup_server_message_set_status(msg, 404, nullptr);
      soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, kMissing, strlen(kMissing));
    }
  }

  test_support::LoopbackSoupServer server_;
};

// Writes scripted bytes by hand: each step waits its delay, then writes its
// bytes; at the end the connection is closed or held open.
class RawServer {
 public:
  struct Step {
    guint delayMs;
    std::string bytes;
  };
  struct Script {
    std::vector<Step> steps;
    bool closeAtEnd = true;
  };

  RawServer() {
    service_ = g_socket_service_new();
    GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), addr, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    } else {
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    g_object_unref(addr);
    g_object_unref(lo);
    g_signal_connect(service_, "incoming", G_CALLBACK(&RawServer::incoming), this);
    g_socket_service_start(service_);
  }
  ~RawServer() {
    for (auto& c : conns_) {
      if (c->timer != 0) g_source_remove(c->timer);
      g_cancellable_cancel(c->cancel);
    }
    // Pending reads end with "cancelled" on the next iterations.
    runUntil([this] { return readsPending_ == 0; }, 5000);
    conns_.clear();
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::map<std::string, Script> scripts;
  int closedByClient = 0;  // connections the client closed after its request

 private:
  struct Conn {
    RawServer* owner;
    GSocketConnection* conn;
    GCancellable* cancel = g_cancellable_new();
    std::string request;
    char buf[4096];
    Script script;
    std::size_t next = 0;
    guint timer = 0;
    ~Conn() {
      g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
      g_object_unref(conn);
      g_object_unref(cancel);
    }
  };

  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user) {
    auto* self = static_cast<RawServer*>(user);
    auto c = std::make_unique<Conn>();
    c->owner = self;
    c->conn = G_SOCKET_CONNECTION(g_object_ref(connection));
    Conn* raw = c.get();
    self->conns_.push_back(std::move(c));
    self->readMore(raw);
    return TRUE;
  }

  void readMore(Conn* c) {
    ++readsPending_;
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(c->conn)), c->buf, sizeof c->buf,
                              G_PRIORITY_DEFAULT, c->cancel, &RawServer::onRead, c);
  }

  static void onRead(GObject* src, GAsyncResult* res, gpointer user) {
    auto* c = static_cast<Conn*>(user);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(src), res, nullptr);
    RawServer* self = c->owner;
    --self->readsPending_;
    const bool answered = c->request.find("\r\n\r\n") != std::string::npos;
    if (n == 0 && answered) ++self->closedByClient;
    if (n <= 0) return;  // closed or cancelled: the connection is dropped with the server
    if (answered) {  // nothing more is expected; wait for the close
      self->readMore(c);
      return;
    }
    c->request.append(c->buf, static_cast<std::size_t>(n));
    if (c->request.find("\r\n\r\n") == std::string::npos) {
      self->readMore(c);
      return;
    }
    std::string line = c->request.substr(0, c->request.find("\r\n"));
    std::string path = line.substr(line.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    auto it = self->scripts.find(path);
    if (it == self->scripts.end()) {
      c->script.steps = {{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}};
    } else {
      c->script = it->second;
    }
    self->runStep(c);
    self->readMore(c);
  }

  void runStep(Conn* c) {
    if (c->next >= c->script.steps.size()) {
      if (c->script.closeAtEnd) g_io_stream_close(G_IO_STREAM(c->conn), nullptr, nullptr);
      return;
    }
    c->timer = g_timeout_add(c->script.steps[c->next].delayMs, &RawServer::onStep, c);
  }

  static gboolean onStep(gpointer user) {
    auto* c = static_cast<Conn*>(user);
    c->timer = 0;
    const std::string& bytes = c->script.steps[c->next++].bytes;
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c->conn)), bytes.data(), bytes.size(),
                              nullptr, nullptr, nullptr);
    c->owner->runStep(c);
    return G_SOURCE_REMOVE;
  }

  GSocketService* service_ = nullptr;
  int port_ = 0;
  int readsPending_ = 0;
  std::vector<std::unique_ptr<Conn>> conns_;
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
    socket_.ReceiveProgress = [this](HTTPSocket&, std::int64_t received, std::int64_t total,
                                     const std::string& piece) { progress.push_back({received, total, piece}); };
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
  EXPECT_EQ(server.seen["Accept-Encoding"], "-");
}

TEST_F(HttpSocketTest, SendsTheDefaultRequestHeaders) {
  SoupTestServer server;
  fetch(server.url("/plain"));
  EXPECT_EQ(server.seen["Accept"], "*/*");
  EXPECT_EQ(server.seen["Accept-Language"], "en");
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
    // The connection itself is closed, not left to linger.
    EXPECT_TRUE(runUntil([&] { return raw.closedByClient == i + 1; }));
  }
  const Completion& got = fetch(raw.url("/small"));
  EXPECT_TRUE(got.whole);
  EXPECT_EQ(got.file->readAll(), "ok");
}

TEST_F(HttpSocketTest, RequestsWithoutConnectionRaiseNoCompletion) {
  // A port that was free a moment ago: nobody listens there.
  GSocket* probe = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  ASSERT_TRUE(g_socket_bind(probe, any, FALSE, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(probe, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);
  g_socket_close(probe, nullptr);
  g_object_unref(probe);

  const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/x";
  const std::string cases[] = {refused, "file:///etc/hostname", "https://127.0.0.1/x", "not an address", "http:///x"};
  for (const auto& url : cases) {
    SCOPED_TRACE(url);
    auto file = target("never");
    socket_.Get(url, file);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(socket_.busy());
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(file->Exists());
  }
}

TEST_F(HttpSocketTest, TargetThatCannotBeCreatedRaisesNoCompletion) {
  SoupTestServer server;
  // A link planted at the target name is not followed.
  auto elsewhere = target("elsewhere");
  elsewhere->CreateTextFile()->WriteLine("keep");
  auto link = target("link");
  ASSERT_EQ(symlink(elsewhere->path().c_str(), link->path().c_str()), 0);
  socket_.Get(server.url("/plain"), link);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(elsewhere->readAll(), "keep\n");

  socket_.Get(server.url("/plain"), FolderItem::fromPath(dir_->path() + "/no-such-folder/file"));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(done.empty());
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
    gone.DownloadComplete = [&](HTTPSocket&, const std::string&, int, const InternetHeaders&,
                                const FolderItemPtr&) { ++events; };
    gone.Get(raw.url("/endless"), target("gone"));
    ASSERT_TRUE(runUntil([&] { return events == 1; }));
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(runUntil([&] { return raw.closedByClient == 1; }));
}

}  // namespace
