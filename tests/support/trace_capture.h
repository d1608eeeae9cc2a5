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

  // The messages as written before identical ones were collapsed: a
  // "(last line repeated N times)" after a line stands for N more of it.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      int repeated = 0;
      if (!out.empty() && std::sscanf(l.c_str(), "(last line repeated %d times)", &repeated) == 1 && repeated > 0) {
        const std::string last = out.back();
        out.insert(out.end(), static_cast<std::size_t>(repeated), last);
      } else {
        out.push_back(l);
      }
    }
    return out;
  }
  // How many messages contain part.
  int count(const std::string& part) const {
    const std::vector<std::string> all = messages();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; }));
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
