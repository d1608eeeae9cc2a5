/*
 * A scripted frame records each load and swaps, retitles or drops its data source at a test's
 * request, notifying watchers of each change; the engine gives each new view the next queued
 * Create result.
 */
#include "platform/testing/scripted_web.h"

#include "platform/core/watched_state.h"

namespace platform::testing {

void ScriptedFrame::LoadRequestURL(const URLPtr& url) {
  loads.push_back(url ? url->Str() : std::string());
  watchedStateChanged();
}

void ScriptedFrame::show(std::optional<std::string> title) {
  source_ = std::make_shared<ScriptedDataSource>(std::move(title));
  watchedStateChanged();
}

void ScriptedFrame::setTitle(std::optional<std::string> title) {
  if (!source_) {
    show(std::move(title));
    return;
  }
  // An unchanged title sends no notification, so watchers see only real changes.
  if (source_->PageTitle() == title) return;
  source_->setTitle(std::move(title));
  watchedStateChanged();
}

void ScriptedFrame::clear() {
  source_.reset();
  watchedStateChanged();
}

int ScriptedWebView::Create() {
  // The main frame exists only after a Create that returned 0.
  created_ = (createResult_ == 0);
  return createResult_;
}

WebViewPtr ScriptedWebEngine::newView() {
  int result = 0;
  // With the queue empty the result is 0, which Create treats as success.
  if (!createResults.empty()) {
    result = createResults.front();
    createResults.erase(createResults.begin());
  }
  auto v = std::make_shared<ScriptedWebView>(result);
  views.push_back(v);
  return v;
}

}  // namespace platform::testing
