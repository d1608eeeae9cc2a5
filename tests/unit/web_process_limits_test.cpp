// The bounds on web processes, without the engine: the memory bound a web
// process gets, and the one reload a minute after a web process ended, on
// simulated time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/testing/virtual_clock.h"
#include "platform/web/web_process_limits.h"
#include "tests/support/trace_capture.h"

namespace {

TEST(WebMemoryLimit, FromTheVariableOrTheMachine) {
  struct Case {
    std::optional<std::string> variable;
    std::uint64_t machineMiB;
    std::uint64_t expected;
    bool traced;  // the variable was refused
  };
  const std::vector<Case> cases = {
      {std::nullopt, 16384, 2048, false},  // 2 GiB on a large machine
      {std::nullopt, 4096, 2048, false},
      {std::nullopt, 3000, 1500, false},  // half of a small machine
      {std::nullopt, 100, 64, false},     // never below what a page needs
      {std::nullopt, 0, 2048, false},     // the machine's memory unknown
      {"256", 16384, 256, false},
      {"64", 16384, 64, false},
      {"4096", 2048, 4096, false},  // set on purpose: above the machine's half
      {"", 16384, 2048, true},
      {"63", 16384, 2048, true},
      {"0", 3000, 1500, true},
      {"-256", 16384, 2048, true},
      {"256MiB", 16384, 2048, true},
      {" 256", 16384, 2048, true},
      {"2.5", 16384, 2048, true},
      {"99999999999999999999", 16384, 2048, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " on " + std::to_string(c.machineMiB) + " MiB");
    test_support::TraceCapture trace;
    EXPECT_EQ(platform::webMemoryLimitMiB(c.variable, c.machineMiB), c.expected);
    EXPECT_EQ(trace.count("MORVANE_WEB_MEMORY_LIMIT_MIB is no whole number"), c.traced ? 1 : 0);
  }
}

// The program's own bound reads the variable from its environment.
TEST(WebMemoryLimit, ReadsTheEnvironment) {
  const char* before = std::getenv(platform::kWebMemoryLimitVariable);
  const std::optional<std::string> saved = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  setenv(platform::kWebMemoryLimitVariable, "300", 1);
  EXPECT_EQ(platform::webMemoryLimitMiB(), 300u);
  unsetenv(platform::kWebMemoryLimitVariable);
  const std::uint64_t byDefault = platform::webMemoryLimitMiB();
  EXPECT_GE(byDefault, 64u);
  EXPECT_LE(byDefault, 2048u);
  if (saved) setenv(platform::kWebMemoryLimitVariable, saved->c_str(), 1);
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
