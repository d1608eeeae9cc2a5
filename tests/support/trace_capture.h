// The debug trace, captured while a TraceCapture lives: it switches the trace
// on and keeps every line, and the lines about unhandled exceptions with them;
// at its end the trace is off and both go to standard error again. One at a
// time.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/errors.h"

namespace test_support {

class TraceCapture {
 public:
  TraceCapture() {
    current() = this;
    platform::setTraceSink(&TraceCapture::keep);
    platform::setUnhandledSink(&TraceCapture::keep);
    platform::DebugMessageEnable(true);
  }
  ~TraceCapture() {
    platform::DebugMessageEnable(false);
    platform::setTraceSink(nullptr);
    platform::setUnhandledSink(nullptr);
    current() = nullptr;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> lines;

  // How many lines contain part.
  int count(const std::string& part) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  // Whether a line begins with prefix.
  bool hasLineStartingWith(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

 private:
  static TraceCapture*& current() {
    static TraceCapture* capture = nullptr;
    return capture;
  }
  static void keep(const std::string& line) {
    if (current() != nullptr) current()->lines.push_back(line);
  }
};

}  // namespace test_support
