// The engine's web context with a memory bound on each of its web processes.
#pragma once

#include <cstdint>

#include "platform/core/glib_ptr.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

// A new ephemeral web context (nothing kept on disk) whose web processes are
// each ended by the engine once they take more than limitMiB of memory. The
// engine checks often enough that a page growing about 1 GB a second is ended
// well within a quarter above the bound.
glib::GObjectPtr<WebKitWebContext> newBoundedWebContext(std::uint64_t limitMiB);

}  // namespace platform
