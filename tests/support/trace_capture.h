// The debug trace, captured while a TraceCapture lives: it switches the trace
// on and keeps every line, and the lines about unhandled exceptions with them;
// at its end the trace is off and both go to standard error again. One at a
// time.
#pragma once

#include <algorithm>
#include <cstdio>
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
    platform::DebugMessageEnable(true);
  }
  ~TraceCapture() {
    platform::DebugMessageEnable(false);
    platform::setTraceSink(nullptr);
    current() = nullptr;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> lines;

  // How many messages contain part: a line that contains it, and as many
  // more as the "(last line repeated N times)" right after it counts.
  int count(const std::string& part) const {
    int n = 0;
    bool matched = false;  // the line before contains part
    for (const std::string& l : lines) {
      int repeated = 0;
      if (matched && std::sscanf(l.c_str(), "(last line repeated %d times)", &repeated) == 1) {
        n += repeated;
        matched = false;
        continue;
      }
      matched = l.find(part) != std::string::npos;
      if (matched) ++n;
    }
    return n;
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
