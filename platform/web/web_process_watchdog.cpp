/*
 * Finds this process's web processes under /proc and reads each one's anonymous resident memory.
 * It kills any process above the end mark, then reschedules itself on the event loop after a delay
 * sized to how soon the largest remaining process could reach that mark. State is shared so that
 * the queued callback holds only a weak pointer; once the watchdog is destroyed, a callback still
 * queued finds nothing and stops. The ended set holds processes already killed but still listed,
 * so each one is killed and traced once while it lingers.
 */
#include "platform/web/web_process_watchdog.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/files/unique_fd.h"

namespace platform {

namespace {

// The start of a small /proc file (its first 4 KiB); "" when it cannot be read.
std::string_view readProcFile(const std::string& path, std::array<char, 4096>& buffer) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + size, buffer.size() - size);
    // A read interrupted by a signal is retried; end of file or any other error stops reading and
    // keeps what was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  return {buffer.data(), size};
}

std::optional<std::int64_t> number(std::string_view text) {
  // Leading blanks and tabs are skipped and parsing stops at the first non-digit, so "123 kB"
  // gives 123, while empty or blank text gives nothing.
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr == text.data()) return std::nullopt;
  return value;
}

bool isWebProcessName(std::string_view comm) {
  // The kernel ends comm with a newline, which must be removed before comparing.
  if (!comm.empty() && comm.back() == '\n') comm.remove_suffix(1);
  return comm == kWebProcessName;
}

std::vector<int> webProcessesAmong(const std::vector<int>& children) {
  std::vector<int> pids;
  std::array<char, 4096> buffer{};
  for (int pid : children) {
    if (isWebProcessName(readProcFile("/proc/" + std::to_string(pid) + "/comm", buffer))) pids.push_back(pid);
  }
  return pids;
}

// Where the kernel keeps each thread's list of children, the web processes
// among them; the list need not hold the processes that end meanwhile.
std::optional<std::vector<int>> fromChildLists() {
  const glib::GPtr<GDir> tasks(g_dir_open("/proc/self/task", 0, nullptr));
  if (!tasks) return std::nullopt;
  std::vector<int> children;
  std::array<char, 4096> buffer{};
  while (const char* tid = g_dir_read_name(tasks.get())) {
    const std::string path = std::string("/proc/self/task/") + tid + "/children";
    // If any thread lacks a children file, the whole listing is given up and the caller falls back
    // to scanning every process's parent.
    if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
    std::string_view list = readProcFile(path, buffer);
    while (const auto pid = number(list)) {
      children.push_back(static_cast<int>(*pid));
      // Moves past the leading blanks and the number just read to the next blank: "12 345 "
      // becomes " 345 ", then " ", where number finds nothing and the loop ends.
      const auto next = list.find(' ', list.find_first_not_of(' '));
      list.remove_prefix(next == std::string_view::npos ? list.size() : next);
    }
  }
  return webProcessesAmong(children);
}

// Else every process's parent, from each /proc/<pid>/stat: "pid (comm)
// state ppid ...", where comm may hold blanks and parentheses.
std::vector<int> fromEveryParent() {
  std::vector<int> children;
  const glib::GPtr<GDir> proc(g_dir_open("/proc", 0, nullptr));
  if (!proc) return children;
  const pid_t self = getpid();
  std::array<char, 4096> buffer{};
  while (const char* name = g_dir_read_name(proc.get())) {
    const std::string_view entry(name);
    if (entry.empty() || entry.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string_view stat = readProcFile("/proc/" + std::string(entry) + "/stat", buffer);
    // Searching from the end finds the parenthesis that closes the name, even when the name itself
    // holds one.
    const auto close = stat.rfind(')');
    // After ") " come the state (one letter) and the parent's pid.
    if (close == std::string_view::npos || close + 4 > stat.size()) continue;
    // In "7 (a) S 1 ...", the ')' is at 4 and the parent's pid starts at 8.
    if (number(stat.substr(close + 4)) != self) continue;
    if (const auto pid = number(entry)) children.push_back(static_cast<int>(*pid));
  }
  return webProcessesAmong(children);
}

// The RssAnon of a web process of this process, from its status; nothing when
// it has gone (a process that has ended keeps no such line) or is not ours.
std::optional<std::uint64_t> ownPrivateKiB(int pid) {
  std::array<char, 4096> buffer{};
  std::string_view status = readProcFile("/proc/" + std::to_string(pid) + "/status", buffer);
  bool named = false, ours = false;
  std::optional<std::uint64_t> rss;
  while (!status.empty()) {
    const auto end = status.find('\n');
    const std::string_view line = status.substr(0, end);
    // The last line needs no trailing newline to be read.
    status.remove_prefix(end == std::string_view::npos ? status.size() : end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon), value = line.substr(colon + 1);
    if (key == "Name") {
      const auto start = value.find_first_not_of(" \t");
      named = start != std::string_view::npos && value.substr(start) == kWebProcessName;
    } else if (key == "PPid") {
      ours = number(value) == getpid();
    } else if (key == "RssAnon") {
      if (const auto kib = number(value); kib && *kib >= 0) rss = static_cast<std::uint64_t>(*kib);
    }
  }
  // A process that is not named as a web process, or whose parent is not this process, gives
  // nothing even when it has an RssAnon line.
  if (!named || !ours) return std::nullopt;
  return rss;
}

}  // namespace

std::optional<std::vector<int>> WebProcessWatchdog::listedWebProcesses() { return fromChildLists(); }
std::vector<int> WebProcessWatchdog::scannedWebProcesses() { return fromEveryParent(); }

WebProcessWatchdog::System WebProcessWatchdog::ownProcesses() {
  // The full scan of every process's parent is used only when the child lists are unavailable.
  return {[] {
            auto listed = fromChildLists();
            return listed ? std::move(*listed) : fromEveryParent();
          },
          ownPrivateKiB, [](int pid) { ::kill(pid, SIGKILL); }};
}

struct WebProcessWatchdog::State {
  State(std::uint64_t limit, System s) : limitMiB(limit), system(std::move(s)) {}

  std::uint64_t limitMiB;
  System system;
  EventLoop::Handle pending = 0;
  // Processes already ended that have not gone yet: ended once.
  std::set<int> ended;

  void look(const std::weak_ptr<State>& self) {
    // Clearing the handle first keeps the destructor from cancelling a timer that has already
    // fired.
    pending = 0;
    const std::vector<int> pids = system.webProcesses();  // about 10 us
    const std::uint64_t limitKiB = limitMiB * 1024;
    // With a bound of 2048 MiB, the bound is 2097152 KiB and the end mark is 2306867 KiB.
    const std::uint64_t endKiB = limitKiB * kEndTenths / 10;
    std::uint64_t largestKiB = 0;
    bool near = false;
    std::vector<int> alive;
    for (int pid : pids) {
      const auto kib = system.privateKiB(pid);
      // A process gone since the listing is dropped from ended and skipped.
      if (!kib) {
        ended.erase(pid);
        continue;
      }
      alive.push_back(pid);
      // A process already killed is not killed again, but it keeps the next look at the short
      // delay.
      if (ended.count(pid) != 0) {
        near = true;  // still going: looked at again soon
        continue;
      }
      if (*kib > endKiB) {
        DebugMessage("WebView: web process " + std::to_string(pid) + " ended at " + std::to_string(*kib / 1024) +
                     " MiB, past its bound of " + std::to_string(limitMiB) + " MiB");
        system.end(pid);
        ended.insert(pid);
        near = true;
      } else {
        // Only processes below the mark count toward the largest, so the subtraction below cannot
        // go negative.
        largestKiB = std::max(largestKiB, *kib);
      }
    }
    std::erase_if(ended, [&](int pid) { return std::find(alive.begin(), alive.end(), pid) == alive.end(); });
    // With 300 MiB as the largest and a 2048 MiB bound, (2306867 − 307200) / 1049 gives 1906 ms;
    // with no process, 2199 ms, clamped to 2000.
    const auto untilEnd = static_cast<std::int64_t>((endKiB - largestKiB) / kGrowthKiBPerMs);
    schedule(self, near ? kNearMs : std::clamp(untilEnd, kNearMs, kRestMs));
  }

  void schedule(const std::weak_ptr<State>& self, std::int64_t delayMs) {
    // Capturing a weak pointer keeps a queued callback from holding State alive after the watchdog
    // is gone.
    pending = loop().schedule(delayMs, [self] {
      if (auto state = self.lock()) state->look(self);
    });
  }
};

WebProcessWatchdog::WebProcessWatchdog(std::uint64_t limitMiB, System system)
    : state_(std::make_shared<State>(limitMiB, std::move(system))) {
  // A delay of 0 makes the first look happen on the loop's next run, not inside the constructor.
  state_->schedule(state_, 0);
}

WebProcessWatchdog::~WebProcessWatchdog() {
  // The pending timer is cancelled only while a loop exists; otherwise the callback's weak pointer
  // finds no State.
  if (state_->pending != 0 && hasLoop()) loop().cancel(state_->pending);
}

}  // namespace platform
