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
  // Whether a callback is asleep: it is still taken in its turn, but no loop
  // needs to wake for it.
  using Asleep = std::function<bool()>;

  struct Due {
    std::int64_t due;
    Callback cb;
    bool asleep;  // as it was when taken
  };

  Handle add(std::int64_t due, Callback cb, Asleep asleep = {}) {
    const Handle h = next_++;
    queue_.emplace(std::make_pair(due, h), Entry{std::move(cb), std::move(asleep)});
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
  // The earliest deadline of a callback that is awake, if any.
  std::optional<std::int64_t> earliestAwake() const {
    for (const auto& [key, e] : queue_)
      if (!e.isAsleep()) return key.first;
    return std::nullopt;
  }
  // Takes the first callback due at or before limit, with its deadline.
  std::optional<Due> takeDue(std::int64_t limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) return std::nullopt;
    return take(queue_.begin());
  }
  // Takes the first callback due at or before limit that is asleep.
  std::optional<Due> takeDueAsleep(std::int64_t limit) {
    for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= limit; ++it)
      if (it->second.isAsleep()) return take(it);
    return std::nullopt;
  }

 private:
  struct Entry {
    Callback cb;
    Asleep asleep;
    bool isAsleep() const { return asleep && asleep(); }
  };
  using Queue = std::map<std::pair<std::int64_t, Handle>, Entry>;

  Due take(Queue::iterator it) {
    Due out{it->first.first, std::move(it->second.cb), it->second.isAsleep()};
    deadlines_.erase(it->first.second);
    queue_.erase(it);
    return out;
  }

  Handle next_ = 1;
  Queue queue_;
  std::map<Handle, std::int64_t> deadlines_;
};

}  // namespace platform
