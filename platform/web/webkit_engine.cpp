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

#include <cstring>

#include "platform/core/event_loop.h"
#include "platform/web/webkit_refusals.h"

namespace platform {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

const char* navigationTypeName(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return "link clicked";
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return "form submitted";
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return "back forward";
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return "reload";
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return "form resubmitted";
    case WEBKIT_NAVIGATION_TYPE_OTHER:
    default:
      return "other";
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

}  // namespace

// ---- engine -----------------------------------------------------------------

WebKitEngine::WebKitEngine() = default;

WebKitEngine::~WebKitEngine() {
  if (context_ != nullptr) g_object_unref(context_);
}

WebKitWebContext* WebKitEngine::context() {
  if (context_ == nullptr) {
    context_ = webkit_web_context_new_ephemeral();
    // The pages are small and mostly local: no page or memory cache to keep.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    refuseDownloads(context_);
  }
  return context_;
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
  WebKitWebView* web = nullptr;  // owned reference
  WebKitWindowProperties* windowProps = nullptr;
  Frame frame;
  bool committed = false;   // a document has been shown
  bool titleKnown = false;  // the shown document's title has been parsed
  // An address this view asked the engine to load, whose navigation decision
  // has not come yet: that decision is for the main frame.
  std::string ownLoad;

  void load(const std::string& uri) {
    ownLoad = uri;
    webkit_web_view_load_uri(web, uri.c_str());
  }
  std::string currentUri() const { return web != nullptr ? text(webkit_web_view_get_uri(web)) : std::string(); }

  bool decideNavigation(WebKitNavigationPolicyDecision* decision);
  bool decideNewWindow(WebKitNavigationPolicyDecision* decision);
  bool decideResponse(WebKitResponsePolicyDecision* decision);
};

class KitDataSource final : public WebDataSource {
 public:
  explicit KitDataSource(std::weak_ptr<WebKitView::Impl> impl) : impl_(std::move(impl)) {}
  std::optional<std::string> PageTitle() const override {
    auto impl = impl_.lock();
    if (!impl || impl->web == nullptr || !impl->titleKnown) return std::nullopt;
    return text(webkit_web_view_get_title(impl->web));
  }

 private:
  std::weak_ptr<WebKitView::Impl> impl_;
};

std::shared_ptr<WebDataSource> WebKitView::Impl::Frame::DataSource() {
  if (!impl_.committed) return nullptr;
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
  // server is dropped and loaded into the main frame instead. The main
  // frame's own loads (requested through this view) pass unchanged; no file
  // access setting of the engine is touched.
  const std::string& localPrefix = owner->takeoverLocalPrefix();
  const std::string& contentBase = owner->takeoverContentBase();
  if (!own && startsWith(currentUri(), localPrefix) && startsWith(uri, contentBase)) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    load(uri);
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

// ---- signal handlers ----------------------------------------------------------

namespace {

using Impl = WebKitView::Impl;

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->owner == nullptr) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return impl->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return impl->decideNewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return impl->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    default:
      return FALSE;
  }
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      impl->ownLoad.clear();
      break;
    case WEBKIT_LOAD_COMMITTED:
      // A new document: its title is unknown until parsed (WebKitGTK reports
      // "" from here on).
      impl->committed = true;
      impl->titleKnown = false;
      break;
    case WEBKIT_LOAD_FINISHED:
      // Loaded: a document without a title has the empty title.
      impl->titleKnown = true;
      break;
    default:
      break;
  }
}

void onTitle(WebKitWebView* web, GParamSpec*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  const char* title = webkit_web_view_get_title(web);
  if (impl->committed && title != nullptr && *title != '\0') impl->titleKnown = true;
}

// A failed load keeps what the view showed: no engine error page.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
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
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) { (void)ui.CreateWebViewWithRequest(view, &request); });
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
  askUI(static_cast<Impl*>(data), [&](WebUIDelegate& ui, WebView& view) {
    offered = ui.ContextMenuItemsForElement(view, element) != nullptr;
  });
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
    g_signal_handlers_disconnect_by_data(impl_->web, impl_.get());
    gtk_widget_destroy(GTK_WIDGET(impl_->web));
    g_object_unref(impl_->web);
    impl_->web = nullptr;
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
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-developer-extras", FALSE,
      nullptr);
  GtkWidget* w = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  if (w == nullptr) return 3;
  impl_->web = WEBKIT_WEB_VIEW(g_object_ref_sink(w));
  refuseDialogs(impl_->web);

  Impl* data = impl_.get();
  g_signal_connect(w, "decide-policy", G_CALLBACK(onDecidePolicy), data);
  g_signal_connect(w, "load-changed", G_CALLBACK(onLoadChanged), data);
  g_signal_connect(w, "notify::title", G_CALLBACK(onTitle), data);
  g_signal_connect(w, "load-failed", G_CALLBACK(onLoadFailed), data);
  g_signal_connect(w, "create", G_CALLBACK(onCreate), data);
  g_signal_connect(w, "ready-to-show", G_CALLBACK(onReadyToShow), data);
  g_signal_connect(w, "close", G_CALLBACK(onClose), data);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(onFocusIn), data);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(onFocusOut), data);
  g_signal_connect(w, "mouse-target-changed", G_CALLBACK(onMouseTarget), data);
  g_signal_connect(w, "context-menu", G_CALLBACK(onContextMenu), data);
  impl_->windowProps = webkit_web_view_get_window_properties(impl_->web);
  if (impl_->windowProps != nullptr) {
    g_signal_connect(impl_->windowProps, "notify::toolbar-visible", G_CALLBACK(onToolbarVisible), data);
    g_signal_connect(impl_->windowProps, "notify::statusbar-visible", G_CALLBACK(onStatusbarVisible), data);
    g_signal_connect(impl_->windowProps, "notify::resizable", G_CALLBACK(onResizable), data);
    g_signal_connect(impl_->windowProps, "notify::geometry", G_CALLBACK(onGeometry), data);
  }
  return 0;
}

WebFrame* WebKitView::MainFrame() { return impl_->web != nullptr ? &impl_->frame : nullptr; }

GtkWidget* WebKitView::widget() const { return impl_->web != nullptr ? GTK_WIDGET(impl_->web) : nullptr; }

std::string WebKitView::uri() const { return impl_->currentUri(); }

}  // namespace platform
