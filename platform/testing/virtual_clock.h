// An event loop on simulated time for tests: advance(ms) fires every due
// callback in deadline order, equal deadlines in arming order; nothing sleeps.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/timer_queue.h"

namespace platform::testing {

class VirtualClock final : public EventLoop {
 public:
  Handle schedule(std::int64_t delayMs, Callback cb) override;
  Handle scheduleWatcher(std::int64_t delayMs, Callback cb, std::function<bool()> asleep) override;
  void cancel(Handle h) override;
  std::int64_t nowMs() const override { return now_; }
  // Runs what is due now (as a real loop would between events).
  void run() override { advance(0); }

  // Moves the clock forward by ms, firing what falls due on the way. Stops
  // early once quit has been requested.
  void advance(std::int64_t ms);

  // The moments at which a real loop would have had to wake so far: distinct
  // times at which a callback that was awake ran.
  std::int64_t wakeups() const { return wakeups_; }
  // Runs after every callback fired (a test's recorder of what it did).
  std::function<void()> afterEach;

 private:
  std::int64_t now_ = 0;
  std::int64_t wakeups_ = 0;
  std::int64_t lastWake_ = -1;
  TimerQueue timers_;
};

}  // namespace platform::testing
