// The HTTP engine of the program: libsoup 3 on the default GLib main context.
// Only http:// addresses are fetched; the body goes to the target file piece
// by piece, never whole in memory, as the server sent it or, when the server
// coded it with gzip or deflate anyway, decoded.
#pragma once

#include <memory>

#include "platform/net/http_socket.h"

namespace platform {

class SoupHttpEngine final : public HttpEngine {
 public:
  std::unique_ptr<HttpTransport> makeTransport(HttpTransport::Listener& listener) override;

  // Requests whose asynchronous work has not ended yet, abandoned ones
  // included (their last callback or the close of their body is still due).
  static int pendingRequests();

  // Seconds a connection may stay silent (no connection made, no byte
  // read) before its request ends with an error, and the most that may pass
  // from a request to the end of its response headers; 0 waits for ever.
  // Shared by every socket; tests shorten it.
  static void setIoTimeout(unsigned seconds);
  static unsigned ioTimeout();
};

}  // namespace platform
