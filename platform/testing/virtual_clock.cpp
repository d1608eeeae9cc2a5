#include "platform/testing/virtual_clock.h"

namespace platform::testing {

EventLoop::Handle VirtualClock::schedule(std::int64_t delayMs, Callback cb) {
  Handle h = next_++;
  std::int64_t due = now_ + (delayMs < 0 ? 0 : delayMs);
  queue_.emplace(std::make_pair(due, h), std::move(cb));
  deadlines_.emplace(h, due);
  return h;
}

void VirtualClock::cancel(Handle h) {
  auto it = deadlines_.find(h);
  if (it == deadlines_.end()) return;
  queue_.erase(std::make_pair(it->second, h));
  deadlines_.erase(it);
}

void VirtualClock::advance(std::int64_t ms) {
  const std::int64_t target = now_ + (ms < 0 ? 0 : ms);
  while (!quitRequested() && !queue_.empty()) {
    auto it = queue_.begin();
    if (it->first.first > target) break;
    now_ = it->first.first;
    Callback cb = std::move(it->second);
    deadlines_.erase(it->first.second);
    queue_.erase(it);
    dispatch(cb);
  }
  if (!quitRequested()) now_ = target;
}

}  // namespace platform::testing
