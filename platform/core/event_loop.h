// The one-thread event loop behind every timer, socket, mouse and web event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

class EventLoop {
 public:
  using Callback = std::function<void()>;
  using Handle = std::uint64_t;  // 0 is never a valid handle

  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  virtual ~EventLoop() = default;

  // Runs cb once, delayMs milliseconds from now, through dispatch().
  virtual Handle schedule(std::int64_t delayMs, Callback cb) = 0;
  // The same for a callback that may be asleep when it falls due: while
  // asleep() holds the loop need not wake for it, and takes it in its turn
  // when it wakes for something else.
  virtual Handle scheduleWatcher(std::int64_t delayMs, Callback cb, std::function<bool()> asleep) {
    (void)asleep;
    return schedule(delayMs, std::move(cb));
  }
  // Cancels a scheduled callback, also one that is already due.
  virtual void cancel(Handle h) = 0;
  // Milliseconds on this loop's clock.
  virtual std::int64_t nowMs() const = 0;
  // Runs until quit is requested; returns at once when it already was.
  virtual void run() = 0;

  // Quit is a request: the handler that asks runs to its end, and no further
  // event is dispatched.
  void requestQuit(int code = 0);
  bool quitRequested() const { return quitRequested_; }
  int exitCode() const { return exitCode_; }

  // What to do when a quit request cannot stop run() because a loop nested
  // in a handler (a modal dialog's, say) keeps running: called from inside
  // that loop, it must end the program itself. Empty: nothing.
  void setOnQuitWhileNested(Callback cb) { onQuitWhileNested_ = std::move(cb); }

  // Runs one event handler: skipped once quit has been requested; an
  // exception is handed to reportUnhandled and never leaves this call.
  void dispatch(const Callback& cb) noexcept;

  // Called by watchedStateChanged just before and just after the count of
  // changes moves (see watched_state.h).
  virtual void watchedStateChanging() {}
  virtual void watchedStateChanged() {}

 protected:
  virtual void wake() {}  // a real loop leaves run() here
  const Callback& onQuitWhileNested() const { return onQuitWhileNested_; }

 private:
  bool quitRequested_ = false;
  int exitCode_ = 0;
  Callback onQuitWhileNested_;
};

// The loop in use; set once by the program or by a test.
EventLoop& loop();
void setLoop(EventLoop* l);
bool hasLoop();

// Runs an event handler on the current loop (see EventLoop::dispatch).
void dispatchEvent(const EventLoop::Callback& cb) noexcept;

// The GLib main loop (the default main context).
class GLibEventLoop final : public EventLoop {
 public:
  GLibEventLoop();
  ~GLibEventLoop() override;
  Handle schedule(std::int64_t delayMs, Callback cb) override;
  Handle scheduleWatcher(std::int64_t delayMs, Callback cb, std::function<bool()> asleep) override;
  void cancel(Handle h) override;
  std::int64_t nowMs() const override;
  void run() override;
  void watchedStateChanging() override;
  void watchedStateChanged() override;

 protected:
  void wake() override;

 private:
  void runDue();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
