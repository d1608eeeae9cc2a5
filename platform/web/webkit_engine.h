// Web views on WebKitGTK: the engine, the view with its main frame and data
// source, and the bridge from WebKitGTK's signals to the two delegates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/glib_ptr.h"
#include "platform/web/web_view.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

// All views of one engine share one ephemeral web context: nothing is kept on
// disk (no cookies, cache or local storage outlive the program). Each web
// process of the context has a memory bound (webMemoryLimitMiB() unless given).
class WebKitEngine final : public WebEngine {
 public:
  WebKitEngine();
  explicit WebKitEngine(std::uint64_t webMemoryLimitMiB);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  WebViewPtr newView() override;
  WebKitWebContext* context();

 private:
  std::uint64_t webMemoryLimitMiB_;
  glib::GObjectPtr<WebKitWebContext> context_;
};

class WebKitView final : public WebView {
 public:
  explicit WebKitView(WebKitEngine& engine);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  int Create() override;
  WebFrame* MainFrame() override;

  // The engine's widget, for the screen backend; null before Create.
  GtkWidget* widget() const;
  // The address the main frame shows or is loading ("" when none).
  std::string uri() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
