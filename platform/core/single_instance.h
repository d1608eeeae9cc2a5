// One reader per user. The first start registers the application on the
// session bus and takes a lock file in the private temporary folder; a later
// start asks the running one, over the bus, to come to the front and ends
// without touching a file. The lock is the guard that also holds where there
// is no session bus (or where two starts sit on different buses).
//
//   platform::SingleInstance one("org.morvane.Reader", [] { return lockFile(); });
//   if (!one.first()) return 0;
//   one.setOnActivate([&] { gtk.present(); });
//   ... run the application ...
//   one.release();  // after the application's Close
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/files/folder_item.h"

namespace platform {

class SingleInstance {
 public:
  // The session bus is used only when DBUS_SESSION_BUS_ADDRESS names one.
  // lockFile is asked for only when no reader answered on the bus. A lock
  // file that cannot be had (null, or not lockable) leaves this start the
  // first, with a note saying why.
  SingleInstance(const std::string& appId, const std::function<FolderItemPtr()>& lockFile);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Whether this start is the one reader; false when another one runs.
  bool first() const { return first_; }
  // A line for the user: why this start ends, or what the guard lacks; empty
  // when there is nothing to say.
  const std::string& note() const { return note_; }
  // What a later start asks of this one; runs as an event of the loop.
  void setOnActivate(std::function<void()> f) { onActivate_ = std::move(f); }
  // Lets go of the lock and the bus name.
  void release();

 private:
  struct Guard;
  static void activated(void* app, void* self);

  std::unique_ptr<Guard> guard_;
  std::function<void()> onActivate_;
  bool first_ = true;
  std::string note_;
};

}  // namespace platform
