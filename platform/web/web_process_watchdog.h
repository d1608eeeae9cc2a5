// A second guard on the memory of this process's own web processes: it ends
// one whose private memory has gone well past the bound, for the case where
// the engine's own measurement in that process comes too late.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/event_loop.h"

namespace platform {

// The engine's name for its web processes, as the kernel keeps it (15 bytes).
inline constexpr const char* kWebProcessName = "WebKitWebProces";

// Looks at the private resident memory (RssAnon, what the engine's bound
// counts) of each web process that is a child of this process, on the event
// loop. It looks again as soon as the largest of them could pass the end
// mark (kEndTenths of the bound) growing kGrowthKiBPerMs, a page growing
// 1 GiB a second, but not sooner than kNearMs nor later than kRestMs: so a
// page growing that fast from nothing is ended within a quarter above the
// bound, while web processes far below it (a few hundred MiB against 2 GiB)
// cost one wakeup in about two seconds. A process above the mark is killed,
// with one trace line; the engine's own check, at the bound itself, normally
// acts first on a page that grows slowly. The view then recovers as after any
// end of its web process.
class WebProcessWatchdog {
 public:
  static constexpr std::int64_t kRestMs = 2000;
  static constexpr std::int64_t kNearMs = 50;
  static constexpr std::uint64_t kGrowthKiBPerMs = 1049;  // 1 GiB a second
  // Ended above the bound times kEndTenths / 10.
  static constexpr std::uint64_t kEndTenths = 11;

  // Where the readings come from and how a process is ended; tests replace
  // them.
  struct System {
    // The pids of this process's own web processes.
    std::function<std::vector<int>()> webProcesses;
    // A web process's private memory in KiB; nothing once it is gone or is no
    // longer a web process of this process.
    std::function<std::optional<std::uint64_t>(int pid)> privateKiB;
    std::function<void(int pid)> end;
  };
  // The real processes under /proc, ended with SIGKILL.
  static System ownProcesses();
  // The two ways it lists them: from the kernel's lists of each thread's
  // children (nothing where the kernel keeps none), else from the parent of
  // every process.
  static std::optional<std::vector<int>> listedWebProcesses();
  static std::vector<int> scannedWebProcesses();

  // Starts looking at once, on the current loop.
  explicit WebProcessWatchdog(std::uint64_t limitMiB, System system = ownProcesses());
  ~WebProcessWatchdog();
  WebProcessWatchdog(const WebProcessWatchdog&) = delete;
  WebProcessWatchdog& operator=(const WebProcessWatchdog&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
