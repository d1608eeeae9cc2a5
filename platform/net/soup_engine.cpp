#include "platform/net/soup_engine.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/files/file_writer.h"
#include "platform/net/content_decoding.h"

namespace platform {

using glib::GErrorHolder;
using glib::GObjectPtr;
using glib::GPtr;

namespace {

// Size of one read from the body stream: the most a piece can hold.
constexpr auto kPieceSize = static_cast<gsize>(kBodyPieceBytes);

int g_pending = 0;  // callbacks still due

// One session for every socket. Without libsoup's content decoder the
// transport sees the bytes as sent: it counts them against Content-Length
// and undoes a content coding itself (ContentDecoding), so that the bound
// of the socket counts the decoded bytes.
SoupSession* session() {
  static GObjectPtr<SoupSession> s = [] {
    GObjectPtr<SoupSession> created(soup_session_new());
    soup_session_remove_feature_by_type(created.get(), SOUP_TYPE_CONTENT_DECODER);
    return created;
  }();
  return s.get();
}

// The state of one request. Every pending callback holds a reference, so a
// callback that arrives after cancel() or after the transport is gone finds
// it alive, sees `cancelled` and only releases what is left.
struct Request {
  HttpTransport::Listener* listener = nullptr;
  bool cancelled = false;  // abandoned: no further event, no further write
  bool done = false;       // its last event was raised
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<SoupMessage> msg;
  GObjectPtr<GInputStream> body;
  FileWriter file;                            // the target; closed once the request ends
  guint headerDeadline = 0;                   // the source that ends a request whose headers do not end in time
  std::unique_ptr<ContentDecoding> decoding;  // for a coded body
  std::int64_t received = 0;                  // body bytes as received
  std::int64_t stored = 0;                    // body bytes stored, decoded
  std::int64_t total = 0;                     // announced length for progress, 0 when none or coded
  std::int64_t expected = -1;  // body length the response promises, -1 when it ends with the connection or a last chunk
  int status = 0;
  InternetHeaders headers;
  std::string failure;  // why a request failed before it was sent
  std::vector<char> buffer;

  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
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
  std::unique_ptr<RequestPtr> h(static_cast<RequestPtr*>(data));
  return std::move(*h);
}

void onClosed(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  GObjectPtr<GInputStream> stream(G_INPUT_STREAM(source));  // the reference releaseBody handed over
  GErrorHolder error;
  // The body has been dealt with by now; a close that fails only tells why.
  if (!g_input_stream_close_finish(stream.get(), result, error.out()) &&
      !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    DebugMessage("HTTP: closing a response body: " + error.message());
  }
}

// Closes the body stream on every way out: a stream left open keeps its
// connection busy and stalls later requests to the same host.
void releaseBody(const RequestPtr& r) {
  GInputStream* s = r->body.release();
  if (s == nullptr) return;
  g_input_stream_close_async(s, G_PRIORITY_DEFAULT, r->cancellable.get(), onClosed, hold(r));
}

void fail(const RequestPtr& r, const std::string& reason) {
  r->file.close();
  releaseBody(r);
  if (r->cancelled || r->done) return;
  r->done = true;
  HttpTransport::Listener* l = r->listener;
  dispatchEvent([l, &reason] { l->transferFailed(reason); });
}

// Fails a response that must not be kept, and drops its connection: what
// follows on it cannot be trusted to be read right.
void refuse(const RequestPtr& r, const std::string& reason) {
  g_cancellable_cancel(r->cancellable.get());
  fail(r, reason);
}

void complete(const RequestPtr& r, bool whole) {
  // The file is closed before the completion is raised; a close that fails
  // may have lost bytes, so the request fails instead.
  if (!r->file.close()) {
    fail(r, r->file.failure());
    return;
  }
  releaseBody(r);
  if (r->cancelled || r->done) return;
  r->done = true;
  HttpTransport::Listener* l = r->listener;
  dispatchEvent([l, &r, whole] { l->transferComplete(r->status, r->headers, whole); });
}

// Stores one piece of the body as it is kept (decoded) and raises progress;
// false once the request has ended (a failed write, a handler that
// abandoned it).
bool store(const RequestPtr& r, std::string_view piece) {
  if (!r->file.write(piece)) {
    fail(r, r->file.failure());
    return false;
  }
  r->stored += static_cast<std::int64_t>(piece.size());
  const std::string copy(piece);
  HttpTransport::Listener* l = r->listener;
  dispatchEvent([l, &r, &copy] { l->transferProgress(r->stored, r->total, copy); });
  if (r->cancelled) {  // the handler abandoned the request
    releaseBody(r);
    return false;
  }
  return true;
}

void readNext(const RequestPtr& r);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  GErrorHolder error;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
  if (r->cancelled) {
    releaseBody(r);
    return;
  }
  if (n > 0) {
    r->received += n;
    const std::string_view piece(r->buffer.data(), static_cast<std::size_t>(n));
    if (!r->decoding) {
      if (store(r, piece)) readNext(r);
      return;
    }
    if (r->decoding->feed(piece, [&r](std::string_view decoded) { return store(r, decoded); })) {
      readNext(r);
    } else if (!r->decoding->failure().empty()) {
      refuse(r, r->decoding->failure());
    }
    return;
  }
  // The end of the body. An error means it was cut short (a chunked body
  // that stopped early, a reset, the I/O timeout). A body with an announced
  // length is whole only with exactly that many bytes (as received, before
  // any decoding): when the connection is to close after it, libsoup ends a
  // short body without any error.
  const bool whole = !error && (r->expected < 0 || r->received == r->expected);
  if (whole && r->decoding && !r->decoding->complete()) {
    fail(r, "the " + r->decoding->name() + " body ends before its coded data does");
    return;
  }
  complete(r, whole);
}

void readNext(const RequestPtr& r) {
  g_input_stream_read_async(r->body.get(), r->buffer.data(), r->buffer.size(), G_PRIORITY_DEFAULT, r->cancellable.get(),
                            onRead, hold(r));
}

// Statuses whose responses carry no body whatever their headers say.
bool bodiless(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// Why the Content-Length fields of a response cannot frame its body: two
// that differ (libsoup would take the last). The same value repeated is one
// length; libsoup itself refuses a field that is not one number.
std::string lengthRefusal(const InternetHeaders& headers) {
  const char* first = nullptr;
  for (const auto& [name, value] : headers.fields()) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") != 0) continue;
    if (first == nullptr) first = value.c_str();
    if (value != first) return std::string("the response has two lengths (") + first + " and " + value + ")";
  }
  return {};
}

gboolean onHeaderDeadline(gpointer data) {
  RequestPtr r = *static_cast<RequestPtr*>(data);
  r->headerDeadline = 0;
  refuse(r, "the response headers did not end within " + std::to_string(SoupHttpEngine::ioTimeout()) + " s");
  return G_SOURCE_REMOVE;
}

// From the request to the end of the headers counts as one wait of the I/O
// timeout: libsoup's own counts from the last byte, so a header that comes
// one byte at a time would hold the request for ever.
void armHeaderDeadline(const RequestPtr& r) {
  const unsigned seconds = SoupHttpEngine::ioTimeout();
  if (seconds == 0) return;
  r->headerDeadline = g_timeout_add_full(G_PRIORITY_DEFAULT, seconds * 1000, onHeaderDeadline, hold(r),
                                         [](gpointer data) { take(data); });
}

void stopHeaderDeadline(const RequestPtr& r) {
  if (r->headerDeadline == 0) return;
  g_source_remove(r->headerDeadline);  // its release of the request runs here
  r->headerDeadline = 0;
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  RequestPtr r = take(data);
  stopHeaderDeadline(r);
  GErrorHolder error;
  r->body.reset(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
  if (r->cancelled || r->done) {  // abandoned, or refused at the header deadline
    releaseBody(r);
    return;
  }
  if (!r->body) {
    fail(r, error ? error.message() : std::string("no connection"));
    return;
  }
  r->status = static_cast<int>(soup_message_get_status(r->msg.get()));
  SoupMessageHeaders* h = soup_message_get_response_headers(r->msg.get());
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer user) { static_cast<InternetHeaders*>(user)->add(name, value); },
      &r->headers);
  if (const std::string why = lengthRefusal(r->headers); !why.empty()) {
    refuse(r, why);
    return;
  }
  if (soup_message_headers_get_encoding(h) == SOUP_ENCODING_CONTENT_LENGTH) {
    r->total = soup_message_headers_get_content_length(h);
    if (!bodiless(r->status)) r->expected = r->total;
  }
  if (!bodiless(r->status)) {
    const char* coding = soup_message_headers_get_list(h, "Content-Encoding");
    auto decoding = std::make_unique<ContentDecoding>(coding != nullptr ? coding : "", kPieceSize);
    if (!decoding->refusal().empty()) {
      refuse(r, decoding->refusal());
      return;
    }
    if (decoding->active()) {
      r->decoding = std::move(decoding);
      r->total = 0;  // the announced length counts coded bytes
    }
  }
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
  SoupTransport(const SoupTransport&) = delete;
  SoupTransport& operator=(const SoupTransport&) = delete;

  void start(const std::string& url, const FolderItemPtr& file,
             const std::vector<std::pair<std::string, std::string>>& requestHeaders) override {
    cancel();
    auto r = std::make_shared<Request>();
    r->listener = &listener_;
    req_ = r;

    GErrorHolder error;
    GPtr<GUri> uri(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), error.out()));
    const bool http = uri && g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "http") == 0 &&
                      g_uri_get_host(uri.get()) != nullptr && g_uri_get_host(uri.get())[0] != '\0';
    if (!http) {
      failLater(r, "not an http:// address" + (error ? " (" + error.message() + ")" : std::string()));
      return;
    }
    if (!file) {
      failLater(r, "no target file");
      return;
    }
    // Whatever stands at the target's name is replaced, never written
    // through. A name that cannot be created (too long, in a missing folder,
    // a folder there) and later a full disk end the request with
    // transferFailed.
    r->file = FileWriter::create(*file);
    if (!r->file.isOpen()) {
      failLater(r, r->file.failure());
      return;
    }
    r->msg.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
    // The status and body of a redirection are kept as they are.
    soup_message_add_flags(r->msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* h = soup_message_get_request_headers(r->msg.get());
    for (const auto& [name, value] : requestHeaders) soup_message_headers_replace(h, name.c_str(), value.c_str());
    soup_session_send_async(session(), r->msg.get(), G_PRIORITY_DEFAULT, r->cancellable.get(), onSent, hold(r));
    armHeaderDeadline(r);
  }

  void cancel() override {
    RequestPtr r = std::move(req_);
    if (!r || r->done || r->cancelled) return;
    r->cancelled = true;
    r->file.close();
    stopHeaderDeadline(r);
    g_cancellable_cancel(r->cancellable.get());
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

void SoupHttpEngine::setIoTimeout(unsigned seconds) { g_object_set(session(), "timeout", seconds, nullptr); }

unsigned SoupHttpEngine::ioTimeout() {
  guint seconds = 0;
  g_object_get(session(), "timeout", &seconds, nullptr);
  return seconds;
}

}  // namespace platform
