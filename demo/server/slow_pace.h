// The pace of a slowed body: how many of its bytes are due a given time after
// the first, at a given number of bytes a second.
#pragma once

#include <cstdint>

namespace site {

// Bytes due elapsedUs microseconds after the start at bytesPerSecond, at most
// size. Taken from the whole schedule, so no rounding piles up, at any rate.
constexpr std::uint64_t slowBytesDue(std::uint64_t bytesPerSecond, std::int64_t elapsedUs, std::uint64_t size) {
  if (elapsedUs <= 0) return 0;
  const auto us = static_cast<std::uint64_t>(elapsedUs);
  const std::uint64_t millions = bytesPerSecond / 1000000, rest = bytesPerSecond % 1000000;
  if (millions != 0 && us > size / millions) return size;
  const std::uint64_t due = millions * us + rest * us / 1000000;
  return due < size ? due : size;
}

}  // namespace site
