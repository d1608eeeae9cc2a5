#include "platform/core/event_loop.h"

#include <glib.h>

#include <map>
#include <memory>

#include "platform/core/errors.h"

namespace platform {

namespace {
EventLoop* g_loop = nullptr;
}

EventLoop& loop() {
  if (g_loop == nullptr) throw NilObjectException("no event loop");
  return *g_loop;
}
void setLoop(EventLoop* l) { g_loop = l; }
bool hasLoop() { return g_loop != nullptr; }

void EventLoop::requestQuit(int code) {
  if (!quitRequested_) exitCode_ = code;
  quitRequested_ = true;
  wake();
}

void EventLoop::dispatch(const Callback& cb) noexcept {
  if (quitRequested_ || !cb) return;
  try {
    cb();
  } catch (...) {
    reportUnhandled(std::current_exception());
  }
}

void dispatchEvent(const EventLoop::Callback& cb) noexcept {
  if (g_loop != nullptr) {
    g_loop->dispatch(cb);
    return;
  }
  try {
    cb();
  } catch (...) {
    reportUnhandled(std::current_exception());
  }
}

// ---- GLib main loop ------------------------------------------------------

struct GLibEventLoop::Impl {
  GMainLoop* mainLoop = nullptr;
  Handle next = 1;
  struct Pending {
    GLibEventLoop* owner;
    Handle handle;
    guint source;
    Callback cb;
  };
  std::map<Handle, std::unique_ptr<Pending>> pending;
};

GLibEventLoop::GLibEventLoop() : impl_(new Impl) { impl_->mainLoop = g_main_loop_new(nullptr, FALSE); }

GLibEventLoop::~GLibEventLoop() {
  for (auto& [h, p] : impl_->pending) g_source_remove(p->source);
  g_main_loop_unref(impl_->mainLoop);
  delete impl_;
}

EventLoop::Handle GLibEventLoop::schedule(std::int64_t delayMs, Callback cb) {
  Handle h = impl_->next++;
  auto p = std::make_unique<Impl::Pending>(Impl::Pending{this, h, 0, std::move(cb)});
  guint interval = delayMs < 0 ? 0 : static_cast<guint>(delayMs);
  p->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      [](gpointer data) -> gboolean {
        auto* pend = static_cast<Impl::Pending*>(data);
        GLibEventLoop* self = pend->owner;
        Callback cb = std::move(pend->cb);
        self->impl_->pending.erase(pend->handle);  // frees pend; the source ends by returning FALSE
        self->dispatch(cb);
        return G_SOURCE_REMOVE;
      },
      p.get(), nullptr);
  impl_->pending.emplace(h, std::move(p));
  return h;
}

void GLibEventLoop::cancel(Handle h) {
  auto it = impl_->pending.find(h);
  if (it == impl_->pending.end()) return;
  g_source_remove(it->second->source);
  impl_->pending.erase(it);
}

std::int64_t GLibEventLoop::nowMs() const { return g_get_monotonic_time() / 1000; }

void GLibEventLoop::run() {
  if (quitRequested()) return;
  g_main_loop_run(impl_->mainLoop);
}

void GLibEventLoop::wake() { g_main_loop_quit(impl_->mainLoop); }

}  // namespace platform
