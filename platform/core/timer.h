// A timer control: Mode 0 off, 1 fires once, 2 fires every Period milliseconds.
#pragma once

#include <functional>

#include "platform/core/control.h"
#include "platform/core/event_loop.h"

namespace platform {

class Timer : public Control {
 public:
  using Control::Control;
  ~Timer() override;

  int Mode() const { return mode_; }
  int Period() const { return period_; }
  // Setting 1 or 2 arms the timer anew from this moment (also from inside its
  // own Action); 0 cancels a pending Action, also one already due.
  void setMode(int mode);
  // Takes effect at the next arming (Mode 1 or 2).
  void setPeriod(int ms) { period_ = ms; }
  // Whether an Action is pending.
  bool armed() const { return pending_ != 0; }

  std::function<void(Timer& sender)> Action;

 private:
  void arm();
  void disarm();
  void fire();

  int mode_ = 0;
  int period_ = 1000;
  EventLoop::Handle pending_ = 0;
};

}  // namespace platform
