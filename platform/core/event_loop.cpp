#include "platform/core/event_loop.h"

#include <glib.h>

#include <memory>

#include "platform/core/errors.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/timer_queue.h"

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
//
// All timers share one GLib source whose ready time is the earliest deadline
// of a callback that is awake; with none, the source never wakes the loop.
// Due callbacks run in deadline order, equal deadlines in arming order, in one
// batch (asleep ones included); callbacks armed during a batch count from the
// batch's start, so timers armed together in one handler with equal periods
// come due together.

namespace {
// Detaches the timer source from its context before dropping the reference.
struct SourceDestroy {
  void operator()(GSource* s) const noexcept {
    g_source_destroy(s);
    g_source_unref(s);
  }
};
}  // namespace

struct GLibEventLoop::Impl {
  glib::GPtr<GMainLoop> mainLoop{g_main_loop_new(nullptr, FALSE)};
  std::unique_ptr<GSource, SourceDestroy> source;
  std::int64_t batchTimeUs = -1;  // set while a batch runs
  TimerQueue timers;              // deadlines in microseconds
  bool running = false;           // inside run()
  guint nestedWatch = 0;          // the watch for a quit held by a nested loop, while armed

  void dropNestedWatch() {
    if (nestedWatch != 0) g_source_remove(nestedWatch);
    nestedWatch = 0;
  }

  std::int64_t nowUs() const { return batchTimeUs >= 0 ? batchTimeUs : g_get_monotonic_time(); }
  void updateSource() const { g_source_set_ready_time(source.get(), timers.earliestAwake().value_or(-1)); }
};

namespace {
struct TimerSource {
  GSource base;
  GLibEventLoop* loop;
};
}  // namespace

GLibEventLoop::GLibEventLoop() : impl_(std::make_unique<Impl>()) {
  static GSourceFuncs funcs = {nullptr,
                               nullptr,
                               [](GSource* src, GSourceFunc, gpointer) -> gboolean {
                                 reinterpret_cast<TimerSource*>(src)->loop->runDue();
                                 return G_SOURCE_CONTINUE;
                               },
                               nullptr,
                               nullptr,
                               nullptr};
  impl_->source.reset(g_source_new(&funcs, sizeof(TimerSource)));
  reinterpret_cast<TimerSource*>(impl_->source.get())->loop = this;
  g_source_set_ready_time(impl_->source.get(), -1);
  g_source_attach(impl_->source.get(), nullptr);
}

GLibEventLoop::~GLibEventLoop() { impl_->dropNestedWatch(); }

void GLibEventLoop::runDue() {
  impl_->batchTimeUs = g_get_monotonic_time();
  while (!quitRequested()) {
    auto due = impl_->timers.takeDue(impl_->batchTimeUs);
    if (!due) break;
    dispatch(due->cb);
  }
  impl_->batchTimeUs = -1;
  impl_->updateSource();
}

EventLoop::Handle GLibEventLoop::schedule(std::int64_t delayMs, Callback cb) {
  return scheduleWatcher(delayMs, std::move(cb), {});
}

EventLoop::Handle GLibEventLoop::scheduleWatcher(std::int64_t delayMs, Callback cb, std::function<bool()> asleep) {
  const Handle h =
      impl_->timers.add(impl_->nowUs() + (delayMs < 0 ? 0 : delayMs) * 1000, std::move(cb), std::move(asleep));
  if (impl_->batchTimeUs < 0) impl_->updateSource();
  return h;
}

// A change outside a batch: the callbacks asleep past their deadline would
// have run before it, had the loop woken for them, so they take those turns
// now (a sleeping timer skips them and moves to its next tick). Inside a
// batch, every callback due by the batch's time still runs in its turn.
void GLibEventLoop::watchedStateChanging() {
  if (impl_->batchTimeUs >= 0) return;
  const std::int64_t now = g_get_monotonic_time();
  while (auto due = impl_->timers.takeDueAsleep(now)) dispatch(due->cb);
}

void GLibEventLoop::watchedStateChanged() {
  if (impl_->batchTimeUs < 0) impl_->updateSource();
}

void GLibEventLoop::cancel(Handle h) {
  impl_->timers.remove(h);
  if (impl_->batchTimeUs < 0) impl_->updateSource();
}

std::int64_t GLibEventLoop::nowMs() const { return impl_->nowUs() / 1000; }

void GLibEventLoop::run() {
  if (quitRequested()) return;
  impl_->running = true;
  g_main_loop_run(impl_->mainLoop.get());
  impl_->running = false;
  impl_->dropNestedWatch();
}

// g_main_loop_run returns once the event being dispatched has been handled,
// unless that handler runs a loop of its own (a modal dialog): then run()
// stays below it. A source added now is dispatched only by a later
// iteration, so if it ever runs while run() has not returned, a nested loop
// is holding the program, and the quit is left to onQuitWhileNested.
void GLibEventLoop::wake() {
  g_main_loop_quit(impl_->mainLoop.get());
  if (!impl_->running || impl_->nestedWatch != 0) return;
  impl_->nestedWatch = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GLibEventLoop*>(data);
        self->impl_->nestedWatch = 0;
        if (self->onQuitWhileNested()) self->onQuitWhileNested()();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace platform
