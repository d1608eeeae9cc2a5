/*
 * Keeps each window's model state, a registry of the windows that exist, and the routing of their
 * changes and events. A setter goes through changed() when assignChanged reports a new value
 * (BackColor always does), which counts a change of the watched state and then tells the observer,
 * so a screen backend can mirror the window. Controls are owned by the window, looked up through a
 * name map and listed in adding order. Events other than Close go through dispatchEvent; Close is
 * called directly, and its exception goes to reportUnhandled.
 */
#include "platform/core/window.h"

#include <algorithm>

#include "platform/core/event_loop.h"
#include "platform/core/watched_state.h"

namespace platform {

namespace {
// A function-local static, so the registry exists before the first window is built, whatever the
// order of static initialization.
std::vector<Window*>& registry() {
  static std::vector<Window*> windows;
  return windows;
}
}  // namespace

// One shared object for the arrow, so the pointer comparison in setMouseCursor finds two arrows
// equal.
std::shared_ptr<MouseCursor> ArrowCursor() {
  static auto arrow = std::make_shared<MouseCursor>();
  return arrow;
}

Window::Window() : cursor_(ArrowCursor()) { registry().push_back(this); }

Window::~Window() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::vector<Window*>& Window::all() { return registry(); }

void Window::changed() {
  watchedStateChanged();
  if (observer_ != nullptr) observer_->windowChanged();
}

void Window::setLeft(int v) {
  if (assignChanged(left_, v)) changed();
}
void Window::setTop(int v) {
  if (assignChanged(top_, v)) changed();
}
void Window::setWidth(int v) {
  if (assignChanged(width_, v)) changed();
}
void Window::setHeight(int v) {
  if (assignChanged(height_, v)) changed();
}
void Window::setBackColor(Color c) {
  backColor_ = c;
  changed();
}
void Window::setMouseCursor(std::shared_ptr<MouseCursor> c) {
  // Null means the arrow, so setting null while the arrow is shown counts no change.
  if (!c) c = ArrowCursor();
  if (c == cursor_) return;
  cursor_ = std::move(c);
  changed();
}

void Window::addControl(std::unique_ptr<Control> c) {
  Control* raw = c.get();
  raw->attach(this);
  // A second control of the same name takes over the name, while both stay in order_ and owned_.
  byName_[raw->Name()] = raw;
  order_.push_back(raw);
  owned_.push_back(std::move(c));
  // The observer hears of the control only once it is attached and findable by name.
  if (observer_ != nullptr) observer_->controlAdded(*raw);
}

Control* Window::controlByName(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

void Window::raiseOpen() {
  dispatchEvent([this] { Open(); });
}
// Close runs after the loop has stopped, so it does not go through the quit check.
void Window::raiseClose() {
  try {
    Close();
  } catch (...) {
    reportUnhandled(std::current_exception());
  }
}
void Window::raiseActivate() {
  dispatchEvent([this] { Activate(); });
}
void Window::raisePaint() {
  dispatchEvent([this] { Paint(nullptr); });
}
bool Window::raiseKeyDown(const std::string& key) {
  bool r = false;
  dispatchEvent([&] { r = KeyDown(key); });
  return r;
}
void Window::raiseMouseMove(int x, int y) {
  dispatchEvent([&] { MouseMove(x, y); });
}

}  // namespace platform
