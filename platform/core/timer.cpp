#include "platform/core/timer.h"

#include <algorithm>

#include "platform/core/watched_state.h"

namespace platform {

Timer::~Timer() { disarm(); }

void Timer::setMode(int mode) {
  mode_ = mode;
  disarm();
  if (mode == 1 || mode == 2) arm();
  watchedStateChanged();
}

void Timer::setPeriod(int ms) {
  if (assignChanged(period_, ms)) watchedStateChanged();
}

bool Timer::asleep() const {
  return sleeps_ && mode_ == 2 && quiet_ && quietAt_ == watchedStateVersion() && watchersMaySleep();
}

void Timer::arm() {
  // A period below 1 ms would let a repeating timer starve the loop.
  const int period = std::max(period_, 1);
  due_ = loop().nowMs() + period;
  schedule(period);
}

// The first tick after now on the timer's phase; on simulated time that is
// always one period on, as arm() would give.
void Timer::armOnPhase() {
  const int period = std::max(period_, 1);
  const std::int64_t now = loop().nowMs();
  if (due_ <= now) due_ += ((now - due_) / period + 1) * period;
  schedule(due_ - now);
}

void Timer::schedule(std::int64_t delayMs) {
  auto tick = [this] { fire(); };
  pending_ =
      sleeps_ ? loop().scheduleWatcher(delayMs, tick, [this] { return asleep(); }) : loop().schedule(delayMs, tick);
}

void Timer::disarm() {
  if (pending_ != 0 && hasLoop()) loop().cancel(pending_);
  pending_ = 0;
}

void Timer::fire() {
  pending_ = 0;
  if (mode_ == 1) {
    mode_ = 0;
  } else if (mode_ == 2) {
    if (asleep()) {
      // Nothing it reads has changed since a tick that changed nothing.
      armOnPhase();
      return;
    }
    arm();
  } else {
    return;
  }
  if (!Action) return;  // already inside the loop's dispatch
  const std::uint64_t before = watchedStateVersion();
  quiet_ = false;  // stays false when the Action throws
  Action(*this);
  quiet_ = watchedStateVersion() == before;
  quietAt_ = before;
}

}  // namespace platform
