/*
 * Rethrows the captured exception to read its message, counts it, writes one line, then calls the
 * test hook if set.
 */
#include "platform/core/errors.h"

#include <cstdio>

#include "platform/core/application.h"

namespace platform {

namespace {
UnhandledHook g_hook = nullptr;
int g_count = 0;
}  // namespace

void reportUnhandled(std::exception_ptr e) noexcept {
  // Kept when e is null or the exception is not a std::exception.
  std::string what = "unknown exception";
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  ++g_count;
  const std::string line = "morvane: unhandled exception: " + what;
  try {
    writeErrorLine(line);
  } catch (...) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  if (g_hook != nullptr) g_hook(what);
}

void setUnhandledHook(UnhandledHook hook) noexcept { g_hook = hook; }
int unhandledCount() noexcept { return g_count; }

}  // namespace platform
