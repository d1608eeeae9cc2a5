// Delegates that record what the engine asked, for the GUI tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_view.h"

namespace gui {

// Returns an empty string when the request or its url is null, so the recorders below push "" for
// such a request instead of dereferencing null.
inline std::string urlOf(const platform::URLRequest* r) {
  return r != nullptr && r->url ? r->url->Str() : std::string();
}

struct RecordingPolicy final : platform::WebPolicyDelegate {
  std::vector<std::string> navigations, newWindows, mimeTypes;
  // Kept parallel to navigations: both are pushed in the same call, so index i in each describes
  // the same navigation decision.
  std::vector<platform::ActionInformation> navigationInfo;
  std::vector<int> errors;
  // The answer to a navigation decision; may throw.
  std::function<int(const std::string& url)> navigationAnswer = [](const std::string&) { return 1; };

  int DecidePolicyForNavigationAction(const platform::ActionInformation& info, const platform::URLRequest* request,
                                      platform::WebFrame*) override {
    navigations.push_back(urlOf(request));
    navigationInfo.push_back(info);
    // Both vectors are filled before navigationAnswer runs, so a decision whose answer throws is
    // still recorded.
    return navigationAnswer(urlOf(request));
  }
  int DecidePolicyForNewWindowAction(const platform::ActionInformation&, const platform::URLRequest* request,
                                     platform::WebFrame*) override {
    // New-window and MIME-type decisions are recorded but always answered with 1; only navigation
    // decisions take their answer from navigationAnswer.
    newWindows.push_back(urlOf(request));
    return 1;
  }
  int DecidePolicyForMIMEType(const std::string& mimeType, const platform::URLRequest*, platform::WebFrame*) override {
    mimeTypes.push_back(mimeType);
    return 1;
  }
  void UnableToImplementPolicyWithError(int code, const std::string&, platform::WebFrame*) override {
    errors.push_back(code);
  }
};

// Counts show, close, focus, unfocus and mouse-over calls; toolbars and resizing read as off, the
// status bar as visible, frame and content rectangles as empty, and every setter is ignored.
struct RecordingUI final : platform::WebUIDelegate {
  std::vector<std::string> created;
  int shows = 0, closes = 0, focuses = 0, unfocuses = 0, mouseOvers = 0;

  std::shared_ptr<platform::WebView> CreateWebViewWithRequest(platform::WebView&,
                                                              const platform::URLRequest* request) override {
    created.push_back(urlOf(request));
    // The requested address is recorded, but no view is returned.
    return nullptr;
  }
  void Show(platform::WebView&) override { ++shows; }
  void Closed(platform::WebView&) override { ++closes; }
  void Focus(platform::WebView&) override { ++focuses; }
  void Unfocus(platform::WebView&) override { ++unfocuses; }
  bool AreToolbarsVisible(platform::WebView&) override { return false; }
  void SetToolbarsVisible(platform::WebView&, bool) override {}
  bool IsStatusBarVisible(platform::WebView&) override { return true; }
  void SetStatusBarVisible(platform::WebView&, bool) override {}
  bool IsResizable(platform::WebView&) override { return false; }
  void SetResizable(platform::WebView&, bool) override {}
  void SetFrame(platform::WebView&, const platform::Rect&) override {}
  platform::Rect GetFrame(platform::WebView&) override { return {}; }
  void SetContentRect(platform::WebView&, const platform::Rect&) override {}
  platform::Rect GetContentRect(platform::WebView&) override { return {}; }
  // Counted on every call, whatever the action and the int argument hold.
  void MouseDidMoveOverElement(platform::WebView&, const platform::ActionInformation&, int) override { ++mouseOvers; }
  std::shared_ptr<void> ContextMenuItemsForElement(platform::WebView&, const platform::ActionInformation&) override {
    return nullptr;
  }
};

}  // namespace gui
