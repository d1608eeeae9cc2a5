// The policy and UI delegates of the two web views. Each keeps a back
// reference to the window, set at the window's Open and cleared at its Close.
#pragma once

#include <memory>
#include <string>

#include "platform/web/web_view.h"

namespace morvane {

class gen;

// UI delegate: no new views, no bars, no resizing, no context menu; the frame
// is the size of the hosting control.
class UIDelegateBase : public platform::WebUIDelegate {
 public:
  std::shared_ptr<platform::WebView> CreateWebViewWithRequest(platform::WebView& view,
                                                              const platform::URLRequest* request) override;
  void Show(platform::WebView& view) override;
  void Closed(platform::WebView& view) override;
  void Focus(platform::WebView& view) override;
  void Unfocus(platform::WebView& view) override;
  bool AreToolbarsVisible(platform::WebView& view) override;
  void SetToolbarsVisible(platform::WebView& view, bool visible) override;
  bool IsStatusBarVisible(platform::WebView& view) override;
  void SetStatusBarVisible(platform::WebView& view, bool visible) override;
  bool IsResizable(platform::WebView& view) override;
  void SetResizable(platform::WebView& view, bool resizable) override;
  void SetFrame(platform::WebView& view, const platform::Rect& frame) override;
  platform::Rect GetFrame(platform::WebView& view) override;
  void SetContentRect(platform::WebView& view, const platform::Rect& rect) override;
  platform::Rect GetContentRect(platform::WebView& view) override;
  void MouseDidMoveOverElement(platform::WebView& view, const platform::ActionInformation& element,
                               int modifierFlags) override;
  std::shared_ptr<void> ContextMenuItemsForElement(platform::WebView& view,
                                                   const platform::ActionInformation& element) override;

 protected:
  virtual gen* window() const = 0;
  virtual const char* controlName() const = 0;

 private:
  platform::Rect controlRect() const;
};

// Policy delegate: everything goes ahead, except a "web:" address, which is
// dropped and loaded as "http:" into the main frame of the same view.
class PolicyDelegateBase : public platform::WebPolicyDelegate {
 public:
  int DecidePolicyForNavigationAction(const platform::ActionInformation& info, const platform::URLRequest* request,
                                      platform::WebFrame* frame) override;
  int DecidePolicyForNewWindowAction(const platform::ActionInformation& info, const platform::URLRequest* request,
                                     platform::WebFrame* frame) override;
  int DecidePolicyForMIMEType(const std::string& mimeType, const platform::URLRequest* request,
                              platform::WebFrame* frame) override;
  void UnableToImplementPolicyWithError(int code, const std::string& message, platform::WebFrame* frame) override;

 protected:
  virtual gen* window() const = 0;
  virtual platform::WebView* view(gen& w) const = 0;
};

class Event1 final : public UIDelegateBase {
 public:
  gen* w1 = nullptr;

 protected:
  gen* window() const override { return w1; }
  const char* controlName() const override { return "web"; }
};

class Event2 final : public UIDelegateBase {
 public:
  gen* w2 = nullptr;

 protected:
  gen* window() const override { return w2; }
  const char* controlName() const override { return "menu"; }
};

class Policy1 final : public PolicyDelegateBase {
 public:
  gen* w1 = nullptr;

 protected:
  gen* window() const override { return w1; }
  platform::WebView* view(gen& w) const override;
};

class Policy2 final : public PolicyDelegateBase {
 public:
  gen* w2 = nullptr;

 protected:
  gen* window() const override { return w2; }
  platform::WebView* view(gen& w) const override;
};

// The word that ends every debug line of the delegates: "<trace word> in <host>".
extern const char* const kTraceHost;

}  // namespace morvane
