#include "platform/core/timer.h"

#include <algorithm>

namespace platform {

Timer::~Timer() { disarm(); }

void Timer::setMode(int mode) {
  mode_ = mode;
  disarm();
  if (mode == 1 || mode == 2) arm();
}

void Timer::arm() {
  // A period below 1 ms would let a repeating timer starve the loop.
  pending_ = loop().schedule(std::max(period_, 1), [this] { fire(); });
}

void Timer::disarm() {
  if (pending_ != 0 && hasLoop()) loop().cancel(pending_);
  pending_ = 0;
}

void Timer::fire() {
  pending_ = 0;
  if (mode_ == 1) {
    mode_ = 0;
  } else if (mode_ == 2) {
    arm();
  } else {
    return;
  }
  if (Action) Action(*this);  // already inside the loop's dispatch
}

}  // namespace platform
