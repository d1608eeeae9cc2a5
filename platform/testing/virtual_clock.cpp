/*
 * Keeps simulated time in milliseconds and fires timers from a TimerQueue as advance moves the
 * clock, counting the distinct times at which callbacks that were not asleep ran.
 */
#include "platform/testing/virtual_clock.h"

namespace platform::testing {

EventLoop::Handle VirtualClock::schedule(std::int64_t delayMs, Callback cb) {
  // A negative delay counts as zero, making the callback due at the current time.
  return timers_.add(now_ + (delayMs < 0 ? 0 : delayMs), std::move(cb));
}

EventLoop::Handle VirtualClock::scheduleWatcher(std::int64_t delayMs, Callback cb, std::function<bool()> asleep) {
  return timers_.add(now_ + (delayMs < 0 ? 0 : delayMs), std::move(cb), std::move(asleep));
}

void VirtualClock::cancel(Handle h) { timers_.remove(h); }

void VirtualClock::advance(std::int64_t ms) {
  const std::int64_t target = now_ + (ms < 0 ? 0 : ms);
  while (!quitRequested()) {
    auto due = timers_.takeDue(target);
    if (!due) break;
    // The clock jumps to each deadline before its callback runs, so the callback sees its own due
    // time as now.
    now_ = due->due;
    if (!due->asleep && now_ != lastWake_) {
      ++wakeups_;
      lastWake_ = now_;
    }
    dispatch(due->cb);
    if (afterEach) afterEach();
  }
  if (!quitRequested()) now_ = target;
}

}  // namespace platform::testing
