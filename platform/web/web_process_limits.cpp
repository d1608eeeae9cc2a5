/*
 * Derives a web process's memory bound from the machine's physical memory. It also limits how
 * often a view may reload after its web process ended, timed on the event loop's clock.
 */
#include "platform/web/web_process_limits.h"

#include <unistd.h>

#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"

namespace platform {

namespace {

constexpr std::uint64_t kDefaultLimitMiB = 2048;
// Below this a web process cannot even show a page.
constexpr std::uint64_t kSmallestLimitMiB = 64;

}  // namespace

std::uint64_t webMemoryLimitMiB(std::uint64_t machineMiB) {
  if (machineMiB == 0) return kDefaultLimitMiB;  // unknown
  // With 8192 MiB the bound is 2048; with 1024 MiB it is 512; with 100 MiB, half would be 50, so
  // it is 64.
  return std::max(kSmallestLimitMiB, std::min(kDefaultLimitMiB, machineMiB / 2));
}

std::uint64_t webMemoryLimitMiB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const std::uint64_t machineMiB =
      pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) >> 20 : 0;
  return webMemoryLimitMiB(machineMiB);
}

bool ProcessRecovery::mayReload() {
  const std::int64_t now = loop().nowMs();
  // The first call always allows a reload. A refusal does not restart the window, so a reload is
  // allowed again one window after the last allowed one.
  if (lastReloadMs_ && now - *lastReloadMs_ < kWindowMs) return false;
  lastReloadMs_ = now;
  return true;
}

std::int64_t ProcessRecovery::sinceReloadMs() const { return lastReloadMs_ ? loop().nowMs() - *lastReloadMs_ : 0; }

}  // namespace platform
