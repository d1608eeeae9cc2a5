// The bounds on web processes, without the engine: the memory bound a web
// process gets, and the one reload a minute after a web process ended, on
// simulated time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/testing/virtual_clock.h"
#include "platform/web/web_process_limits.h"

namespace {

TEST(WebMemoryLimit, TwoGiBOrHalfTheMachine) {
  struct Case {
    std::uint64_t machineMiB;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {16384, 2048},                // 2 GiB on a large machine
      {4096, 2048},  {3000, 1500},  // half of a small machine
      {100, 64},                    // never below what a page needs
      {0, 2048},                    // the machine's memory unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.machineMiB) + " MiB");
    EXPECT_EQ(platform::webMemoryLimitMiB(c.machineMiB), c.expected);
  }
}

struct ProcessRecoveryTest : ::testing::Test {
  platform::testing::VirtualClock clock;
  void SetUp() override { platform::setLoop(&clock); }
  void TearDown() override { platform::setLoop(nullptr); }
};

// Endings at these times (ms): which of them reload the page.
TEST_F(ProcessRecoveryTest, ReloadsAtMostOnceWithinAMinute) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> endings;
    std::vector<bool> reloads;
  };
  const std::vector<Case> cases = {
      {"the first ending reloads", {5000}, {true}},
      {"a second ending right after is left", {0, 10}, {true, false}},
      {"and so are all within the minute", {0, 20000, 59999}, {true, false, false}},
      {"a minute after the reload, again one", {0, 60000, 60001}, {true, true, false}},
      {"endings left alone do not count", {0, 30000, 60000, 90000, 120000}, {true, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ProcessRecovery recovery;
    const std::int64_t start = clock.nowMs();
    std::vector<bool> reloads;
    for (std::int64_t at : c.endings) {
      clock.advance(start + at - clock.nowMs());
      reloads.push_back(recovery.mayReload());
    }
    EXPECT_EQ(reloads, c.reloads);
    clock.advance(1000);
  }
}

TEST_F(ProcessRecoveryTest, TellsHowLongAgoItReloaded) {
  platform::ProcessRecovery recovery;
  clock.advance(1000);
  ASSERT_TRUE(recovery.mayReload());
  clock.advance(12500);
  EXPECT_FALSE(recovery.mayReload());
  EXPECT_EQ(recovery.sinceReloadMs(), 12500);
}

}  // namespace
