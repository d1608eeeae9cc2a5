#include "platform/net/soup_engine.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/event_loop.h"

namespace platform {

namespace {

// Size of one read from the body stream: the most a piece can hold.
constexpr gsize kPieceSize = 64 * 1024;

int g_pending = 0;  // callbacks still due

// One session for every socket. Without the content decoder the file gets
// the bytes as sent, and the progress counts match Content-Length.
SoupSession* session() {
  static SoupSession* s = [] {
    SoupSession* created = soup_session_new();
    soup_session_remove_feature_by_type(created, SOUP_TYPE_CONTENT_DECODER);
    return created;
  }();
  return s;
}

// The state of one request. Every pending callback holds a reference, so a
// callback that arrives after cancel() or after the transport is gone finds
// it alive, sees `cancelled` and only releases what is left.
struct Request {
  HttpTransport::Listener* listener = nullptr;
  bool cancelled = false;  // abandoned: no further event, no further write
  bool done = false;       // its last event was raised
  GCancellable* cancellable = g_cancellable_new();
  SoupMessage* msg = nullptr;
  GInputStream* body = nullptr;
  int fd = -1;
  std::int64_t received = 0;
  std::int64_t total = 0;
  int status = 0;
  InternetHeaders headers;
  std::string failure;  // why a request failed before it was sent
  std::vector<char> buffer;

  Request() = default;
  ~Request() {
    closeFile();
    if (body != nullptr) g_object_unref(body);  // only reached when a close could not be started
    if (msg != nullptr) g_object_unref(msg);
    g_object_unref(cancellable);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  void closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
using RequestPtr = std::shared_ptr<Request>;

// A reference for one pending callback; the count of them tells whether any
// asynchronous work is still due.
gpointer hold(const RequestPtr& r) {
  ++g_pending;
  return new RequestPtr(r);
}
RequestPtr take(gpointer data) {
  --g_pending;
  auto* h = static_cast<RequestPtr*>(data);
  RequestPtr r = std::move(*h);
  delete h;
  return r;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void onClosed(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
  g_object_unref(source);
}

// Closes the body stream on every way out: a stream left open keeps its
// connection busy and stalls later requests to the same host.
void releaseBody(const RequestPtr& r) {
  GInputStream* s = std::exchange(r->body, nullptr);
  if (s == nullptr) return;
  g_input_stream_close_async(s, G_PRIORITY_DEFAULT, r->cancellable, onClosed, hold(r));
}

void fail(const RequestPtr& r, const std::string& reason) {
  r->closeFile();
  releaseBody(r);
  if (r->cancelled || r->done) return;
  r->done = true;
  HttpTransport::Listener* l = r->listener;
  dispatchEvent([l, &reason] { l->transferFailed(reason); });
}

void complete(const RequestPtr& r, bool whole) {
  r->closeFile();  // the file is closed before the completion is raised
  releaseBody(r);
  if (r->cancelled || r->done) return;
  r->done = true;
  HttpTransport::Listener* l = r->listener;
  dispatchEvent([l, &r, whole] { l->transferComplete(r->status, r->headers, whole); });
}

void readNext(const RequestPtr& r);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  GError* error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (r->cancelled) {
    g_clear_error(&error);
    releaseBody(r);
    return;
  }
  if (n > 0) {
    const auto size = static_cast<std::size_t>(n);
    if (!writeAll(r->fd, r->buffer.data(), size)) {
      fail(r, std::string("cannot write the target file: ") + g_strerror(errno));
      return;
    }
    r->received += n;
    std::string piece(r->buffer.data(), size);
    HttpTransport::Listener* l = r->listener;
    dispatchEvent([l, &r, &piece] { l->transferProgress(r->received, r->total, piece); });
    if (r->cancelled) {  // the handler abandoned the request
      releaseBody(r);
      return;
    }
    readNext(r);
    return;
  }
  // The end of the body; an error means it was cut short (a Content-Length
  // or chunked body that stopped early, a reset, the I/O timeout).
  const bool whole = error == nullptr;
  g_clear_error(&error);
  complete(r, whole);
}

void readNext(const RequestPtr& r) {
  g_input_stream_read_async(r->body, r->buffer.data(), r->buffer.size(), G_PRIORITY_DEFAULT, r->cancellable,
                            onRead, hold(r));
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  r->body = stream;
  if (r->cancelled) {
    g_clear_error(&error);
    releaseBody(r);
    return;
  }
  if (stream == nullptr) {
    std::string reason = error != nullptr ? error->message : "no connection";
    g_clear_error(&error);
    fail(r, reason);
    return;
  }
  r->status = static_cast<int>(soup_message_get_status(r->msg));
  SoupMessageHeaders* h = soup_message_get_response_headers(r->msg);
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer user) {
        static_cast<InternetHeaders*>(user)->add(name, value);
      },
      &r->headers);
  if (soup_message_headers_get_encoding(h) == SOUP_ENCODING_CONTENT_LENGTH)
    r->total = soup_message_headers_get_content_length(h);
  r->buffer.resize(kPieceSize);
  readNext(r);
}

gboolean onFailLater(gpointer data) {
  RequestPtr r = take(data);
  fail(r, r->failure);
  return G_SOURCE_REMOVE;
}

// Raises transferFailed from the loop, never from inside start().
void failLater(const RequestPtr& r, const std::string& reason) {
  r->failure = reason;
  g_idle_add(onFailLater, hold(r));
}

class SoupTransport final : public HttpTransport {
 public:
  explicit SoupTransport(Listener& l) : listener_(l) {}
  ~SoupTransport() override { cancel(); }

  void start(const std::string& url, const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& requestHeaders) override {
    cancel();
    auto r = std::make_shared<Request>();
    r->listener = &listener_;
    req_ = r;

    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    const bool http = uri != nullptr && g_ascii_strcasecmp(g_uri_get_scheme(uri), "http") == 0 &&
                      g_uri_get_host(uri) != nullptr && g_uri_get_host(uri)[0] != '\0';
    if (!http) {
      if (uri != nullptr) g_uri_unref(uri);
      failLater(r, "not an http:// address");
      return;
    }
    r->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (r->fd < 0) {
      g_uri_unref(uri);
      failLater(r, std::string("cannot create the target file: ") + g_strerror(errno));
      return;
    }
    r->msg = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
    g_uri_unref(uri);
    // The status and body of a redirection are kept as they are.
    soup_message_add_flags(r->msg, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* h = soup_message_get_request_headers(r->msg);
    for (const auto& [name, value] : requestHeaders) soup_message_headers_replace(h, name.c_str(), value.c_str());
    soup_session_send_async(session(), r->msg, G_PRIORITY_DEFAULT, r->cancellable, onSent, hold(r));
  }

  void cancel() override {
    RequestPtr r = std::move(req_);
    if (!r || r->done || r->cancelled) return;
    r->cancelled = true;
    r->closeFile();
    g_cancellable_cancel(r->cancellable);
    // The pending callback (send or read) now ends with an error, sees the
    // flag and closes the body stream.
  }

 private:
  Listener& listener_;
  RequestPtr req_;
};

}  // namespace

std::unique_ptr<HttpTransport> SoupHttpEngine::makeTransport(HttpTransport::Listener& listener) {
  return std::make_unique<SoupTransport>(listener);
}

int SoupHttpEngine::pendingRequests() { return g_pending; }

}  // namespace platform
