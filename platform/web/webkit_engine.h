// Web views on WebKitGTK: the engine, the view with its main frame and data
// source, and the bridge from WebKitGTK's signals to the two delegates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/glib_ptr.h"
#include "platform/web/web_process_watchdog.h"
#include "platform/web/web_view.h"
#include "platform/web/webkit_process_limits.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

// All views of one engine share one ephemeral web context: nothing is kept on
// disk (no cookies, cache or local storage outlive the program). Each web
// process of the context has a memory bound (webMemoryLimitMiB() unless given),
// kept twice: by the engine's own measurement in the web process and, from the
// context's creation on, by a WebProcessWatchdog in this process.
class WebKitEngine final : public WebEngine {
 public:
  WebKitEngine();
  explicit WebKitEngine(std::uint64_t webMemoryLimitMiB);
  // The two guards with a bound each, in MiB: tests set one far above the
  // other to see each act alone, and may have the engine measure more often.
  struct MemoryGuards {
    std::uint64_t engineMiB;    // the engine's own measurement
    std::uint64_t watchdogMiB;  // the WebProcessWatchdog
    double enginePollSeconds = kEngineMemoryPollSeconds;
  };
  explicit WebKitEngine(MemoryGuards guards);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  WebViewPtr newView() override;
  WebKitWebContext* context();

 private:
  MemoryGuards guards_;
  glib::GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<WebProcessWatchdog> watchdog_;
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
