// Test support: a service on 127.0.0.1 (port chosen by the system) that
// writes hand-made HTTP responses, for what ordinary servers do not send:
// bodies cut short, slow bodies, bodies that never end, no answer at all.
// It runs on the default main context of the thread that makes it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/glib_ptr.h"
#include "tests/support/main_loop.h"

namespace test_support {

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

  RawServer() : service_(g_socket_service_new()) {
    platform::glib::GObjectPtr<GInetAddress> lo(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    platform::glib::GObjectPtr<GSocketAddress> addr(g_inet_socket_address_new(lo.get(), 0));
    GSocketAddress* bound = nullptr;
    platform::glib::GErrorHolder error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), addr.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, error.out())) {
      ADD_FAILURE() << error.message();
    } else {
      platform::glib::GObjectPtr<GSocketAddress> owned(bound);
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(owned.get()));
    }
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(&RawServer::incoming), this);
    g_socket_service_start(service_.get());
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer() {
    for (auto& c : conns_) {
      if (c->timer != 0) g_source_remove(c->timer);
      g_cancellable_cancel(c->cancel.get());
    }
    // Pending reads end with "cancelled" on the next iterations.
    runUntil([this] { return readsPending_ == 0; }, 5000);
    conns_.clear();
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::map<std::string, Script> scripts;
  int closedByClient = 0;  // connections the client closed (or reset) after its request

 private:
  struct Conn {
    RawServer* owner;
    platform::glib::GObjectPtr<GSocketConnection> conn;
    platform::glib::GObjectPtr<GCancellable> cancel{g_cancellable_new()};
    std::string request;
    char buf[4096];
    Script script;
    std::size_t next = 0;
    guint timer = 0;
    ~Conn() { g_io_stream_close(G_IO_STREAM(conn.get()), nullptr, nullptr); }
  };

  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user) {
    auto* self = static_cast<RawServer*>(user);
    auto c = std::make_unique<Conn>();
    c->owner = self;
    c->conn = platform::glib::retain(connection);
    Conn* raw = c.get();
    self->conns_.push_back(std::move(c));
    self->readMore(raw);
    return TRUE;
  }

  void readMore(Conn* c) {
    ++readsPending_;
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(c->conn.get())), c->buf, sizeof c->buf,
                              G_PRIORITY_DEFAULT, c->cancel.get(), &RawServer::onRead, c);
  }

  static void onRead(GObject* src, GAsyncResult* res, gpointer user) {
    auto* c = static_cast<Conn*>(user);
    platform::glib::GErrorHolder error;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(src), res, error.out());
    RawServer* self = c->owner;
    --self->readsPending_;
    const bool answered = c->request.find("\r\n\r\n") != std::string::npos;
    // A close with unread bytes arrives as a reset.
    if (n <= 0 && answered && !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) ++self->closedByClient;
    if (n <= 0) return;  // closed or cancelled: the connection is dropped with the server
    if (answered) {      // nothing more is expected; wait for the close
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
      if (c->script.closeAtEnd) g_io_stream_close(G_IO_STREAM(c->conn.get()), nullptr, nullptr);
      return;
    }
    c->timer = g_timeout_add(c->script.steps[c->next].delayMs, &RawServer::onStep, c);
  }

  static gboolean onStep(gpointer user) {
    auto* c = static_cast<Conn*>(user);
    c->timer = 0;
    const std::string& bytes = c->script.steps[c->next++].bytes;
    // Steps stay small: the write blocks, and the client reads on this thread.
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c->conn.get())), bytes.data(), bytes.size(),
                              nullptr, nullptr, nullptr);
    c->owner->runStep(c);
    return G_SOURCE_REMOVE;
  }

  platform::glib::GObjectPtr<GSocketService> service_;
  int port_ = 0;
  int readsPending_ = 0;
  std::vector<std::unique_ptr<Conn>> conns_;
};

// A port on 127.0.0.1 that was free a moment ago: nobody listens there.
inline int refusedPort() {
  using platform::glib::GObjectPtr;
  GObjectPtr<GSocket> probe(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
  GObjectPtr<GInetAddress> lo(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  GObjectPtr<GSocketAddress> any(g_inet_socket_address_new(lo.get(), 0));
  if (!probe || !g_socket_bind(probe.get(), any.get(), FALSE, nullptr)) {
    ADD_FAILURE() << "cannot bind a probe socket";
    return 1;
  }
  GObjectPtr<GSocketAddress> bound(g_socket_get_local_address(probe.get(), nullptr));
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
  g_socket_close(probe.get(), nullptr);
  return port;
}

}  // namespace test_support
