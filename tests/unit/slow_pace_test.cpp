// The slowed site server's pace: what is due when, at any rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "demo/server/slow_pace.h"

namespace {

using site::slowBytesDue;

TEST(SlowPace, BytesDueAfterATime) {
  constexpr std::uint64_t kBig = 1u << 20;
  struct Case {
    std::uint64_t rate;
    std::int64_t elapsedUs;
    std::uint64_t size, due;
  };
  const std::vector<Case> cases = {
      {1, 0, kBig, 0},
      {1, 50'000, kBig, 0},  // one byte a second: nothing in the first tick
      {1, 999'999, kBig, 0},
      {1, 1'000'000, kBig, 1},
      {1, 60'000'000, kBig, 60},
      {20, 50'000, kBig, 1},
      {20, 1'000'000, kBig, 20},
      {30, 1'000'000, kBig, 30},  // not rounded down to whole bytes a tick
      {30, 50'000, kBig, 1},
      {30, 100'000, kBig, 3},
      {20'000, 50'000, kBig, 1000},
      {20'000, 10'000'000, 100, 100},  // never more than the body
      {1, -5, kBig, 0},
      {std::numeric_limits<std::uint64_t>::max(), 1, kBig, kBig},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max(), kBig, kBig},
      {999'999, std::numeric_limits<std::int64_t>::max() / 1'000'000, kBig, kBig},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slowBytesDue(c.rate, c.elapsedUs, c.size), c.due)
        << c.rate << " B/s after " << c.elapsedUs << " us, body of " << c.size;
  }
}

// Ticks of 50 ms over ten seconds send exactly the rate each second, for
// rates below and between the 20 a second that one byte a tick would give.
TEST(SlowPace, TicksKeepTheRateEverySecond) {
  for (std::uint64_t rate : {1u, 3u, 19u, 20u, 30u, 1010u}) {
    std::uint64_t sent = 0;
    for (int tick = 1; tick <= 200; ++tick) {
      sent = slowBytesDue(rate, tick * 50'000LL, 1u << 30);
      if (tick % 20 == 0) {
        EXPECT_EQ(sent, rate * static_cast<std::uint64_t>(tick / 20)) << rate << " B/s";
      }
    }
  }
}

}  // namespace
