// Undoing the content coding of a response body before it is stored. The
// sockets ask for none ("Accept-Encoding: identity"); a server that still
// codes its body with gzip (also "x-gzip") or deflate has it decoded here,
// piece by piece. Any other coding, or more than one, cannot be undone.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/glib_ptr.h"

namespace platform {

class ContentDecoding {
 public:
  // Receives one decoded piece; returns false to stop the decoding.
  using Sink = std::function<bool(std::string_view piece)>;

  // For the value of the response's Content-Encoding (its fields joined
  // with ", "; empty when absent). Decoded pieces hold at most pieceBytes.
  ContentDecoding(const std::string& field, std::size_t pieceBytes);

  // Why the coding cannot be undone; empty when it can.
  const std::string& refusal() const { return refusal_; }
  // Whether the body is coded (and can be decoded).
  bool active() const { return converter_ != nullptr; }
  // The coding as named by the server, for messages.
  const std::string& name() const { return name_; }

  // Decodes the next bytes of the body as received and hands what they
  // give to sink. False when sink stopped it, or when the bytes are not
  // valid data of the coding (failure() then tells why).
  bool feed(std::string_view coded, const Sink& sink);
  const std::string& failure() const { return failure_; }
  // Whether the bytes fed so far end where a coded stream ends (true when
  // none were fed).
  bool complete() const { return !fed_ || ended_; }

 private:
  glib::GObjectPtr<GConverter> converter_;
  std::string name_;
  std::string refusal_;
  std::string failure_;
  std::vector<char> buffer_;
  bool fed_ = false;
  bool ended_ = false;
};

}  // namespace platform
