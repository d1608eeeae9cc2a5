// Answers of the two views' delegates. Most handlers write one debug line,
// "<trace word> in <host>"; the three policy decisions also dump their first
// argument.
#include "webview/delegates.h"

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/numeric.h"
#include "platform/core/text.h"
#include "window/address_rules.h"
#include "window/gen.h"

namespace morvane {

// Defined outside the anonymous namespace so the header's extern declaration links to it.
const char* const kTraceHost = "morvane";

namespace {
// For example, trace("Show") writes "Show in morvane".
void trace(const char* word) { platform::DebugMessage(std::string(word) + " in " + kTraceHost); }
}  // namespace

// ---- UI delegates ---------------------------------------------------------

std::shared_ptr<platform::WebView> UIDelegateBase::CreateWebViewWithRequest(platform::WebView&,
                                                                            const platform::URLRequest*) {
  trace("CreateWebViewWithRequest");
  return nullptr;  // no new view: no second window
}
void UIDelegateBase::Show(platform::WebView&) { trace("Show"); }
void UIDelegateBase::Closed(platform::WebView&) { trace("Closed"); }
void UIDelegateBase::Focus(platform::WebView&) { trace("Focus"); }
void UIDelegateBase::Unfocus(platform::WebView&) { trace("Unfocus"); }
bool UIDelegateBase::AreToolbarsVisible(platform::WebView&) {
  trace("AreToolbarsVisible");
  return false;
}
void UIDelegateBase::SetToolbarsVisible(platform::WebView&, bool) { trace("SetToolbarsVisible"); }
// The only handler here that writes no trace line.
bool UIDelegateBase::IsStatusBarVisible(platform::WebView&) { return true; }
void UIDelegateBase::SetStatusBarVisible(platform::WebView&, bool) { trace("SetStatusbarVisible"); }
bool UIDelegateBase::IsResizable(platform::WebView&) {
  trace("IsResizeable");
  return false;
}
void UIDelegateBase::SetResizable(platform::WebView&, bool) { trace("SetResizeable"); }
void UIDelegateBase::SetFrame(platform::WebView&, const platform::Rect&) { trace("SetFrame"); }
// GetFrame and GetContentRect both report the hosting control's current size at the origin.
// SetFrame and SetContentRect store nothing, so a frame set earlier is never returned.
platform::Rect UIDelegateBase::GetFrame(platform::WebView&) { return controlRect(); }
void UIDelegateBase::SetContentRect(platform::WebView&, const platform::Rect&) { trace("SetContentRect"); }
platform::Rect UIDelegateBase::GetContentRect(platform::WebView&) { return controlRect(); }
void UIDelegateBase::MouseDidMoveOverElement(platform::WebView&, const platform::ActionInformation&, int) {
  trace("MouseDidMoveOverElement");
}
std::shared_ptr<void> UIDelegateBase::ContextMenuItemsForElement(platform::WebView&,
                                                                 const platform::ActionInformation&) {
  trace("ContextMenuItemsForElement");
  return nullptr;  // no menu items
}

platform::Rect UIDelegateBase::controlRect() const {
  // The window pointer is the subclass's w1 or w2, which starts as nullptr. deref gets it with the
  // label "window".
  gen& w = platform::deref(window(), "window");
  // The cast gives null when the control named "web" (Event1) or "menu" (Event2) is not a
  // RectControl. That result goes to deref under the control's name before any use.
  auto* c = dynamic_cast<platform::RectControl*>(w.controlByName(controlName()));
  platform::deref(c, controlName());
  // A control 800 wide and 600 high gives {0, 0, 800, 600}.
  return platform::Rect{0, 0, platform::toSingle(c->Width()), platform::toSingle(c->Height())};
}

// ---- Policy delegates -----------------------------------------------------

int PolicyDelegateBase::DecidePolicyForNavigationAction(const platform::ActionInformation& info,
                                                        const platform::URLRequest* request, platform::WebFrame*) {
  trace("DecidePolicyForNavigationAction");
  // The action is dumped before any decision, so ignored navigations are logged too.
  platform::CFShow(platform::describe(info));
  // A missing request or URL lets the navigation go ahead unchanged.
  if (request == nullptr || !request->url) return platform::kPolicyUse;
  const std::string s = request->url->Str();
  // Any address without the "web:" prefix goes ahead untouched.
  if (!isWebAddress(s)) return platform::kPolicyUse;
  gen& w = platform::deref(window(), "window");
  // Policy1 picks w.w1 and Policy2 picks w.w2, so the rewritten address loads in the same view.
  platform::WebView& v = platform::deref(view(w), "web view");
  // With no main frame nothing loads, yet the original navigation is still ignored below.
  if (platform::WebFrame* main = v.MainFrame()) {
    main->LoadRequestURL(platform::NewURLFromString(afterWebRule(s)));
  }
  // Ignoring keeps the engine from loading the "web:" address itself.
  return platform::kPolicyIgnore;
}

int PolicyDelegateBase::DecidePolicyForNewWindowAction(const platform::ActionInformation& info,
                                                       const platform::URLRequest*, platform::WebFrame*) {
  // The MIME-type handler writes this same trace word, so only the dump after it tells the two
  // apart.
  trace("DecidePolicyForNewAction");
  platform::CFShow(platform::describe(info));
  return platform::kPolicyUse;
}

int PolicyDelegateBase::DecidePolicyForMIMEType(const std::string& mimeType, const platform::URLRequest*,
                                                platform::WebFrame*) {
  trace("DecidePolicyForNewAction");
  // The MIME type string itself is dumped, and every type is used.
  platform::CFShow(mimeType);
  return platform::kPolicyUse;
}

void PolicyDelegateBase::UnableToImplementPolicyWithError(int, const std::string&, platform::WebFrame*) {
  trace("UnableToImplementPolicyWithError");
}

// The .get() result is null when w1 is empty. DecidePolicyForNavigationAction passes it to deref
// labelled "web view".
platform::WebView* Policy1::view(gen& w) const { return w.w1.get(); }
platform::WebView* Policy2::view(gen& w) const { return w.w2.get(); }

}  // namespace morvane
