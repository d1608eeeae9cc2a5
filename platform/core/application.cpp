#include "platform/core/application.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/core/errors.h"
#include "platform/core/event_loop.h"
#include "platform/core/watched_state.h"
#include "platform/core/window.h"

namespace platform {

namespace {
Application* g_app = nullptr;
Desktop* g_desktop = nullptr;
ResourceFork* g_resources = nullptr;
bool g_trace = false;
TraceSink g_sink = nullptr;

// Trace lines may carry text from outside (addresses, page data): a line
// past this many bytes is cut, at a character boundary, and says how much
// was left out.
constexpr std::size_t kTraceLineBytes = 512;
// An identical line that comes again within this many milliseconds of the
// one written is counted instead of written.
constexpr std::int64_t kRepeatWindowMs = 2000;

std::string hexEscape(const char* prefix, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%s%02x", prefix, value);
  return buf;
}

// The next character of line at i, as written: itself, or the escape of a
// control character (C0 and DEL as \xHH, C1 as \u00HH) or of a byte that is
// not part of valid UTF-8 (\xHH). Advances i past it.
std::string nextCharacter(const std::string& line, std::size_t& i) {
  const auto c = static_cast<unsigned char>(line[i]);
  if (c < 0x20 || c == 0x7F) {
    ++i;
    return hexEscape("\\x", c);
  }
  if (c < 0x80) return std::string(1, line[i++]);
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (len > 1 && i + len <= line.size() && g_utf8_validate(line.data() + i, static_cast<gssize>(len), nullptr)) {
    const gunichar ch = g_utf8_get_char(line.data() + i);
    std::string out = ch <= 0x9F ? hexEscape("\\u00", ch) : line.substr(i, len);
    i += len;
    return out;
  }
  ++i;
  return hexEscape("\\x", c);
}

// What a terminal may show: no control character left, and at most
// kTraceLineBytes before the note of what was cut. An escape is never split.
std::string readable(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    const std::string next = nextCharacter(line, i);
    if (out.size() + next.size() > kTraceLineBytes)
      return out + "... (" + std::to_string(line.size() - at) + " more bytes)";
    out += next;
  }
  return out;
}

void emit(const std::string& line) {
  if (g_sink != nullptr) {
    g_sink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The last line written, and the identical lines counted after it. The
// count is written when another line comes, when the window ends, at
// shutDown and when the process exits.
struct Repeats {
  std::string line;
  bool written = false;
  std::int64_t since = 0;    // when the line was written, in ms
  std::int64_t count = 0;    // identical lines not written since
  std::uint64_t window = 0;  // one more for every line written
  Repeats() = default;
  Repeats(const Repeats&) = delete;
  Repeats& operator=(const Repeats&) = delete;
  ~Repeats() { flush(); }
  void flush() {
    if (count == 0) return;
    emit("(last line repeated " + std::to_string(count) + " times)");
    count = 0;
  }
};
Repeats& repeats() {
  static Repeats r;
  return r;
}

std::int64_t nowMs() {
  if (hasLoop()) return loop().nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void writeLine(const std::string& message) {
  watchedStateChanged();  // a line, written or counted as a repeat
  std::string line = readable(message);
  Repeats& r = repeats();
  const std::int64_t now = nowMs();
  if (r.written && line == r.line && now >= r.since && now - r.since < kRepeatWindowMs) {
    // The first repeat of a window arms its end; a timer of an earlier window
    // (or of a loop gone since) finds another window number and does nothing.
    if (r.count++ == 0 && hasLoop()) {
      loop().schedule(r.since + kRepeatWindowMs - now, [window = r.window] {
        if (repeats().window == window) repeats().flush();
      });
    }
    return;
  }
  r.flush();
  emit(line);
  r.line = std::move(line);
  r.written = true;
  r.since = now;
  ++r.window;
}
}  // namespace

Application::Application() { g_app = this; }
Application::~Application() {
  if (g_app == this) g_app = nullptr;
}

ResourceFork* Application::ResourceForkPtr() const { return g_resources; }

int Application::run() {
  dispatchEvent([this] { Open(); });
  // A quit request that a loop nested in some handler keeps from returning
  // here still ends the program, the normal way but from inside that loop.
  loop().setOnQuitWhileNested([this] {
    shutDown();
    std::fflush(nullptr);
    std::_Exit(loop().exitCode());
  });
  loop().run();
  loop().setOnQuitWhileNested(nullptr);
  shutDown();
  return loop().exitCode();
}

void Application::shutDown() {
  if (!shutDown_) {
    shutDown_ = true;
    auto windows = Window::all();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->raiseClose();
    try {
      Close();
    } catch (...) {
      reportUnhandled(std::current_exception());
    }
  }
  // The process may end right after this, without static destructors.
  flushTrace();
}

Application* currentApplication() { return g_app; }

void setDesktop(Desktop* d) { g_desktop = d; }
Desktop& desktop() { return deref(g_desktop, "no desktop"); }
void setResourceFork(ResourceFork* r) { g_resources = r; }
ResourceFork* resourceFork() { return g_resources; }

ScreenSize Screen(int index) { return desktop().screen(index); }
void MsgBox(const std::string& text) {
  watchedStateChanged();
  desktop().msgBox(text);
}
void Quit(int code) { loop().requestQuit(code); }
void UpdateSystemActivity(int kind) {
  (void)kind;
  if (g_desktop != nullptr) g_desktop->reportUserActivity();
}

void DebugMessageEnable(bool on) { g_trace = on; }
bool DebugMessageEnabled() { return g_trace; }
void DebugMessage(const std::string& message) {
  if (g_trace) writeLine(message);
}
void CFShow(const std::string& description) { writeLine(description); }
void writeErrorLine(const std::string& line) { writeLine(line); }
void setTraceSink(TraceSink sink) {
  // A count goes where its line went, and a new sink starts afresh.
  flushTrace();
  repeats().written = false;
  g_sink = sink;
}
void flushTrace() { repeats().flush(); }

}  // namespace platform
