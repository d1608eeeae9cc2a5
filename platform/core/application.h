// The application object, the desktop services it reaches, and Quit.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Picture;
class MouseCursor;

struct ScreenSize {
  int Width = 0;
  int Height = 0;
};

// What the program asks of the desktop. The GTK backend implements it on
// screen; tests use a recording fake.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual ScreenSize screen(int index) = 0;
  virtual void msgBox(const std::string& text) = 0;
  // Tells the desktop the user is active (screen saver, idle dimming).
  virtual void reportUserActivity() = 0;
};

// The application's resources, reached by type and id; each answer is empty
// or null when the resource is missing.
class ResourceFork {
 public:
  virtual ~ResourceFork() = default;
  virtual std::string GetResource(const std::string& type, int id) = 0;
  virtual std::shared_ptr<Picture> GetPicture(int id) = 0;
  virtual std::shared_ptr<MouseCursor> getCursor(int id) = 0;
};

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  virtual void Open() {}
  virtual void Close() {}

  // The application's resource fork; null when it has none.
  ResourceFork* ResourceForkPtr() const;

  // Raises Open, runs the event loop until quit, then closes every window
  // and raises the application's Close. Returns the exit code. When a loop
  // nested in a handler holds the quit, the same closing runs from inside it
  // and the process ends there with the exit code.
  int run();

  // Closes every window, newest first, then raises the application's Close;
  // only the first call does anything. The end of run() comes here, and so
  // does a process that must end at once (its display gone).
  void shutDown();

 private:
  bool shutDown_ = false;
};

// The registered application object (null before one exists).
Application* currentApplication();

// Installed by the program (real backends) or by a test (fakes).
void setDesktop(Desktop* d);
Desktop& desktop();
void setResourceFork(ResourceFork* r);
ResourceFork* resourceFork();

ScreenSize Screen(int index);
void MsgBox(const std::string& text);
// A request: the handler that asks runs to its end, then the loop stops.
void Quit(int code = 0);
// Reports user activity once; kind 1 is user activity. Never fails.
void UpdateSystemActivity(int kind);

// The debug trace: one line on standard error per message while switched on.
// Every control character is escaped (C0 and DEL as \xHH, C1 as \u00HH, a
// byte that is not valid UTF-8 as \xHH). A line past 512 bytes is cut there,
// never inside a character or an escape, and tells how many bytes of the
// message it lost. A line identical to the one written less than 2 s before
// (on the loop's clock) is counted instead, and "(last line repeated N
// times)" follows once another line comes, the 2 s end, or at shutDown.
void DebugMessageEnable(bool on);
bool DebugMessageEnabled();
void DebugMessage(const std::string& message);
// Writes one readable line that describes an object.
void CFShow(const std::string& description);
// Writes one line through the trace writer whether or not the trace is on:
// for errors that must be seen.
void writeErrorLine(const std::string& line);
// Tests may read what the trace and the dumps wrote: the sink gets each line
// as standard error would. A new sink starts with no line to repeat.
using TraceSink = void (*)(const std::string& line);
void setTraceSink(TraceSink sink);
// Writes the count of repeated lines held back, if any. shutDown calls it;
// so does the normal end of the process.
void flushTrace();

}  // namespace platform
