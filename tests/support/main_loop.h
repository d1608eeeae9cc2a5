// Running the default GLib main context in tests and benchmarks: until
// something holds, or for a while.
#pragma once

#include <glib.h>

#include <functional>

namespace test_support {

// Iterates the default main context until done() holds; false when timeoutMs
// ran out first. Looks at done() after every event and at least every 20 ms,
// so that a condition no event of this context announces (another thread's
// work, the X server's pixels) is seen too.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto flag = [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_CONTINUE;
  };
  bool expired = false, woken = false;
  const guint guard = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeoutMs), flag, &expired, nullptr);
  const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 20, flag, &woken, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  g_source_remove(guard);
  return done();
}

// Runs the default main context for ms milliseconds (for checks that
// something does not happen).
inline void runFor(int ms) {
  runUntil([] { return false; }, ms);
}

}  // namespace test_support
