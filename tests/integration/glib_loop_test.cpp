// The GLib event loop's timer order on real time.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/event_loop.h"
#include "platform/core/timer.h"
#include "platform/core/watched_state.h"
#include "tests/support/main_loop.h"

namespace {

// A copy would release the loop twice.
static_assert(!std::is_copy_constructible_v<platform::GLibEventLoop>);
static_assert(!std::is_copy_assignable_v<platform::GLibEventLoop>);

struct GLibLoopTest : ::testing::Test {
  platform::GLibEventLoop loop;
  std::vector<std::string> order;
  void SetUp() override { platform::setLoop(&loop); }
  void TearDown() override { platform::setLoop(nullptr); }
  // Runs the loop until n events are in order (at most 10 s).
  void runUntil(std::size_t n) {
    test_support::runUntil([&] { return order.size() >= n; }, 10000);
  }
};

// Timers armed in one handler with equal periods come due together and fire in
// arming order, with no other event between them, however long the handler ran.
TEST_F(GLibLoopTest, TimersArmedTogetherFireTogetherInArmingOrder) {
  platform::Timer a("a"), b("b");
  a.setPeriod(5);
  b.setPeriod(5);
  a.Action = [&](platform::Timer&) {
    order.push_back("a");
    g_idle_add(
        [](gpointer p) -> gboolean {
          static_cast<std::vector<std::string>*>(p)->push_back("idle");
          return G_SOURCE_REMOVE;
        },
        &order);
  };
  b.Action = [&](platform::Timer&) { order.push_back("b"); };
  loop.schedule(0, [&] {
    a.setMode(1);
    const gint64 until = g_get_monotonic_time() + 3000;  // the handler goes on working for 3 ms
    while (g_get_monotonic_time() < until) {
    }
    b.setMode(1);
  });
  runUntil(3);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "idle"}));
}

TEST_F(GLibLoopTest, RepeatingTimerAndCancel) {
  platform::Timer t("t");
  t.setPeriod(2);
  int n = 0;
  t.Action = [&](platform::Timer& s) {
    order.push_back("t");
    if (++n == 3) s.setMode(0);
  };
  t.setMode(2);
  loop.schedule(30, [&] { order.push_back("end"); });
  runUntil(4);
  EXPECT_EQ(order, (std::vector<std::string>{"t", "t", "t", "end"}));
}

TEST_F(GLibLoopTest, QuitBeforeRunReturnsAtOnceAndSkipsDueEvents) {
  loop.schedule(0, [&] { order.push_back("never"); });
  loop.requestQuit(3);
  loop.run();
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(loop.exitCode(), 3);
}

// Times this thread went to sleep so far: each is one wakeup.
long wakeupsSoFar() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_nvcsw;
}

// A sleeping watcher: the action's times, in ms from the start.
struct Watcher {
  platform::Timer timer{"w"};
  std::vector<std::int64_t> at;
  explicit Watcher(int period) {
    timer.setPeriod(period);
    timer.setSleepsWhileUnchanged(true);
    const gint64 start = g_get_monotonic_time();
    timer.Action = [this, start](platform::Timer&) { at.push_back((g_get_monotonic_time() - start) / 1000); };
    timer.setMode(2);
  }
};

// Asleep, a watcher keeps the loop asleep too: over 400 ms, a 10 ms watcher
// runs once, and once more after a change at 200 ms, and the thread wakes a
// handful of times instead of forty.
TEST_F(GLibLoopTest, AWatcherAsleepLetsTheLoopSleep) {
  const long before = wakeupsSoFar();
  Watcher w(10);
  loop.schedule(200, [] { platform::watchedStateChanged(); });
  loop.schedule(400, [&] { loop.requestQuit(); });
  loop.run();
  const long woke = wakeupsSoFar() - before;
  ASSERT_EQ(w.at.size(), 2u);
  EXPECT_GE(w.at[1], 200);
  EXPECT_LE(woke, 15) << "a polling 10 ms timer would wake the thread about 40 times";
}

// A change from outside the timers (an engine's signal) while the watcher
// sleeps past its tick time: it wakes at its next tick on its own phase,
// as polling would have seen the change, not at once.
TEST_F(GLibLoopTest, AWatcherWokenFromOutsideTicksOnItsOwnPhase) {
  Watcher w(50);  // ticks at 50, 100, 150, ...
  g_timeout_add(
      120,
      [](gpointer) -> gboolean {
        platform::watchedStateChanged();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  loop.schedule(300, [&] { loop.requestQuit(); });
  loop.run();
  ASSERT_EQ(w.at.size(), 2u);
  EXPECT_GE(w.at[1], 148) << "the tick at 100 passed before the change; the next is at 150";
  EXPECT_LT(w.at[1], 290);
}

}  // namespace
