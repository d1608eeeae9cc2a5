/*
 * Lets a test drive HTTP transfers by hand. Each transport's start records a ScriptedRequest in
 * the engine and empties the target file. The test later feeds that request through progress,
 * complete or fail, which write the file and call the transport's listener through dispatchEvent.
 * A request ignores everything once it is inactive: after its transport cancels, is destroyed or
 * starts again, or after it completes or fails.
 */
#include "platform/testing/scripted_http.h"

#include <fstream>

#include "platform/core/event_loop.h"

namespace platform::testing {

namespace {
class ScriptedTransport final : public HttpTransport {
 public:
  ScriptedTransport(ScriptedHttpEngine& e, Listener& l) : engine_(e), listener_(l) {}
  ~ScriptedTransport() override { cancel(); }
  void start(const std::string& url, const FolderItemPtr& file,
             const std::vector<std::pair<std::string, std::string>>&) override {
    // A transport runs one request at a time, so starting again abandons the previous request, and
    // any events later scripted for it are ignored.
    cancel();
    auto r = std::make_shared<ScriptedRequest>();
    r->url = url;
    r->path = file ? file->path() : std::string();
    r->listener = &listener_;
    std::ofstream(r->path, std::ios::binary | std::ios::trunc);  // created or emptied at the start
    engine_.requests.push_back(r);
    current_ = r;
  }
  void cancel() override {
    if (current_) current_->active = false;
    current_.reset();
  }

 private:
  ScriptedHttpEngine& engine_;
  Listener& listener_;
  std::shared_ptr<ScriptedRequest> current_;
};
}  // namespace

std::unique_ptr<HttpTransport> ScriptedHttpEngine::makeTransport(HttpTransport::Listener& listener) {
  return std::make_unique<ScriptedTransport>(*this, listener);
}

std::vector<std::shared_ptr<ScriptedRequest>> ScriptedHttpEngine::active() const {
  std::vector<std::shared_ptr<ScriptedRequest>> out;
  for (const auto& r : requests)
    if (r->active) out.push_back(r);
  return out;
}

std::shared_ptr<ScriptedRequest> ScriptedHttpEngine::find(const std::string& url) const {
  // Searching from the back means a URL requested twice yields its newest request.
  for (auto it = requests.rbegin(); it != requests.rend(); ++it)
    if ((*it)->url == url) return *it;
  return nullptr;
}

void ScriptedHttpEngine::progress(ScriptedRequest& r, const std::string& piece, std::int64_t total) {
  if (!r.active) return;
  std::ofstream(r.path, std::ios::binary | std::ios::app) << piece;
  // The received count is the whole file size after the append, so pieces of 3 and 4 bytes report
  // 3, then 7.
  std::int64_t received = static_cast<std::int64_t>(std::ifstream(r.path, std::ios::binary | std::ios::ate).tellg());
  dispatchEvent([&] { r.listener->transferProgress(received, total, piece); });
}

void ScriptedHttpEngine::complete(ScriptedRequest& r, const std::string& body, int status, bool whole) {
  if (!r.active) return;
  // The body arrives as one piece, as a real transport would report it.
  std::ofstream(r.path, std::ios::binary | std::ios::trunc);
  if (!body.empty()) progress(r, body, static_cast<std::int64_t>(body.size()));
  if (!r.active) return;  // abandoned by a progress handler, or past the socket's bound
  // Marked inactive before the listener runs, so any later progress, complete or fail on this
  // request is ignored.
  r.active = false;
  InternetHeaders h;
  h.add("Content-Length", std::to_string(body.size()));
  dispatchEvent([&] { r.listener->transferComplete(status, h, whole); });
}

void ScriptedHttpEngine::fail(ScriptedRequest& r, const std::string& reason) {
  if (!r.active) return;
  r.active = false;
  dispatchEvent([&] { r.listener->transferFailed(reason); });
}

}  // namespace platform::testing
