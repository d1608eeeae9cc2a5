#include "platform/core/errors.h"

#include <cstdio>

namespace platform {

namespace {
UnhandledHook g_hook = nullptr;
UnhandledSink g_sink = nullptr;
int g_count = 0;
}  // namespace

void reportUnhandled(std::exception_ptr e) noexcept {
  std::string what = "unknown exception";
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  ++g_count;
  const std::string line = "morvane: unhandled exception: " + what;
  if (g_sink != nullptr) {
    g_sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  if (g_hook != nullptr) g_hook(what);
}

void setUnhandledHook(UnhandledHook hook) noexcept { g_hook = hook; }
void setUnhandledSink(UnhandledSink sink) noexcept { g_sink = sink; }
int unhandledCount() noexcept { return g_count; }

}  // namespace platform
