/*
 * Tests the platform Timer on a VirtualClock installed as the loop, covering single-shot (mode 1),
 * repeating (mode 2) and cancelled (mode 0) timers, rearming from an Action, the order of equal
 * deadlines, Quit, exception reports, and repeating timers that sleep while the watched state is
 * unchanged. The fixture installs its clock in SetUp and clears it in TearDown. Actions append
 * "name@ms" strings to fired, and the tests compare those strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/timer.h"
#include "platform/core/watched_state.h"
#include "platform/testing/virtual_clock.h"
#include "tests/support/trace_capture.h"

using platform::Timer;
using platform::testing::VirtualClock;

namespace {

struct TimerTest : ::testing::Test {
  VirtualClock clock;
  std::vector<std::string> fired;
  void SetUp() override { platform::setLoop(&clock); }
  void TearDown() override {
    // The sleeping-watcher test ends its last pass with sleeping turned off, so this reset keeps
    // that setting from reaching later tests.
    platform::setWatchersMaySleep(true);
    platform::setLoop(nullptr);
  }
  // The timer is returned unarmed; a case arms it through setMode.
  std::unique_ptr<Timer> make(const char* name, int period) {
    auto t = std::make_unique<Timer>(name);
    t->setPeriod(period);
    t->Action = [this](Timer& s) { fired.push_back(s.Name() + "@" + std::to_string(clock.nowMs())); };
    return t;
  }
};

TEST_F(TimerTest, ContractTable) {
  struct Case {
    const char* what;
    std::function<void(Timer&)> setup;
    std::int64_t run;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"single shot fires once", [](Timer& t) { t.setMode(1); }, 500, {"t@100"}},
      {"repeating fires every period", [](Timer& t) { t.setMode(2); }, 350, {"t@100", "t@200", "t@300"}},
      {"mode 0 cancels a pending action",
       [](Timer& t) {
         t.setMode(1);
         t.setMode(0);
       },
       500,
       {}},
      {"period set between mode 0 and mode 2 starts a full period",
       [](Timer& t) {
         t.setMode(2);
         t.setMode(0);
         t.setPeriod(250);
         t.setMode(2);
       },
       600,
       {"t@250", "t@500"}},
  };
  for (const auto& c : cases) {
    fired.clear();
    auto t = make("t", 100);
    // The fixture clock keeps running from one case to the next, so each case records its own
    // start and rebases the fire times against it. For example, if start is 500 and a timer fires
    // at 600, that run is recorded as "t@100".
    const std::int64_t start = clock.nowMs();
    c.setup(*t);
    clock.advance(c.run);
    std::vector<std::string> rel;
    for (auto& f : fired) {
      // The text after '@' is the absolute clock time in ms, and the start is subtracted from it.
      auto at = std::stoll(f.substr(f.find('@') + 1)) - start;
      rel.push_back(f.substr(0, f.find('@') + 1) + std::to_string(at));
    }
    EXPECT_EQ(rel, c.expected) << c.what;
    // This disarms the timer so that nothing pending from this case can fire during the next
    // case's advance.
    t->setMode(0);
  }
}

TEST_F(TimerTest, RearmFromOwnActionStartsAFullPeriod) {
  auto t = make("t", 10);
  int n = 0;
  t->Action = [&](Timer& s) {
    fired.push_back(std::to_string(clock.nowMs()));
    // n counts runs, so the third run does not rearm. Each rearm counts a full period from the
    // time it fires, which gives 10, 20 and 30.
    if (++n < 3) s.setMode(1);
  };
  t->setMode(1);
  clock.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"10", "20", "30"}));
}

TEST_F(TimerTest, EqualDeadlinesFireInArmingOrder) {
  auto b = make("b", 100);
  auto a = make("a", 100);
  // Both timers have period 100 and therefore the same deadline; b is created first and also armed
  // first.
  b->setMode(1);
  a->setMode(1);
  clock.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"b@100", "a@100"}));
}

TEST_F(TimerTest, CancelOfADueActionFromAnEarlierOne) {
  auto a = make("a", 100);
  auto b = make("b", 100);
  a->Action = [&](Timer&) {
    // b is already due at the same 100 ms tick, but cancelling it here keeps it from being
    // dispatched.
    b->setMode(0);
    fired.push_back("a");
  };
  a->setMode(1);
  b->setMode(1);
  clock.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
}

TEST_F(TimerTest, QuitStopsBeforeTheNextDispatch) {
  auto a = make("a", 100);
  auto b = make("b", 100);
  a->Action = [&](Timer&) {
    // a's body still finishes and records "a-end". After that, b, which is due at the same tick,
    // never runs, and nothing else runs for the rest of the 1000 ms.
    platform::Quit();
    fired.push_back("a-end");
  };
  a->setMode(1);
  b->setMode(1);
  clock.advance(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"a-end"}));
}

TEST_F(TimerTest, ExceptionInActionIsReportedAndTheLoopGoesOn) {
  auto a = make("a", 100);
  a->Action = [&](Timer&) { throw std::runtime_error("boom"); };
  auto b = make("b", 150);
  a->setMode(2);
  b->setMode(1);
  // Only the difference counts, so reports made before this point do not matter.
  int before = platform::unhandledCount();
  test_support::TraceCapture trace;
  clock.advance(250);
  // a repeats every 100 ms, so it throws at 100 and at 200 within the 250 ms advance. b, which is
  // due at 150 between those throws, still runs.
  EXPECT_EQ(platform::unhandledCount() - before, 2);
  // The second report, 100 ms after the first, is counted, not written.
  platform::flushTrace();
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{"morvane: unhandled exception: boom", "(last line repeated 1 times)"}));
  EXPECT_EQ(fired, (std::vector<std::string>{"b@150"}));
}

// A repeating timer that sleeps while the watched state is unchanged: its
// Action runs exactly at the ticks where polling would have found something
// new, each on the timer's own phase.
TEST_F(TimerTest, SleepingWatcherRunsOnlyTheTicksThatCouldSeeAChange) {
  struct Case {
    const char* what;
    // The watcher's Action, given the tick's number (from 1).
    std::function<void(int)> action;
    // What happens besides, before the watcher is armed (every 100 ms from 0).
    std::function<void(VirtualClock&, Timer& other)> around;
    std::vector<std::string> expected;  // Action times with sleeping
  };
  // These no-ops serve as the Action and the surrounding setup for cases that need neither.
  auto nothing = [](int) {};
  auto still = [](VirtualClock&, Timer&) {};
  // The other timer changes the state once, at that time.
  auto changeAt = [](int ms) {
    // Because around runs before w is armed, a deadline of 300 on the other timer precedes w's 300
    // ms tick in arming order.
    return [ms](VirtualClock&, Timer& other) {
      other.setPeriod(ms);
      other.Action = [](Timer&) { platform::watchedStateChanged(); };
      other.setMode(1);
    };
  };
  const std::vector<std::string> every{"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"};
  std::vector<Case> cases = {
      {"asleep after a tick that changed nothing; a change at 450 wakes it at 500",
       nothing,
       changeAt(450),
       {"100", "500"}},
      {"a change by a timer due at the same tick, armed before it, is seen in that turn",
       nothing,
       changeAt(300),
       {"100", "300"}},
      {"a change between two runs of the loop wakes it at its next tick",
       nothing,
       [](VirtualClock& c, Timer&) {
         // This hook fires the change once, after the loop run that ends at 200 ms, and then
         // clears itself.
         c.afterEach = [&c] {
           if (c.nowMs() == 200) {
             c.afterEach = nullptr;
             platform::watchedStateChanged();
           }
         };
       },
       {"100", "300"}},
      {"a tick that changes something is followed by one more",
       [](int n) {
         if (n == 1) platform::watchedStateChanged();
       },
       still,
       {"100", "200"}},
      {"a watcher that changes the state every tick never sleeps", [](int) { platform::watchedStateChanged(); }, still,
       every},
  };
  // In the polling pass, every case must run on all ten ticks, whatever the Action does.
  for (bool sleeping : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (sleeping ? "" : ", polling"));
      platform::setWatchersMaySleep(sleeping);
      // Each case gets a fresh clock so that times start at 0 and wakeups count only this case.
      // The fixture clock is put back at the end of the case.
      VirtualClock local;
      platform::setLoop(&local);
      std::vector<std::string> at;
      Timer other("other");
      Timer w("w");
      w.setPeriod(100);
      w.setSleepsWhileUnchanged(true);
      int n = 0;
      w.Action = [&](Timer&) {
        at.push_back(std::to_string(local.nowMs()));
        c.action(++n);
      };
      c.around(local, other);
      w.setMode(2);
      local.advance(1000);
      EXPECT_EQ(at, sleeping ? c.expected : every);
      if (sleeping) {
        // Only for the Action's runs and the other timer's.
        EXPECT_LE(local.wakeups(), static_cast<std::int64_t>(c.expected.size()) + 1);
      }
      // Both timers are disarmed before they leave scope at the end of the case.
      w.setMode(0);
      other.setMode(0);
      platform::setLoop(&clock);
    }
  }
}

}  // namespace
