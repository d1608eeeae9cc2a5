// A loopback HTTP server for tests and benchmarks: a SoupServer on 127.0.0.1,
// on a port the system chooses, that serves fixed pages by path, records
// every request and can hold requests unanswered. It runs on the
// thread-default main context of the thread that makes it.
#pragma once

#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/glib_ptr.h"

namespace test_support {

class PageServer {
 public:
  struct Page {
    // The body is shared, not copied: a large one is held once however many
    // paths or answers use it.
    std::shared_ptr<const std::string> body;
    std::string type = "text/html";  // none when empty
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // more response headers
    // When set, the body goes out in these pieces, one chunk each, with
    // chunked transfer encoding (and no length); body is then left out.
    std::vector<std::string> chunks;

    Page(std::string text = {}, std::string contentType = "text/html", int code = 200,
         std::vector<std::pair<std::string, std::string>> extra = {})
        : Page(std::make_shared<const std::string>(std::move(text)), std::move(contentType), code, std::move(extra)) {}
    Page(std::shared_ptr<const std::string> shared, std::string contentType, int code = 200,
         std::vector<std::pair<std::string, std::string>> extra = {})
        : body(std::move(shared)), type(std::move(contentType)), status(code), headers(std::move(extra)) {}
  };

  std::map<std::string, Page> pages;                             // by path, without the query
  std::optional<Page> fallback;                                  // for every other path; an empty 404 when unset
  std::set<std::string> held;                                    // paths whose requests are never answered
  std::vector<std::string> requests;                             // every path asked for, in order
  std::vector<std::pair<std::string, std::string>> lastHeaders;  // of the last request

  // Throws std::runtime_error when it cannot listen.
  PageServer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_.get(), nullptr, &PageServer::handle, this, nullptr);
    platform::glib::GErrorHolder error;
    if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
      throw std::runtime_error("page server: " + error.message());
    }
    const UriList uris(soup_server_get_uris(server_.get()));
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  }
  ~PageServer() { soup_server_disconnect(server_.get()); }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }
  // A header of the last request, by name in any case; nullopt when absent.
  std::optional<std::string> lastHeader(const std::string& name) const {
    for (const auto& [n, v] : lastHeaders) {
      if (g_ascii_strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    }
    return std::nullopt;
  }
  // How many requests asked for this path.
  int count(const std::string& path) const {
    return static_cast<int>(std::count(requests.begin(), requests.end(), path));
  }

 private:
  struct UriListFree {
    void operator()(GSList* l) const noexcept { g_slist_free_full(l, reinterpret_cast<GDestroyNotify>(g_uri_unref)); }
  };
  using UriList = std::unique_ptr<GSList, UriListFree>;

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    self->requests.emplace_back(path);
    self->lastHeaders.clear();
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer all) {
          static_cast<decltype(lastHeaders)*>(all)->emplace_back(name, value);
        },
        &self->lastHeaders);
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
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    if (!page->type.empty()) soup_message_headers_replace(headers, "Content-Type", page->type.c_str());
    for (const auto& [name, value] : page->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    if (!page->chunks.empty()) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      for (const auto& piece : page->chunks)
        soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
      soup_message_body_complete(body);
      return;
    }
    // An empty body is no piece at all (libsoup refuses an empty one).
    if (page->body->empty()) return;
    // The answer holds the body until it is written.
    auto* keep = new std::shared_ptr<const std::string>(page->body);
    const platform::glib::GPtr<GBytes> bytes(g_bytes_new_with_free_func(
        (*keep)->data(), (*keep)->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep));
    soup_message_body_append_bytes(body, bytes.get());
  }

  platform::glib::GObjectPtr<SoupServer> server_;
  int port_ = 0;
};

}  // namespace test_support
