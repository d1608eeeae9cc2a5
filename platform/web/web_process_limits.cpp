#include "platform/web/web_process_limits.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"

namespace platform {

namespace {

constexpr std::uint64_t kDefaultLimitMiB = 2048;
// Below this a web process cannot even show a page.
constexpr std::uint64_t kSmallestLimitMiB = 64;

std::optional<std::uint64_t> parseMiB(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < kSmallestLimitMiB || value > (1u << 30)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::uint64_t webMemoryLimitMiB(const std::optional<std::string>& variable, std::uint64_t machineMiB) {
  if (variable) {
    if (auto value = parseMiB(*variable)) return *value;
    DebugMessage(std::string("WebView: ") + kWebMemoryLimitVariable + " is no whole number of MiB from " +
                 std::to_string(kSmallestLimitMiB) + " on, the default holds");
  }
  if (machineMiB == 0) return kDefaultLimitMiB;  // unknown
  return std::max(kSmallestLimitMiB, std::min(kDefaultLimitMiB, machineMiB / 2));
}

std::uint64_t webMemoryLimitMiB() {
  const char* variable = std::getenv(kWebMemoryLimitVariable);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const std::uint64_t machineMiB =
      pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) >> 20 : 0;
  return webMemoryLimitMiB(variable != nullptr ? std::optional<std::string>(variable) : std::nullopt, machineMiB);
}

bool ProcessRecovery::mayReload() {
  const std::int64_t now = loop().nowMs();
  if (lastReloadMs_ && now - *lastReloadMs_ < kWindowMs) return false;
  lastReloadMs_ = now;
  return true;
}

std::int64_t ProcessRecovery::sinceReloadMs() const { return lastReloadMs_ ? loop().nowMs() - *lastReloadMs_ : 0; }

}  // namespace platform
