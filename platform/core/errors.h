// Exceptions of the framework and the one handler for unhandled ones.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// Raised by any use of a missing object (a control name that is not registered,
// a nil view, a folder item that could not be made).
class NilObjectException : public std::runtime_error {
 public:
  NilObjectException() : std::runtime_error("NilObjectException") {}
  explicit NilObjectException(const std::string& what) : std::runtime_error("NilObjectException: " + what) {}
};

// Throws NilObjectException when p is null; returns *p otherwise.
template <class T>
T& deref(T* p, const char* what = "nil object") {
  if (p == nullptr) throw NilObjectException(what);
  return *p;
}

// Writes one line about the exception through the trace writer, whether or
// not the trace is on (escaped, and counted when it repeats). Every dispatch
// of an event ends here when its handler throws; the loop then goes on.
void reportUnhandled(std::exception_ptr e) noexcept;

// Tests may observe unhandled exceptions; the hook runs after the line is written.
using UnhandledHook = void (*)(const std::string& what);
void setUnhandledHook(UnhandledHook hook) noexcept;
int unhandledCount() noexcept;

}  // namespace platform
