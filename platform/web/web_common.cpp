/*
 * Holds the process-wide web engine set by setWebEngine and builds URLs from text or from a file
 * path with GLib's URI functions. It also formats action information for traces and implements
 * WebHost's view, activation and click handling.
 */
#include <glib.h>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/web/web_host.h"
#include "platform/web/web_view.h"

namespace platform {

namespace {
WebEngine* g_engine = nullptr;
}

void setWebEngine(WebEngine* e) { g_engine = e; }
WebEngine& webEngine() { return deref(g_engine, "no web engine"); }
WebViewPtr NewWebView() { return webEngine().newView(); }

URLPtr NewURLFromString(const std::string& text) {
  // Text that GLib rejects as a URI gives null instead of a URL.
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return nullptr;
  return std::make_shared<URL>(text);
}

URLPtr NewURLFromFile(const FolderItemPtr& file) {
  if (!file) return nullptr;
  glib::GErrorHolder error;
  const glib::GPtr<gchar> uri(g_filename_to_uri(file->path().c_str(), nullptr, error.out()));
  if (!uri) {
    DebugMessage("no address for " + file->path() + ": " + error.message());
    return nullptr;
  }
  return std::make_shared<URL>(uri.get());
}

std::string describe(const ActionInformation& info) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : info) {
    // A map {a: 1, b: 2} becomes "{ a = 1; b = 2 }", and an empty one becomes "{}".
    out += first ? " " : "; ";
    out += k + " = " + v;
    first = false;
  }
  out += first ? "}" : " }";
  return out;
}

void WebHost::setWebView(WebViewPtr v) {
  view_ = std::move(v);
  changed();
}

void WebHost::Activate() {
  ++activations_;
  changed();
}

bool WebHost::raiseMouseClicked(int x, int y, int modifiers) {
  bool r = false;
  // Without a handler, the click reports false.
  if (MouseClicked) dispatchEvent([&] { r = MouseClicked(*this, x, y, modifiers); });
  return r;
}

}  // namespace platform
