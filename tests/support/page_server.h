// A loopback HTTP server for tests that serves fixed pages by path, records
// every request and can hold requests unanswered.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/main_loop.h"

namespace test_support {

class PageServer {
 public:
  struct Page {
    std::string body;
    std::string type = "text/html";
    int status = 200;
  };

  std::map<std::string, Page> pages;  // by path, without the query
  std::optional<Page> fallback;       // for every other path; 404 when unset
  std::set<std::string> held;         // paths whose requests are never answered
  std::vector<std::string> requests;  // every path asked for, in order

  PageServer() : server_(&PageServer::handle, this) {}
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  const std::string& error() const { return server_.error(); }
  int port() const { return server_.port(); }
  std::string origin() const { return server_.origin(); }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::string url(const std::string& path) const { return server_.origin() + path; }

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    self->requests.emplace_back(path);
    if (self->held.count(path) != 0) {
      soup_server_message_pause(msg);
      return;
    }
    const auto it = self->pages.find(path);
    const Page* page = it != self->pages.end() ? &it->second : self->fallback ? &*self->fallback : nullptr;
    if (page == nullptr) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    soup_server_message_set_status(msg, page->status, nullptr);
    soup_server_message_set_response(msg, page->type.c_str(), SOUP_MEMORY_COPY, page->body.data(), page->body.size());
  }

  LoopbackSoupServer server_;
};

}  // namespace test_support
