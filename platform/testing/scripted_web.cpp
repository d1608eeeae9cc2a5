#include "platform/testing/scripted_web.h"

namespace platform::testing {

void ScriptedFrame::LoadRequestURL(const URLPtr& url) { loads.push_back(url ? url->Str() : std::string()); }

void ScriptedFrame::show(std::optional<std::string> title) {
  source_ = std::make_shared<ScriptedDataSource>(std::move(title));
}

void ScriptedFrame::setTitle(std::optional<std::string> title) {
  if (!source_) {
    show(std::move(title));
    return;
  }
  source_->setTitle(std::move(title));
}

int ScriptedWebView::Create() {
  created_ = (createResult_ == 0);
  return createResult_;
}

WebViewPtr ScriptedWebEngine::newView() {
  int result = 0;
  if (!createResults.empty()) {
    result = createResults.front();
    createResults.erase(createResults.begin());
  }
  auto v = std::make_shared<ScriptedWebView>(result);
  views.push_back(v);
  return v;
}

}  // namespace platform::testing
