// The engine's web context with a memory bound on each of its web processes.
#pragma once

#include <cstdint>

#include "platform/core/glib_ptr.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

// How often the engine measures a web process's own memory. Each measurement
// costs the web process CPU time (at every 50 ms about 1 % of a core per idle
// process, at every second still about 0.4 %), so it measures seldom and
// guards a page that grows slowly; a fast one is ended by the watchdog in
// this process (web_process_watchdog.h).
inline constexpr double kEngineMemoryPollSeconds = 10.0;

// A new ephemeral web context (nothing kept on disk) whose web processes are
// each ended by the engine once they take more than limitMiB of memory, as
// measured every pollSeconds.
glib::GObjectPtr<WebKitWebContext> newBoundedWebContext(std::uint64_t limitMiB,
                                                        double pollSeconds = kEngineMemoryPollSeconds);

}  // namespace platform
