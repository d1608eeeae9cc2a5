// A content server for tests and benchmarks: a PageServer serving the
// content server's files, on a thread of its own (so that a client that is
// measured, or that blocks its thread, does not hold it up), and an HTTP
// engine that sends the content server's addresses to it.
//
// The program's content addresses carry a built-in host; RedirectingEngine
// wraps the real libsoup engine and, for each request, replaces that origin
// with the test server's before the request goes out. The window, its
// sockets and their events still see the original addresses.
#pragma once

#include <libsoup/soup.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/glib_ptr.h"
#include "platform/net/http_socket.h"
#include "platform/net/soup_engine.h"
#include "tests/support/page_server.h"
#include "window/item_names.h"

namespace morvane::testing {

class ContentServer {
 public:
  // Bodies by path ("/vostrim1/..."); shared so that large bodies are not copied.
  using Bodies = std::map<std::string, std::shared_ptr<const std::string>>;

  // Throws std::runtime_error when the server cannot listen.
  explicit ContentServer(const Bodies& bodies) {
    using Page = test_support::PageServer::Page;
    std::map<std::string, Page> pages;
    for (const auto& [path, body] : bodies) pages.emplace(path, Page(body, "application/octet-stream"));
    std::string error;
    bool ready = false;
    std::mutex mutex;
    std::condition_variable cond;
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(context_.get());
      std::unique_ptr<test_support::PageServer> server;
      try {
        server = std::make_unique<test_support::PageServer>();
        server->pages = std::move(pages);
        server->fallback = Page("not found", "text/html", 404);
      } catch (const std::exception& e) {
        error = e.what();
      }
      // The constructor's locals are gone once it has been signalled: decide first.
      const bool listening = server != nullptr;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        port_ = listening ? server->port() : 0;
        ready = true;
        cond.notify_one();
      }
      if (listening) g_main_loop_run(loop_.get());
      server.reset();
      g_main_context_pop_thread_default(context_.get());
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      cond.wait(lock, [&] { return ready; });
    }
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
  platform::glib::GPtr<GMainContext> context_{g_main_context_new()};
  platform::glib::GPtr<GMainLoop> loop_{g_main_loop_new(context_.get(), FALSE)};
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
