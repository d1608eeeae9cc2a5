// The HTTP client socket: Get(address, file) streams a response body to a
// file and raises ReceiveProgress per piece, then DownloadComplete once, or
// Error once when the request ends without a response.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/control.h"
#include "platform/files/folder_item.h"

namespace platform {

// Response headers, in the order received.
class InternetHeaders {
 public:
  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // The value of the first header of that name (letter case ignored); empty when absent.
  std::string Value(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// One transfer engine per socket; the real one is libsoup, tests script one.
class HttpTransport {
 public:
  struct Listener {
    virtual ~Listener() = default;
    virtual void transferProgress(std::int64_t received, std::int64_t total, const std::string& piece) = 0;
    // The connection ended; whole tells whether the body arrived completely.
    virtual void transferComplete(int status, const InternetHeaders& headers, bool whole) = 0;
    // The request ended without a completion (no connection, no answer
    // before the I/O timeout, target file not created or not written).
    virtual void transferFailed(const std::string& reason) = 0;
  };
  virtual ~HttpTransport() = default;
  // Starts a GET; the target file is created afresh (see FileWriter) before
  // any byte arrives. A running request is abandoned first, with no further
  // event. Without a file the request fails.
  virtual void start(const std::string& url, const FolderItemPtr& file,
                     const std::vector<std::pair<std::string, std::string>>& requestHeaders) = 0;
  // Abandons the running request, if any, with no further event.
  virtual void cancel() = 0;
};

class HttpEngine {
 public:
  HttpEngine() = default;
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;
  virtual ~HttpEngine() = default;
  virtual std::unique_ptr<HttpTransport> makeTransport(HttpTransport::Listener& listener) = 0;
};
void setHttpEngine(HttpEngine* e);
HttpEngine& httpEngine();

// A body is read and written in pieces of at most this many bytes, decoded
// ones too; the piece that passes a socket's BodyLimit is on disk before the
// request stops (and its file goes).
inline constexpr std::int64_t kBodyPieceBytes = std::int64_t{64} << 10;

class HTTPSocket : public Control, private HttpTransport::Listener {
 public:
  // Default headers "Accept: */*", "Accept-Language: en", "Accept-Encoding:
  // identity" and "User-Agent: morvane/<version>"; port 80.
  explicit HTTPSocket(std::string name);
  ~HTTPSocket() override;

  // Starts a GET of address into file and returns at once; its events come
  // later from the loop, never from inside Get. A request that is still
  // running is abandoned. A request that ends without DownloadComplete
  // (abandoned, disconnected, Error) leaves no target file behind.
  void Get(const std::string& address, const FolderItemPtr& file);
  // Closes the running request: no further event comes for it.
  void Disconnect();
  bool busy() const { return running_; }

  void SetRequestHeader(const std::string& name, const std::string& value);
  int Port() const { return port_; }
  void setPort(int p) { port_ = p; }
  const std::string& Address() const { return address_; }
  void setAddress(std::string a) { address_ = std::move(a); }
  bool Yield() const { return yield_; }
  void setYield(bool y) { yield_ = y; }

  // Whether the body of the request being completed arrived whole (exactly
  // the announced bytes, or the end of a chunked body). Valid in DownloadComplete.
  bool BodyWhole() const { return lastWhole_; }
  // Body bytes received so far by the running or the last request, as
  // stored (decoded, when the server coded the body).
  std::int64_t BytesReceived() const { return received_; }

  // The most body bytes a request may bring; negative for no bound (the
  // default). A body that announces or passes more is abandoned as soon as
  // that shows, and the request ends with Error. Read when a piece arrives.
  std::int64_t BodyLimit() const { return bodyLimit_; }
  void setBodyLimit(std::int64_t bytes) { bodyLimit_ = bytes; }

  std::function<void(HTTPSocket& sender, const std::string& url, int status, const InternetHeaders& headers,
                     const FolderItemPtr& file)>
      DownloadComplete;
  std::function<void(HTTPSocket& sender, std::int64_t received, std::int64_t total, const std::string& piece)>
      ReceiveProgress;
  // The request ended without a response: no connection, no answer in time
  // (or headers that did not end within the I/O timeout), another scheme
  // than http, a target file that could not be created or written, a body
  // past BodyLimit, or a response that cannot be read right (two different
  // lengths, a coding other than gzip or deflate, coded data that cannot be
  // decoded). The target file is already removed.
  // Abandoning a request (Get, Disconnect) raises nothing.
  std::function<void(HTTPSocket& sender, const std::string& url, const std::string& reason, const FolderItemPtr& file)>
      Error;

 private:
  void transferProgress(std::int64_t received, std::int64_t total, const std::string& piece) override;
  void transferComplete(int status, const InternetHeaders& headers, bool whole) override;
  void transferFailed(const std::string& reason) override;
  void abandon();
  // One debug line about the request: the socket, the address and why.
  void trace(const std::string& why) const;

  std::unique_ptr<HttpTransport> transport_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string url_;
  FolderItemPtr file_;
  bool running_ = false;
  bool lastWhole_ = true;
  std::int64_t bodyLimit_ = -1;
  std::int64_t received_ = 0;
  int port_ = 80;
  std::string address_;
  bool yield_ = false;
};

}  // namespace platform
