// A timer control: Mode 0 off, 1 fires once, 2 fires every Period milliseconds.
#pragma once

#include <cstdint>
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
  void setPeriod(int ms);
  // Whether an Action is pending.
  bool armed() const { return pending_ != 0; }
  // When the pending Action falls due, on the loop's clock.
  std::int64_t due() const { return due_; }

  // For a repeating timer whose Action reads nothing but the watched state
  // (watched_state.h): once one of its ticks changed nothing, the ticks that
  // follow are skipped, and no loop wakes for them, until that state changes;
  // it then ticks again at its next tick time on its own phase, as if it had
  // polled all along.
  void setSleepsWhileUnchanged(bool on) { sleeps_ = on; }
  bool sleepsWhileUnchanged() const { return sleeps_; }
  // Whether its next tick would be skipped.
  bool asleep() const;

  std::function<void(Timer& sender)> Action;

 private:
  void arm();
  void armOnPhase();
  void schedule(std::int64_t delayMs);
  void disarm();
  void fire();

  int mode_ = 0;
  int period_ = 1000;
  EventLoop::Handle pending_ = 0;
  std::int64_t due_ = 0;  // the pending tick's time on the loop's clock
  bool sleeps_ = false;
  bool quiet_ = false;         // the last tick changed nothing...
  std::uint64_t quietAt_ = 0;  // ...at this count of changes
};

}  // namespace platform
