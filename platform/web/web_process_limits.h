// The bounds on the engine's web processes: how much memory one may take, and
// how often a view reloads its page after its web process ended.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The memory bound of one web process, in MiB: 2 GiB, or half the machine's
// memory (machineMiB, 0 when unknown) where that is less.
std::uint64_t webMemoryLimitMiB(std::uint64_t machineMiB);
// The same for this machine.
std::uint64_t webMemoryLimitMiB();

// Whether a view reloads its page after its web process ended: at most once
// within a minute, on the event loop's clock. A page that makes its process
// end again and again (by taking too much memory, say) is then left as it is.
class ProcessRecovery {
 public:
  static constexpr std::int64_t kWindowMs = 60'000;
  // True: reload now (counted). False: leave the view as it is.
  bool mayReload();
  // Milliseconds since the last reload; meaningful once there was one.
  std::int64_t sinceReloadMs() const;

 private:
  std::optional<std::int64_t> lastReloadMs_;
};

}  // namespace platform
