// Test support on the GLib main loop: iterating the default main context
// until something holds, and a libsoup server on the loopback.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/glib_ptr.h"

namespace test_support {

// Iterates the default main context until done() holds; false when the
// failure guard ran out first. Looks at done() after each event only.
inline bool runUntil(const std::function<bool()>& done, guint guardMs = 20000) {
  bool expired = false;
  guint guard = g_timeout_add(
      guardMs,
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(guard);
  return done();
}

// A SoupServer on 127.0.0.1, on a port the system chooses, serving every
// path with one handler, on the thread-default main context of the thread
// that makes it. error() is empty when it listens.
class LoopbackSoupServer {
 public:
  LoopbackSoupServer(SoupServerCallback handler, gpointer user) : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_.get(), nullptr, handler, user, nullptr);
    platform::glib::GErrorHolder e;
    if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, e.out())) {
      error_ = e.message();
      return;
    }
    // Both the list and its addresses are the caller's.
    const platform::glib::GPtr<GSList> uris(soup_server_get_uris(server_.get()));
    std::vector<platform::glib::GPtr<GUri>> addresses;
    for (GSList* l = uris.get(); l != nullptr; l = l->next) addresses.emplace_back(static_cast<GUri*>(l->data));
    if (!addresses.empty()) port_ = static_cast<int>(g_uri_get_port(addresses.front().get()));
  }
  ~LoopbackSoupServer() { soup_server_disconnect(server_.get()); }
  LoopbackSoupServer(const LoopbackSoupServer&) = delete;
  LoopbackSoupServer& operator=(const LoopbackSoupServer&) = delete;

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  platform::glib::GObjectPtr<SoupServer> server_;
  int port_ = 0;
  std::string error_;
};

}  // namespace test_support
