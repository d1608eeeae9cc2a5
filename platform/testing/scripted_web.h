// A web engine for tests: views record the loads they are asked for, and a
// test decides what document each frame shows and what its title is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/web/web_view.h"

namespace platform::testing {

class ScriptedDataSource final : public WebDataSource {
 public:
  explicit ScriptedDataSource(std::optional<std::string> title) : title_(std::move(title)) {}
  std::optional<std::string> PageTitle() const override { return title_; }
  void setTitle(std::optional<std::string> t) { title_ = std::move(t); }

 private:
  std::optional<std::string> title_;
};

class ScriptedFrame final : public WebFrame {
 public:
  void LoadRequestURL(const URLPtr& url) override;
  std::shared_ptr<WebDataSource> DataSource() override { return source_; }

  // Every address the frame was asked to load, in order ("" for a null address).
  std::vector<std::string> loads;
  std::string lastLoad() const { return loads.empty() ? std::string() : loads.back(); }
  // Shows a document with that title (nullopt: title not parsed yet).
  void show(std::optional<std::string> title);
  // Changes the shown document's title (shows a document if none).
  void setTitle(std::optional<std::string> title);
  // Forgets the shown document (no data source).
  void clear();

 private:
  std::shared_ptr<ScriptedDataSource> source_;
};

class ScriptedWebView final : public WebView {
 public:
  explicit ScriptedWebView(int createResult) : createResult_(createResult) {}
  int Create() override;
  WebFrame* MainFrame() override { return created_ ? &frame_ : nullptr; }
  ScriptedFrame& frame() { return frame_; }
  // Drops the main frame (a view whose main frame is nil).
  void dropMainFrame() { created_ = false; }

 private:
  int createResult_;
  bool created_ = false;
  ScriptedFrame frame_;
};

class ScriptedWebEngine final : public WebEngine {
 public:
  WebViewPtr newView() override;
  // Results that Create will give, for the views made from now on, in order;
  // once used up, Create succeeds.
  std::vector<int> createResults;
  std::vector<std::shared_ptr<ScriptedWebView>> views;
  ScriptedWebView& view(std::size_t i) { return *views.at(i); }
};

}  // namespace platform::testing
