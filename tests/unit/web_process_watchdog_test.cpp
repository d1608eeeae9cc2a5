// The watchdog on the memory of web processes, on simulated time with
// simulated processes: what it ends, how far past the bound, and how often it
// wakes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/virtual_clock.h"
#include "platform/web/web_process_watchdog.h"
#include "tests/support/trace_capture.h"

namespace {

using platform::WebProcessWatchdog;

// The virtual clock, counting the wakeups it gives.
class CountingLoop final : public platform::EventLoop {
 public:
  Handle schedule(std::int64_t delayMs, Callback cb) override {
    return clock.schedule(delayMs, [this, cb = std::move(cb)] {
      ++wakeups;
      cb();
    });
  }
  void cancel(Handle h) override { clock.cancel(h); }
  std::int64_t nowMs() const override { return clock.nowMs(); }
  void run() override { clock.run(); }

  platform::testing::VirtualClock clock;
  int wakeups = 0;
};

// A web process that appears at fromMs with startMiB of private memory and
// grows by rateMiB a second; once ended it is gone after goneMs; one that
// exits by itself is gone from exitMs on.
struct Process {
  int pid;
  std::int64_t fromMs;
  double startMiB;
  double rateMiB;
  std::int64_t goneMs = 0;
  std::int64_t exitMs = 1'000'000;
};

// Simulated web processes, their times counted from their creation.
class Processes {
 public:
  Processes(const platform::EventLoop& loop, std::vector<Process> all)
      : loop_(loop), originMs_(loop.nowMs()), all_(std::move(all)) {}

  WebProcessWatchdog::System system() {
    return {[this] {
              std::vector<int> pids;
              for (const Process& p : all_) {
                if (present(p)) pids.push_back(p.pid);
              }
              return pids;
            },
            [this](int pid) -> std::optional<std::uint64_t> {
              const Process* p = find(pid);
              if (p == nullptr || !present(*p)) return std::nullopt;
              return static_cast<std::uint64_t>(miB(*p) * 1024);
            },
            [this](int pid) {
              const Process* p = find(pid);
              ASSERT_TRUE(p != nullptr && present(*p)) << pid;
              EXPECT_EQ(endedAt.count(pid), 0u) << "ended twice";
              endedAt[pid] = now();
              peakMiB[pid] = miB(*p);
            }};
  }

  std::map<int, std::int64_t> endedAt;
  std::map<int, double> peakMiB;  // at its end

 private:
  const Process* find(int pid) const {
    const auto it = std::find_if(all_.begin(), all_.end(), [&](const Process& p) { return p.pid == pid; });
    return it != all_.end() ? &*it : nullptr;
  }
  std::int64_t now() const { return loop_.nowMs() - originMs_; }
  bool present(const Process& p) const {
    if (now() < p.fromMs || now() >= p.exitMs) return false;
    const auto ended = endedAt.find(p.pid);
    return ended == endedAt.end() || now() < ended->second + p.goneMs;
  }
  double miB(const Process& p) const {
    // While it dies it grows no more.
    const auto ended = endedAt.find(p.pid);
    const std::int64_t until = ended != endedAt.end() ? ended->second : now();
    return p.startMiB + p.rateMiB * static_cast<double>(until - p.fromMs) / 1000;
  }

  const platform::EventLoop& loop_;
  std::int64_t originMs_;
  std::vector<Process> all_;
};

struct WebProcessWatchdogTest : ::testing::Test {
  CountingLoop loop;
  void SetUp() override { platform::setLoop(&loop); }
  void TearDown() override { platform::setLoop(nullptr); }
};

TEST_F(WebProcessWatchdogTest, EndsOnlyWhatPassesTheBoundAndLooksAsOftenAsTheLargestNeeds) {
  struct Case {
    const char* what;
    std::uint64_t limitMiB;
    std::vector<Process> processes;
    std::int64_t runMs;
    std::map<int, std::int64_t> endedAt;  // pid: when
    int wakeups;                          // the first look, at the start, counts
  };
  // The next look comes when the largest could reach 1.1 times the bound at
  // 1 GiB a second: (2252.8 MiB - largest) / 1.024 MiB a ms, between 50 ms and
  // 2 s. After an end the watchdog looks again 50 ms later, to see it gone.
  const std::vector<Case> cases = {
      {"no web process: every 2 s", 2048, {}, 10'000, {}, 6},
      {"at rest, far below: about every 2 s", 2048, {{11, 0, 300, 0}, {12, 0, 120, 0}}, 10'000, {}, 6},
      {"at half the bound: every 1.2 s", 2048, {{11, 0, 1024, 0}}, 10'000, {}, 9},
      {"at the bound and within the margin: every 50 ms, left to the engine", 2048, {{11, 0, 2250, 0}}, 1'000, {}, 21},
      {"past the margin: ended at once", 2048, {{11, 0, 2254, 0}}, 1'000, {{11, 0}}, 2},
      {"ended once, though it takes a while to go", 2048, {{11, 0, 3000, 0, 300}}, 2'000, {{11, 0}}, 7},
      {"only the one past it, the other still watched",
       256,
       {{11, 0, 100, 0}, {12, 0, 100, 100}},
       3'000,
       {{12, 1834}},
       31},
      {"a process that appears is seen at the next look",
       2048,
       {{11, 0, 1800, 0}, {12, 30, 3000, 0}},
       2'000,
       {{12, 442}},
       6},
      {"gone by itself: back to the pace at rest", 2048, {{11, 0, 1500, 0, 0, 500}}, 3'000, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TraceCapture trace;
    Processes processes(loop, c.processes);
    loop.wakeups = 0;
    {
      const WebProcessWatchdog watchdog(c.limitMiB, processes.system());
      loop.clock.advance(c.runMs);
    }
    loop.clock.advance(5000);  // nothing more once it has gone
    EXPECT_EQ(processes.endedAt, c.endedAt);
    EXPECT_EQ(loop.wakeups, c.wakeups);
    EXPECT_EQ(trace.count("past its bound of " + std::to_string(c.limitMiB) + " MiB"),
              static_cast<int>(c.endedAt.size()));
  }
}

TEST_F(WebProcessWatchdogTest, TracesTheProcessItEnds) {
  test_support::TraceCapture trace;
  Processes processes(loop, {{4242, 0, 300, 0}});
  const WebProcessWatchdog watchdog(256, processes.system());
  loop.clock.advance(0);
  EXPECT_EQ(trace.lines,
            std::vector<std::string>{"WebView: web process 4242 ended at 300 MiB, past its bound of 256 MiB"});
}

// A page growing from the moment its process appears, whatever the phase of
// the watchdog's looks: ended within a quarter above the bound.
TEST_F(WebProcessWatchdogTest, EndsAPageGrowingFromItsStartWithinAQuarter) {
  struct Case {
    std::uint64_t limitMiB;
    double rateMiB;
  };
  for (const Case& c : {Case{2048, 1024}, Case{256, 128}}) {
    for (double startMiB : {0.0, 80.0}) {
      for (std::int64_t phase = 0; phase < 1000; phase += 37) {
        SCOPED_TRACE(std::to_string(c.limitMiB) + " MiB, from " + std::to_string(startMiB) + " MiB, at " +
                     std::to_string(phase) + " ms");
        test_support::TraceCapture trace;
        Processes processes(loop, {{7, phase, startMiB, c.rateMiB}});
        const WebProcessWatchdog watchdog(c.limitMiB, processes.system());
        loop.clock.advance(5000);
        ASSERT_EQ(processes.peakMiB.count(7), 1u);
        EXPECT_GT(processes.peakMiB[7], static_cast<double>(c.limitMiB) * 1.1);
        EXPECT_LE(processes.peakMiB[7], static_cast<double>(c.limitMiB) * 1.25);
      }
    }
  }
}

// A child process of this one under a name of its choice, that waits until
// it is told to go (or is killed).
class Child {
 public:
  explicit Child(const char* name) {
    int ready[2], go[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      prctl(PR_SET_NAME, name);
      char c = 1;
      while (write(ready[1], &c, 1) < 0 && errno == EINTR) {
      }
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char c = 0;
    while (read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
  }
  ~Child() {
    if (go_ >= 0) close(go_);
    if (pid_ > 0) reap();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // Waits for its end: the signal that ended it, 0 when it exited.
  int reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  int pid_ = -1;
  int go_ = -1;
};

bool holds(const std::vector<int>& pids, int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// The real processes: a child named as the engine names its web processes is
// listed both ways (the kernel's lists of children, where it keeps them, and
// the scan of every process's parent), its memory is read, and it is ended;
// another child, and this process itself, are neither listed nor read.
TEST(WebProcessWatchdogSystem, FindsReadsAndEndsOnlyItsOwnWebProcesses) {
  Child web("WebKitWebProcess");  // the kernel keeps 15 bytes of it
  Child other("WebKitNetworkProcess");
  ASSERT_GT(web.pid(), 0);
  ASSERT_GT(other.pid(), 0);
  const auto listed = WebProcessWatchdog::listedWebProcesses();
  if (listed) {
    EXPECT_TRUE(holds(*listed, web.pid()));
    EXPECT_FALSE(holds(*listed, other.pid()));
  }
  const std::vector<int> scanned = WebProcessWatchdog::scannedWebProcesses();
  EXPECT_TRUE(holds(scanned, web.pid()));
  EXPECT_FALSE(holds(scanned, other.pid()));

  const WebProcessWatchdog::System system = WebProcessWatchdog::ownProcesses();
  EXPECT_TRUE(holds(system.webProcesses(), web.pid()));
  const auto kib = system.privateKiB(web.pid());
  ASSERT_TRUE(kib.has_value());
  EXPECT_GT(*kib, 0u);
  EXPECT_FALSE(system.privateKiB(other.pid()).has_value());
  EXPECT_FALSE(system.privateKiB(getpid()).has_value());
  EXPECT_FALSE(system.privateKiB(1).has_value());

  system.end(web.pid());
  const int pid = web.pid();
  EXPECT_EQ(web.reap(), SIGKILL);
  EXPECT_FALSE(system.privateKiB(pid).has_value());
  EXPECT_FALSE(holds(system.webProcesses(), pid));
}

}  // namespace
