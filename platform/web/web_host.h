// The control that shows a web view in its rectangle.
#pragma once

#include <functional>

#include "platform/core/control.h"
#include "platform/web/web_view.h"

namespace platform {

class WebHost : public RectControl {
 public:
  using RectControl::RectControl;
  const WebViewPtr& WebView() const { return view_; }
  void setWebView(WebViewPtr v);
  // Makes the hosted view active (focusable, shown); the count is for tests.
  void Activate();
  int activations() const { return activations_; }

  std::function<bool(WebHost& sender, int x, int y, int modifiers)> MouseClicked;
  bool raiseMouseClicked(int x, int y, int modifiers);

 private:
  WebViewPtr view_;
  int activations_ = 0;
};

}  // namespace platform
