#include "platform/core/watched_state.h"

#include "platform/core/event_loop.h"

namespace platform {

namespace {
std::uint64_t g_version = 0;
bool g_maySleep = true;
}  // namespace

std::uint64_t watchedStateVersion() { return g_version; }

void watchedStateChanged() {
  // Timers asleep past their tick time must first catch up with the ticks
  // they slept through, so that they wake on their own phase.
  if (hasLoop()) loop().watchedStateChanging();
  ++g_version;
  if (hasLoop()) loop().watchedStateChanged();
}

void setWatchersMaySleep(bool on) {
  if (g_maySleep == on) return;
  g_maySleep = on;
  watchedStateChanged();
}
bool watchersMaySleep() { return g_maySleep; }

}  // namespace platform
