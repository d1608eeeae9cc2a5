/*
 * Lazily creates and keeps process-wide objects: the one gen window, opened on first access, and
 * the resources text 168, pictures 168 to 174 and cursor 168, each fetched from the resource fork
 * on first request and served from its cache afterwards. App() finds the application object
 * through the platform's current application. resetGen and reset drop these caches, so the next
 * call builds them again from whatever platform objects are installed then.
 */
#include "app/accessors.h"

#include <memory>

#include "app/app.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "window/gen.h"

namespace morvane {

namespace implicit {

namespace {
std::unique_ptr<morvane::gen> g_window;
}  // namespace

morvane::gen& gen() {
  if (!g_window) {
    // Registered before its Open event, so that Open finds this same window.
    g_window = std::make_unique<morvane::gen>();
    g_window->raiseOpen();
  }
  return *g_window;
}

bool hasGen() { return g_window != nullptr; }

void resetGen() { g_window.reset(); }

morvane::App& App() {
  // dynamic_cast yields null when the current application is not a morvane::App, and deref then
  // reports it as a missing one.
  auto* app = dynamic_cast<morvane::App*>(platform::currentApplication());
  return platform::deref(app, "application object");
}

}  // namespace implicit

namespace resources {

namespace {
bool g_textLoaded = false;
std::string g_text;
std::shared_ptr<platform::Picture> g_pictures[7];
std::shared_ptr<platform::MouseCursor> g_cursor;

platform::ResourceFork& fork() { return platform::deref(platform::resourceFork(), "resource fork"); }

std::shared_ptr<platform::Picture> picture(int id) {
  // Only ids 168 to 174 fit the seven slots; picture(171), for example, uses slot 3.
  auto& slot = g_pictures[id - 168];
  if (!slot) slot = fork().GetPicture(id);  // a missing picture is asked for again next time
  return slot;
}
}  // namespace

std::string TextFile1() {
  if (!g_textLoaded) {
    g_text = fork().GetResource("TEXT", 168);
    g_textLoaded = true;  // kept even when empty
  }
  return g_text;
}

std::shared_ptr<platform::Picture> sk1() { return picture(168); }
std::shared_ptr<platform::Picture> sk2() { return picture(169); }
std::shared_ptr<platform::Picture> sk3() { return picture(170); }
std::shared_ptr<platform::Picture> chan1() { return picture(171); }
std::shared_ptr<platform::Picture> chan2() { return picture(172); }
std::shared_ptr<platform::Picture> on() { return picture(173); }
std::shared_ptr<platform::Picture> off() { return picture(174); }

std::shared_ptr<platform::MouseCursor> inv() {
  if (!g_cursor) {
    // Goes through the application object rather than fork(), so this needs App() to succeed.
    platform::ResourceFork* rf = implicit::App().ResourceForkPtr();
    g_cursor = platform::deref(rf, "resource fork").getCursor(168);
  }
  return g_cursor;
}

// Clears all four caches; the next accessor call reloads from the resource fork set at that time.
void reset() {
  g_textLoaded = false;
  g_text.clear();
  for (auto& p : g_pictures) p.reset();
  g_cursor.reset();
}

}  // namespace resources
}  // namespace morvane
