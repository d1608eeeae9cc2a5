// Prints the periods of the news window's timers as its control table creates
// them, one "name period" line each; with timer names as arguments, only
// their periods, one a line. The end-to-end scripts take their timing from
// here, so that a period is written in one place only.
#include <cstdio>
#include <string>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/timer.h"
#include "platform/testing/virtual_clock.h"
#include "window/gen.h"

int main(int argc, char** argv) {
  platform::testing::VirtualClock clock;
  platform::setLoop(&clock);
  int status = 0;
  {
    morvane::gen window;  // the controls only: the window is never opened
    if (argc == 1) {
      for (platform::Control* c : window.controls()) {
        if (auto* t = dynamic_cast<platform::Timer*>(c)) std::printf("%s %d\n", t->Name().c_str(), t->Period());
      }
    }
    for (int i = 1; i < argc; ++i) {
      try {
        std::printf("%d\n", window.timer(argv[i]).Period());
      } catch (const platform::NilObjectException&) {
        std::fprintf(stderr, "timer_periods: no timer %s\n", argv[i]);
        status = 1;
      }
    }
  }
  platform::setLoop(nullptr);
  return status;
}
