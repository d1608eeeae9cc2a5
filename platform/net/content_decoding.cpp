/*
 * Splits a Content-Encoding value into its codings and accepts a single gzip, x-gzip or deflate
 * coding by building a zlib decompressor. Everything else is recorded as a refusal instead. feed()
 * then pushes received bytes through that decompressor into a buffer of pieceBytes and hands each
 * filled stretch to the sink.
 */
#include "platform/net/content_decoding.h"

#include <glib.h>

namespace platform {

using glib::GErrorHolder;

namespace {

// Strips spaces and tabs from both ends; a value that is all blanks gives an empty string.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

}  // namespace

ContentDecoding::ContentDecoding(const std::string& field, std::size_t pieceBytes) {
  // The codings applied, in order; "identity" is no coding.
  std::vector<std::string> codings;
  std::string_view rest = field;
  // "gzip, identity" leaves {gzip}; ", ," or "identity" leaves nothing, so the body counts as
  // uncoded and no converter is made.
  for (;;) {
    const auto comma = rest.find(',');
    std::string coding = trimmed(rest.substr(0, comma));
    if (!coding.empty() && g_ascii_strcasecmp(coding.c_str(), "identity") != 0) codings.push_back(std::move(coding));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (codings.empty()) return;
  // Names the whole field for the refusal message when more than one coding remains.
  name_ = field;
  if (codings.size() > 1) {
    refusal_ = "the body is coded more than once (" + field + ")";
    return;
  }
  name_ = codings[0];
  const char* c = name_.c_str();
  GZlibCompressorFormat format;
  if (g_ascii_strcasecmp(c, "gzip") == 0 || g_ascii_strcasecmp(c, "x-gzip") == 0) {
    format = G_ZLIB_COMPRESSOR_FORMAT_GZIP;
  } else if (g_ascii_strcasecmp(c, "deflate") == 0) {
    format = G_ZLIB_COMPRESSOR_FORMAT_ZLIB;  // "deflate" is zlib data
  } else {
    refusal_ = "the body's coding " + name_ + " is not supported";
    return;
  }
  // Only this path sets converter_, so active() is true just for a supported single coding.
  converter_.reset(G_CONVERTER(g_zlib_decompressor_new(format)));
  buffer_.resize(pieceBytes);
}

bool ContentDecoding::feed(std::string_view coded, const Sink& sink) {
  const auto* next = reinterpret_cast<const guint8*>(coded.data());
  gsize left = coded.size();
  if (left > 0) fed_ = true;
  for (;;) {
    // Input left after a finished stream starts a new one on the same converter.
    if (ended_) {
      if (left == 0) return true;
      // Another stream follows, as in a gzip file of several members.
      g_converter_reset(converter_.get());
      ended_ = false;
    }
    gsize read = 0, written = 0;
    GErrorHolder error;
    const GConverterResult result = g_converter_convert(converter_.get(), next, left, buffer_.data(), buffer_.size(),
                                                        G_CONVERTER_NO_FLAGS, &read, &written, error.out());
    if (result == G_CONVERTER_ERROR) {
      if (error.matches(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) return true;  // waits for more
      failure_ = "the " + name_ + " body cannot be decoded: " + error.message();
      return false;
    }
    // A converter that neither reads nor writes would spin this loop, so it counts as a failure.
    if (read == 0 && written == 0 && result == G_CONVERTER_CONVERTED) {
      failure_ = "the " + name_ + " body cannot be decoded: no progress";  // never loops for ever
      return false;
    }
    next += read;
    left -= read;
    if (written > 0 && !sink(std::string_view(buffer_.data(), written))) return false;
    if (result == G_CONVERTER_FINISHED) {
      ended_ = true;
    } else if (left == 0 && written < buffer_.size()) {
      return true;  // all taken, nothing more to give until more comes
    }
  }
}

}  // namespace platform
