// Web views on WebKitGTK (webkit2gtk-4.1).
//
// Every question that the engine asks the program goes to the view's policy
// or UI delegate through dispatchEvent: a delegate that throws (for example
// the nil-object exception of a delegate whose window has closed) is reported
// by reportUnhandled, the exception never crosses the C callback, and the
// engine gets the "go ahead" answer (use). After a quit request no delegate
// runs and the same default applies.
//
// WebKitGTK asks no counterpart of these delegate questions, so they are
// never raised here: AreToolbarsVisible, IsStatusBarVisible, IsResizable,
// GetFrame, GetContentRect (a page reads its own bar and window state in the
// web process) and SetContentRect (a page can only ask for the window
// geometry, which comes as SetFrame).
#include "platform/web/webkit_engine.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/core/application.h"
#include "platform/core/control.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/watched_state.h"
#include "platform/web/web_process_limits.h"
#include "platform/web/webkit_local_files.h"
#include "platform/web/webkit_process_limits.h"
#include "platform/web/webkit_refusals.h"

namespace platform {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

const char* navigationTypeName(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return "link clicked";
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return "form submitted";
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return "back forward";
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return "reload";
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return "form resubmitted";
    case WEBKIT_NAVIGATION_TYPE_OTHER:
    default: return "other";
  }
}

std::string requestUri(WebKitURIRequest* request) {
  return request != nullptr ? text(webkit_uri_request_get_uri(request)) : std::string();
}

// What the engine tells about a navigation or new-window action. WebKitGTK
// does not tell the UI process which frame a navigation is for (only the
// target name of a new window), so there is no "main frame" entry.
ActionInformation describeAction(WebKitNavigationAction* action, const char* frameName) {
  ActionInformation info;
  info["navigation type"] = navigationTypeName(webkit_navigation_action_get_navigation_type(action));
  info["url"] = requestUri(webkit_navigation_action_get_request(action));
  info["mouse button"] = std::to_string(webkit_navigation_action_get_mouse_button(action));
  info["modifiers"] = std::to_string(webkit_navigation_action_get_modifiers(action));
  info["user gesture"] = webkit_navigation_action_is_user_gesture(action) ? "true" : "false";
  info["redirect"] = webkit_navigation_action_is_redirect(action) ? "true" : "false";
  if (frameName != nullptr && *frameName != '\0') info["frame name"] = frameName;
  return info;
}

ActionInformation describeElement(WebKitHitTestResult* hit) {
  ActionInformation info;
  if (hit == nullptr) return info;
  auto put = [&](const char* key, const char* value) {
    if (value != nullptr && *value != '\0') info[key] = value;
  };
  put("link url", webkit_hit_test_result_get_link_uri(hit));
  put("link title", webkit_hit_test_result_get_link_title(hit));
  put("link label", webkit_hit_test_result_get_link_label(hit));
  put("image url", webkit_hit_test_result_get_image_uri(hit));
  put("media url", webkit_hit_test_result_get_media_uri(hit));
  if (webkit_hit_test_result_context_is_editable(hit)) info["editable"] = "true";
  if (webkit_hit_test_result_context_is_selection(hit)) info["selection"] = "true";
  return info;
}

URLRequest makeRequest(const std::string& uri) { return URLRequest{uri.empty() ? nullptr : NewURLFromString(uri)}; }

const char* terminationName(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended";
    default: return "ended";
  }
}

// The script world in which the view asks a page for its title: a world of its
// own, so that the page's scripts cannot change what document.title answers.
constexpr const char* kTitleWorld = "morvane-title";

}  // namespace

// ---- engine -----------------------------------------------------------------

WebKitEngine::WebKitEngine() : WebKitEngine(webMemoryLimitMiB()) {}
WebKitEngine::WebKitEngine(std::uint64_t webMemoryLimitMiB)
    : WebKitEngine(MemoryGuards{webMemoryLimitMiB, webMemoryLimitMiB}) {}
WebKitEngine::WebKitEngine(MemoryGuards guards) : guards_(guards) {}
WebKitEngine::~WebKitEngine() = default;

WebKitWebContext* WebKitEngine::context() {
  if (!context_) {
    context_ = newBoundedWebContext(guards_.engineMiB, guards_.enginePollSeconds);
    watchdog_ = std::make_unique<WebProcessWatchdog>(guards_.watchdogMiB);
    // The pages are small and mostly local: no page or memory cache to keep.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    refuseDownloads(context_.get());
  }
  return context_.get();
}

WebViewPtr WebKitEngine::newView() { return std::make_shared<WebKitView>(*this); }

// ---- view state ---------------------------------------------------------------

class KitDataSource;

struct WebKitView::Impl : std::enable_shared_from_this<WebKitView::Impl> {
  class Frame final : public WebFrame {
   public:
    explicit Frame(Impl& impl) : impl_(impl) {}
    void LoadRequestURL(const URLPtr& url) override {
      if (url && impl_.web != nullptr) impl_.load(url->Str());
    }
    std::shared_ptr<WebDataSource> DataSource() override;

   private:
    Impl& impl_;
  };

  Impl(WebKitView& o, WebKitEngine& e) : owner(&o), engine(e), frame(*this) {}

  WebKitView* owner;  // cleared when the view goes
  WebKitEngine& engine;
  glib::GObjectPtr<WebKitWebView> web;
  WebKitWindowProperties* windowProps = nullptr;  // the view's own
  Frame frame;
  // An address this view asked the engine to load, whose navigation decision
  // has not come yet: that decision is for the main frame.
  std::string ownLoad;
  // The main frame is loading a page taken over from a frame (see
  // decideNavigation); it may replace the view only on a 2xx answer.
  bool takeoverPending = false;
  // The engine's refusal of that page is this view's own, not a delegate's.
  bool takeoverRefused = false;
  // Reloads after the web process ended: at most one a minute.
  ProcessRecovery recovery;
  // While the rule list that keeps local files inside the view's folder is
  // being made, nothing is loaded: the last load asked for waits here.
  bool confining = false;
  std::optional<std::pair<std::string, bool>> waiting;

  // The shown document and its title. WebKitGTK reports the empty title from
  // the start of a navigation until the new document's title arrives, which
  // may be after the load finished; so an empty title is taken only once the
  // document itself answers (probeTitle).
  std::uint64_t documents = 0;       // documents shown so far; 0: none yet
  std::uint64_t titleChanges = 0;    // title notifications so far
  std::optional<std::string> title;  // none while not confirmed for this document
  // The view's questions to the engine (titles, its rule list), cancelled
  // when the view goes.
  struct CancelOnDestruction {
    glib::GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    CancelOnDestruction() = default;
    CancelOnDestruction(const CancelOnDestruction&) = delete;
    CancelOnDestruction& operator=(const CancelOnDestruction&) = delete;
    ~CancelOnDestruction() { g_cancellable_cancel(cancellable.get()); }
  } pending;

  void load(const std::string& uri, bool takeover = false) {
    watchedStateChanged();  // a load asked for
    if (confining) {
      waiting.emplace(uri, takeover);
      return;
    }
    ownLoad = uri;
    takeoverPending = takeover;
    webkit_web_view_load_uri(web.get(), uri.c_str());
  }
  std::string currentUri() const { return web != nullptr ? text(webkit_web_view_get_uri(web.get())) : std::string(); }

  bool decideNavigation(WebKitNavigationPolicyDecision* decision);
  bool decideNewWindow(WebKitNavigationPolicyDecision* decision);
  bool decideResponse(WebKitResponsePolicyDecision* decision);

  // The title the watchers read, counted as a change of the watched state
  // when it really changes.
  void setTitle(std::optional<std::string> t) {
    if (assignChanged(title, std::move(t))) watchedStateChanged();
  }

  void committed();
  void titleChanged();
  void probeTitle();
  void processEnded(WebKitWebProcessTerminationReason reason);
  void confined(bool ok);
};

class KitDataSource final : public WebDataSource {
 public:
  explicit KitDataSource(std::weak_ptr<WebKitView::Impl> impl) : impl_(std::move(impl)) {}
  std::optional<std::string> PageTitle() const override {
    auto impl = impl_.lock();
    if (!impl) return std::nullopt;
    return impl->title;
  }

 private:
  std::weak_ptr<WebKitView::Impl> impl_;
};

std::shared_ptr<WebDataSource> WebKitView::Impl::Frame::DataSource() {
  if (impl_.documents == 0) return nullptr;
  return std::make_shared<KitDataSource>(impl_.weak_from_this());
}

// ---- decisions ----------------------------------------------------------------

bool WebKitView::Impl::decideNavigation(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const std::string uri = requestUri(webkit_navigation_action_get_request(action));
  const bool own = !ownLoad.empty() && uri == ownLoad;
  if (own) ownLoad.clear();

  int answer = kPolicyUse;
  if (WebPolicyDelegate* policy = owner->policyDelegate()) {
    const ActionInformation info = describeAction(action, nullptr);
    const URLRequest request = makeRequest(uri);
    dispatchEvent([&] { answer = policy->DecidePolicyForNavigationAction(info, &request, owner->MainFrame()); });
  }
  if (answer == kPolicyIgnore) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }

  // Frame takeover. The program's own local frame pages show a page of the
  // content server inside a frame, and that page replaces the whole view by
  // setting top.location. Browsers no longer let a frame of another origin
  // navigate the top page without a user gesture, so such a navigation would
  // stop inside the frame. Narrowly restored here: while the view shows one of
  // the local frame pages, a frame navigation to an address of the content
  // server is dropped and loaded into the main frame instead, which shows it
  // only on a 2xx answer (decideResponse). The main frame's own loads
  // (requested through this view) pass unchanged; no file access setting of
  // the engine is touched.
  const std::string& localPrefix = owner->takeoverLocalPrefix();
  const std::string& contentBase = owner->takeoverContentBase();
  if (!own && startsWith(currentUri(), localPrefix) && startsWith(uri, contentBase)) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    load(uri, true);
    return true;
  }
  webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool WebKitView::Impl::decideNewWindow(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  int answer = kPolicyUse;
  if (WebPolicyDelegate* policy = owner->policyDelegate()) {
    const ActionInformation info = describeAction(action, webkit_navigation_action_get_frame_name(action));
    const URLRequest request = makeRequest(requestUri(webkit_navigation_action_get_request(action)));
    dispatchEvent([&] { answer = policy->DecidePolicyForNewWindowAction(info, &request, owner->MainFrame()); });
  }
  // "Use" hands the request on to `create`, which makes no view.
  if (answer == kPolicyIgnore) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  }
  return true;
}

bool WebKitView::Impl::decideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const std::string mime = response != nullptr ? text(webkit_uri_response_get_mime_type(response)) : std::string();
  int answer = kPolicyUse;
  if (WebPolicyDelegate* policy = owner->policyDelegate()) {
    const URLRequest request = makeRequest(requestUri(webkit_response_policy_decision_get_request(decision)));
    dispatchEvent([&] { answer = policy->DecidePolicyForMIMEType(mime, &request, owner->MainFrame()); });
  }
  // A page taken over from a frame replaces the view only when the server
  // answers it with success; any other answer leaves the view on the local
  // frame page, whose connection check then shows the offline page.
  if (answer != kPolicyIgnore && takeoverPending &&
      webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    takeoverPending = false;
    const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
    if (status < 200 || status > 299) {
      DebugMessage("WebView: " + requestUri(webkit_response_policy_decision_get_request(decision)) + " answered " +
                   std::to_string(status) + ", the frame page stays");
      takeoverRefused = true;
      answer = kPolicyIgnore;
    }
  }
  // "Use" shows the content in the view; a type the engine cannot show then
  // fails with a policy error (UnableToImplementPolicyWithError) and is never
  // saved as a download.
  if (answer == kPolicyIgnore) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  }
  return true;
}

// ---- titles -------------------------------------------------------------------

void WebKitView::Impl::committed() {
  ++documents;  // a new document for the watchers
  title.reset();
  watchedStateChanged();
  takeoverPending = false;
}

void WebKitView::Impl::titleChanged() {
  ++titleChanges;
  if (documents == 0) return;
  const std::string now = text(webkit_web_view_get_title(web.get()));
  if (!now.empty()) {
    setTitle(now);
  } else if (title) {
    // Either the page emptied its title or a new document is on its way:
    // the page tells which.
    probeTitle();
  }
}

namespace {

struct TitleProbe {
  std::weak_ptr<WebKitView::Impl> impl;
  std::uint64_t document;
  std::uint64_t titleChanges;
};

void onTitleProbed(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<TitleProbe> probe(static_cast<TitleProbe*>(data));
  glib::GErrorHolder error;
  glib::GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  auto impl = probe->impl.lock();
  if (!impl) return;
  if (!value || !jsc_value_is_string(value.get())) {
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      DebugMessage("WebView: the page did not tell its title: " + (error ? error.message() : "no text"));
    }
    return;
  }
  // A later document or title notification makes this answer stale.
  if (impl->documents != probe->document || impl->titleChanges != probe->titleChanges) return;
  glib::GPtr<gchar> title(jsc_value_to_string(value.get()));
  impl->setTitle(text(title.get()));
}

}  // namespace

void WebKitView::Impl::probeTitle() {
  if (web == nullptr || documents == 0) return;
  if (!webkit_settings_get_enable_javascript(webkit_web_view_get_settings(web.get()))) {
    // The engine runs no script at all: its own title is all there is.
    setTitle(text(webkit_web_view_get_title(web.get())));
    return;
  }
  webkit_web_view_evaluate_javascript(web.get(), "document.title", -1, kTitleWorld, nullptr, pending.cancellable.get(),
                                      onTitleProbed, new TitleProbe{weak_from_this(), documents, titleChanges});
}

// ---- local files ----------------------------------------------------------------

// Without its rule list the view stays confined: it loads nothing at all.
void WebKitView::Impl::confined(bool ok) {
  if (!ok) return;
  confining = false;
  if (auto next = std::exchange(waiting, std::nullopt)) load(next->first, next->second);
}

// ---- web process --------------------------------------------------------------

void WebKitView::Impl::processEnded(WebKitWebProcessTerminationReason reason) {
  const std::string uri = currentUri();
  DebugMessage(std::string("WebView: the web process ") + terminationName(reason) + " while showing " + uri);
  if (uri.empty()) return;
  if (!recovery.mayReload()) {
    // A page whose process ends again and again (taking all the memory it
    // may, say) is not started once more: the view stays as it is.
    DebugMessage("WebView: left as it is, its page was reloaded " + std::to_string(recovery.sinceReloadMs() / 1000) +
                 " s ago (one reload a minute at most)");
    return;
  }
  // Reloading the current history entry keeps the page's state object as well
  // as its session storage, so the page goes on where it was. A page that had
  // not been shown yet (no entry of its own) is loaded afresh.
  WebKitBackForwardListItem* entry =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(web.get()));
  if (entry != nullptr && text(webkit_back_forward_list_item_get_uri(entry)) == uri) {
    webkit_web_view_reload(web.get());
  } else {
    load(uri);
  }
}

// ---- signal handlers ----------------------------------------------------------

namespace {

using Impl = WebKitView::Impl;

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->owner == nullptr) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return impl->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return impl->decideNewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return impl->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    default: return FALSE;
  }
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED: impl->ownLoad.clear(); break;
    case WEBKIT_LOAD_COMMITTED: impl->committed(); break;
    case WEBKIT_LOAD_FINISHED:
      // Loaded: the page now tells whether it has a title.
      if (!impl->title) impl->probeTitle();
      break;
    default: break;
  }
}

void onTitle(WebKitWebView*, GParamSpec*, gpointer data) { static_cast<Impl*>(data)->titleChanged(); }

void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<Impl*>(data)->processEnded(reason);
}

// A failed load keeps what the view showed: no engine error page.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->takeoverPending = false;
  // A document that committed and then failed tells its title as a loaded one.
  if (!impl->title) impl->probeTitle();
  if (std::exchange(impl->takeoverRefused, false)) return TRUE;
  if (impl->owner != nullptr && error != nullptr && error->domain == WEBKIT_POLICY_ERROR) {
    if (WebPolicyDelegate* policy = impl->owner->policyDelegate()) {
      const int code = error->code;
      const std::string message = text(error->message);
      WebView* view = impl->owner;
      dispatchEvent([&] { policy->UnableToImplementPolicyWithError(code, message, view->MainFrame()); });
    }
  }
  return TRUE;
}

template <class F>
void askUI(Impl* impl, F&& f) {
  if (impl->owner == nullptr) return;
  if (WebUIDelegate* ui = impl->owner->uiDelegate()) {
    WebView& view = *impl->owner;
    dispatchEvent([&] { f(*ui, view); });
  }
}

// The program has one window: a page never gets a second view, whatever the
// delegate answers.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const URLRequest request = makeRequest(requestUri(webkit_navigation_action_get_request(action)));
  askUI(static_cast<Impl*>(data),
        [&](WebUIDelegate& ui, WebView& view) { (void)ui.CreateWebViewWithRequest(view, &request); });
  return nullptr;
}

void onReadyToShow(WebKitWebView*, gpointer data) {
  askUI(static_cast<Impl*>(data), [](WebUIDelegate& ui, WebView& view) { ui.Show(view); });
}

void onClose(WebKitWebView*, gpointer data) {
  askUI(static_cast<Impl*>(data), [](WebUIDelegate& ui, WebView& view) { ui.Closed(view); });
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  askUI(static_cast<Impl*>(data), [](WebUIDelegate& ui, WebView& view) { ui.Focus(view); });
  return FALSE;
}

gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  askUI(static_cast<Impl*>(data), [](WebUIDelegate& ui, WebView& view) { ui.Unfocus(view); });
  return FALSE;
}

void onMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint modifiers, gpointer data) {
  const ActionInformation element = describeElement(hit);
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) {
    ui.MouseDidMoveOverElement(view, element, static_cast<int>(modifiers));
  });
}

// TRUE: no menu. The engine's own menu is shown only when the delegate
// offers items.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  const ActionInformation element = describeElement(hit);
  bool offered = false;
  askUI(static_cast<Impl*>(data),
        [&](WebUIDelegate& ui, WebView& view) { offered = ui.ContextMenuItemsForElement(view, element) != nullptr; });
  return offered ? FALSE : TRUE;
}

// Requests of a page about its window (window.open features, moveTo,
// resizeTo): handed on, never applied here.
void onToolbarVisible(WebKitWindowProperties* props, GParamSpec*, gpointer data) {
  const bool v = webkit_window_properties_get_toolbar_visible(props);
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) { ui.SetToolbarsVisible(view, v); });
}

void onStatusbarVisible(WebKitWindowProperties* props, GParamSpec*, gpointer data) {
  const bool v = webkit_window_properties_get_statusbar_visible(props);
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) { ui.SetStatusBarVisible(view, v); });
}

void onResizable(WebKitWindowProperties* props, GParamSpec*, gpointer data) {
  const bool v = webkit_window_properties_get_resizable(props);
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) { ui.SetResizable(view, v); });
}

void onGeometry(WebKitWindowProperties* props, GParamSpec*, gpointer data) {
  GdkRectangle g{};
  webkit_window_properties_get_geometry(props, &g);
  const Rect r{static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.width),
               static_cast<float>(g.height)};
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) { ui.SetFrame(view, r); });
}

}  // namespace

// ---- view -------------------------------------------------------------------------

WebKitView::WebKitView(WebKitEngine& engine) : impl_(std::make_shared<Impl>(*this, engine)) {}

WebKitView::~WebKitView() {
  impl_->owner = nullptr;
  if (impl_->web != nullptr) {
    if (impl_->windowProps != nullptr) g_signal_handlers_disconnect_by_data(impl_->windowProps, impl_.get());
    g_signal_handlers_disconnect_by_data(impl_->web.get(), impl_.get());
    // Takes the widget out of its container; the view's reference goes next.
    gtk_widget_destroy(GTK_WIDGET(impl_->web.get()));
    impl_->web.reset();
  }
}

int WebKitView::Create() {
  if (impl_->web != nullptr) return 0;
  if (gdk_display_get_default() == nullptr) return 1;  // no display: GTK is not running
  WebKitWebContext* context = impl_->engine.context();
  if (context == nullptr) return 2;
  // Software rendering. Measured with two views under Xvfb, both policies
  // paint; "never" keeps each web process at about 150 MiB resident (64 MiB
  // proportional) against 200-225 MiB (105-125 MiB) with "always".
  const glib::GObjectPtr<WebKitSettings> settings(
      webkit_settings_new_with_settings("hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                        "enable-developer-extras", FALSE, nullptr));
  GtkWidget* w =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings.get(), nullptr));
  if (w == nullptr) return 3;
  impl_->web.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(w)));
  refuseDialogs(impl_->web.get());
  if (!localFolder().empty()) {
    impl_->confining = true;
    confineLocalFiles(impl_->web.get(), localFolder(), impl_->pending.cancellable.get(),
                      [impl = impl_->weak_from_this()](bool ok) {
                        if (auto i = impl.lock()) i->confined(ok);
                      });
  }

  Impl* data = impl_.get();
  g_signal_connect(w, "decide-policy", G_CALLBACK(onDecidePolicy), data);
  g_signal_connect(w, "load-changed", G_CALLBACK(onLoadChanged), data);
  g_signal_connect(w, "notify::title", G_CALLBACK(onTitle), data);
  g_signal_connect(w, "web-process-terminated", G_CALLBACK(onProcessTerminated), data);
  g_signal_connect(w, "load-failed", G_CALLBACK(onLoadFailed), data);
  g_signal_connect(w, "create", G_CALLBACK(onCreate), data);
  g_signal_connect(w, "ready-to-show", G_CALLBACK(onReadyToShow), data);
  g_signal_connect(w, "close", G_CALLBACK(onClose), data);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(onFocusIn), data);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(onFocusOut), data);
  g_signal_connect(w, "mouse-target-changed", G_CALLBACK(onMouseTarget), data);
  g_signal_connect(w, "context-menu", G_CALLBACK(onContextMenu), data);
  impl_->windowProps = webkit_web_view_get_window_properties(impl_->web.get());
  if (impl_->windowProps != nullptr) {
    g_signal_connect(impl_->windowProps, "notify::toolbar-visible", G_CALLBACK(onToolbarVisible), data);
    g_signal_connect(impl_->windowProps, "notify::statusbar-visible", G_CALLBACK(onStatusbarVisible), data);
    g_signal_connect(impl_->windowProps, "notify::resizable", G_CALLBACK(onResizable), data);
    g_signal_connect(impl_->windowProps, "notify::geometry", G_CALLBACK(onGeometry), data);
  }
  return 0;
}

WebFrame* WebKitView::MainFrame() { return impl_->web != nullptr ? &impl_->frame : nullptr; }

GtkWidget* WebKitView::widget() const { return impl_->web != nullptr ? GTK_WIDGET(impl_->web.get()) : nullptr; }

std::string WebKitView::uri() const { return impl_->currentUri(); }

}  // namespace platform
