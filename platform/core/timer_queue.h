// Callbacks ordered by deadline, equal deadlines in arming order: the one
// queue behind both event loops (real time and simulated time).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace platform {

class TimerQueue {
 public:
  using Handle = std::uint64_t;  // 0 is never a valid handle
  using Callback = std::function<void()>;

  Handle add(std::int64_t due, Callback cb) {
    const Handle h = next_++;
    queue_.emplace(std::make_pair(due, h), std::move(cb));
    deadlines_.emplace(h, due);
    return h;
  }
  void remove(Handle h) {
    auto it = deadlines_.find(h);
    if (it == deadlines_.end()) return;
    queue_.erase(std::make_pair(it->second, h));
    deadlines_.erase(it);
  }
  // The earliest deadline, if any.
  std::optional<std::int64_t> earliest() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
  }
  // Takes the first callback due at or before limit, with its deadline.
  std::optional<std::pair<std::int64_t, Callback>> takeDue(std::int64_t limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) return std::nullopt;
    auto it = queue_.begin();
    std::pair<std::int64_t, Callback> out{it->first.first, std::move(it->second)};
    deadlines_.erase(it->first.second);
    queue_.erase(it);
    return out;
  }

 private:
  Handle next_ = 1;
  std::map<std::pair<std::int64_t, Handle>, Callback> queue_;
  std::map<Handle, std::int64_t> deadlines_;
};

}  // namespace platform
