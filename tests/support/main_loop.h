// Test support on the GLib main loop: iterating the default main context
// until something holds, and a libsoup server on the loopback.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <functional>
#include <string>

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
  LoopbackSoupServer(SoupServerCallback handler, gpointer user) {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, handler, user, nullptr);
    GError* e = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &e)) {
      error_ = e->message;
      g_error_free(e);
      return;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = static_cast<int>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~LoopbackSoupServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  LoopbackSoupServer(const LoopbackSoupServer&) = delete;
  LoopbackSoupServer& operator=(const LoopbackSoupServer&) = delete;

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::string error_;
};

}  // namespace test_support
