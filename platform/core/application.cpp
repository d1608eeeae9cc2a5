#include "platform/core/application.h"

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

std::string readable(const std::string& line) {
  if (line.size() <= kTraceLineBytes) return line;
  std::size_t cut = kTraceLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // inside a UTF-8 sequence
  return line.substr(0, cut) + "... (" + std::to_string(line.size() - cut) + " more bytes)";
}

void writeLine(const std::string& message) {
  watchedStateChanged();
  const std::string line = readable(message);
  if (g_sink != nullptr) {
    g_sink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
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
  if (shutDown_) return;
  shutDown_ = true;
  auto windows = Window::all();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->raiseClose();
  try {
    Close();
  } catch (...) {
    reportUnhandled(std::current_exception());
  }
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
void setTraceSink(TraceSink sink) { g_sink = sink; }

}  // namespace platform
