#include "platform/net/http_socket.h"

#include <glib.h>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/event_loop.h"
#include "platform/core/watched_state.h"

namespace platform {

namespace {
HttpEngine* g_engine = nullptr;
}

void setHttpEngine(HttpEngine* e) { g_engine = e; }
HttpEngine& httpEngine() { return deref(g_engine, "no HTTP engine"); }

std::string InternetHeaders::Value(const std::string& name) const {
  for (const auto& [k, v] : fields_)
    if (g_ascii_strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

HTTPSocket::HTTPSocket(std::string name) : Control(std::move(name)) {
  // The body is wanted as stored, and servers that refuse a request without
  // a program name get one.
  headers_ = {{"Accept", "*/*"},
              {"Accept-Language", "en"},
              {"Accept-Encoding", "identity"},
              {"User-Agent", MORVANE_USER_AGENT}};
}

HTTPSocket::~HTTPSocket() { abandon(); }

void HTTPSocket::SetRequestHeader(const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers_) {
    if (g_ascii_strcasecmp(k.c_str(), name.c_str()) == 0) {
      v = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

void HTTPSocket::abandon() {
  if (!running_) return;
  running_ = false;
  if (transport_) transport_->cancel();
  // A request that ends without its completion leaves no partial file behind.
  if (file_) file_->Delete();
  file_.reset();
}

void HTTPSocket::Get(const std::string& address, const FolderItemPtr& file) {
  abandon();
  if (!transport_) transport_ = httpEngine().makeTransport(*this);
  url_ = address;
  file_ = file;
  running_ = true;
  lastWhole_ = true;
  received_ = 0;
  // Without a file the transport cannot create one and fails from the loop.
  transport_->start(address, file, headers_);
  watchedStateChanged();  // a request, and its file
}

void HTTPSocket::Disconnect() { abandon(); }

void HTTPSocket::trace(const std::string& why) const {
  DebugMessage("HTTPSocket " + Name() + ": " + url_ + ": " + why);
}

void HTTPSocket::transferProgress(std::int64_t received, std::int64_t total, const std::string& piece) {
  if (!running_) return;
  received_ = received;
  if (bodyLimit_ >= 0 && (received > bodyLimit_ || total > bodyLimit_)) {
    // Stops the transfer here: nothing more is read or written.
    transport_->cancel();
    transferFailed("the body passes the bound of " + std::to_string(bodyLimit_) + " bytes");
    return;
  }
  if (ReceiveProgress) ReceiveProgress(*this, received, total, piece);
}

void HTTPSocket::transferComplete(int status, const InternetHeaders& headers, bool whole) {
  if (!running_) return;
  running_ = false;
  lastWhole_ = whole;
  watchedStateChanged();  // the file is written
  // A response that cannot count as content says why, as a failed request does.
  if (status < 200 || status > 299) {
    trace("answered with status " + std::to_string(status));
  } else if (!whole) {
    trace("the body was cut short after " + std::to_string(received_) + " bytes");
  }
  FolderItemPtr file = std::move(file_);
  std::string url = url_;
  if (DownloadComplete) DownloadComplete(*this, url, status, headers, file);
}

void HTTPSocket::transferFailed(const std::string& reason) {
  if (!running_) return;
  running_ = false;
  lastWhole_ = false;
  trace(reason);
  FolderItemPtr file = std::move(file_);
  if (file) file->Delete();
  std::string url = url_;
  if (Error) Error(*this, url, reason, file);
}

}  // namespace platform
