// An HTTP engine for tests: every request waits until the test completes it.
#pragma once

#include <string>
#include <vector>

#include "platform/net/http_socket.h"

namespace platform::testing {

class ScriptedHttpEngine;

struct ScriptedRequest {
  std::string url;
  std::string path;
  bool active = true;  // false once abandoned, failed or completed
  HttpTransport::Listener* listener = nullptr;
};

class ScriptedHttpEngine final : public HttpEngine {
 public:
  std::unique_ptr<HttpTransport> makeTransport(HttpTransport::Listener& listener) override;

  // Every request started, in order.
  std::vector<std::shared_ptr<ScriptedRequest>> requests;
  // The requests still running.
  std::vector<std::shared_ptr<ScriptedRequest>> active() const;
  // The newest request for that address (null when none).
  std::shared_ptr<ScriptedRequest> find(const std::string& url) const;

  // Appends a piece to the target file and raises progress.
  static void progress(ScriptedRequest& r, const std::string& piece, std::int64_t total);
  // Writes body (all of it, as the server sent it, raising progress for it)
  // and completes the request.
  static void complete(ScriptedRequest& r, const std::string& body, int status = 200, bool whole = true);
  // Ends the request without a completion (no connection, by default).
  static void fail(ScriptedRequest& r, const std::string& reason = "no connection");
};

}  // namespace platform::testing
