// The GLib event loop's timer order on real time.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/event_loop.h"
#include "platform/core/timer.h"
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

}  // namespace
