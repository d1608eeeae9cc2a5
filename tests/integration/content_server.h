// A content server for tests and benchmarks: a SoupServer on 127.0.0.1 with
// a port chosen by the system, running in a thread of its own, and an HTTP
// engine that sends the content server's addresses to it.
//
// The program's content addresses carry a built-in host; RedirectingEngine
// wraps the real libsoup engine and, for each request, replaces that origin
// with the test server's before the request goes out. The window, its
// sockets and their events still see the original addresses.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/glib_ptr.h"
#include "platform/net/http_socket.h"
#include "platform/net/soup_engine.h"
#include "tests/support/main_loop.h"
#include "window/item_names.h"

namespace morvane::testing {

class ContentServer {
 public:
  // Bodies by path ("/vostrim1/..."); shared so that large bodies are not copied.
  using Bodies = std::map<std::string, std::shared_ptr<const std::string>>;

  explicit ContentServer(Bodies bodies)
      : bodies_(std::move(bodies)), context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {
    std::string error;
    bool ready = false;
    GMutex mutex;
    GCond cond;
    g_mutex_init(&mutex);
    g_cond_init(&cond);
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(context_.get());
      auto server = std::make_unique<test_support::LoopbackSoupServer>(&ContentServer::handle, this);
      // The constructor's locals are gone once it has been signalled: decide first.
      const bool listening = server->error().empty();
      g_mutex_lock(&mutex);
      error = server->error();
      port_ = server->port();
      ready = true;
      g_cond_signal(&cond);
      g_mutex_unlock(&mutex);
      if (listening) g_main_loop_run(loop_.get());
      server.reset();
      g_main_context_pop_thread_default(context_.get());
    });
    g_mutex_lock(&mutex);
    while (!ready) g_cond_wait(&cond, &mutex);
    g_mutex_unlock(&mutex);
    g_mutex_clear(&mutex);
    g_cond_clear(&cond);
    if (!error.empty()) {
      thread_.join();
      throw std::runtime_error("content server: " + error);
    }
  }
  ~ContentServer() {
    g_main_context_invoke(
        context_.get(),
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop_.get());
    thread_.join();
  }
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
    auto* self = static_cast<ContentServer*>(user);
    auto it = self->bodies_.find(path);
    if (it == self->bodies_.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, "not found", 9);
      return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    // The body stays owned by the map for the server's whole life.
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, it->second->data(),
                                     it->second->size());
  }
  const Bodies bodies_;
  const platform::glib::GPtr<GMainContext> context_;
  const platform::glib::GPtr<GMainLoop> loop_;
  int port_ = 0;
  std::thread thread_;
};

// The origin ("http://host[:port]") of the built-in content base.
inline std::string contentOrigin() {
  const std::string base = contentBase();
  return base.substr(0, base.find('/', std::string("http://").size()));
}

class RedirectingEngine final : public platform::HttpEngine {
 public:
  explicit RedirectingEngine(std::string to) : from_(contentOrigin()), to_(std::move(to)) {}

  std::unique_ptr<platform::HttpTransport> makeTransport(platform::HttpTransport::Listener& listener) override {
    return std::make_unique<Transport>(soup_.makeTransport(listener), from_, to_);
  }

 private:
  class Transport final : public platform::HttpTransport {
   public:
    Transport(std::unique_ptr<HttpTransport> inner, const std::string& from, const std::string& to)
        : inner_(std::move(inner)), from_(from), to_(to) {}
    void start(const std::string& url, const platform::FolderItemPtr& file,
               const std::vector<std::pair<std::string, std::string>>& headers) override {
      const bool ours = url.compare(0, from_.size() + 1, from_ + "/") == 0;
      inner_->start(ours ? to_ + url.substr(from_.size()) : url, file, headers);
    }
    void cancel() override { inner_->cancel(); }

   private:
    std::unique_ptr<HttpTransport> inner_;
    const std::string& from_;
    const std::string& to_;
  };

  platform::SoupHttpEngine soup_;
  const std::string from_;
  const std::string to_;
};

}  // namespace morvane::testing
