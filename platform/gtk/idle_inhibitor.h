// Keeps the desktop from going idle (dimming, blanking, sleeping) for as
// long as the object lives, over the session bus: the desktop portal's
// Inhibit first, and the freedesktop screen saver's Inhibit when no portal
// answers. Destroying it gives the inhibitor back.
//
//   IdleInhibitor inhibitor(connection, "morvane", "Showing the news");
//   ... inhibitor.held() once the desktop has answered ...
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "platform/core/glib_ptr.h"

namespace platform {

class IdleInhibitor {
 public:
  // Asks at once; the answer comes on the default main context.
  IdleInhibitor(GDBusConnection* connection, std::string appName, std::string reason);
  ~IdleInhibitor();
  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

  // Whether a desktop service has granted the inhibitor.
  bool held() const { return held_ != Held::Nothing; }

 private:
  enum class Held { Nothing, Portal, ScreenSaver };

  void ask(Held service);
  void release();
  static void onReply(GObject* source, GAsyncResult* result, gpointer data);

  glib::GObjectPtr<GDBusConnection> connection_;
  glib::GObjectPtr<GCancellable> cancel_;
  std::string appName_;
  std::string reason_;
  Held asking_ = Held::Nothing;  // whom the call in flight asks
  Held held_ = Held::Nothing;
  std::string request_;       // the portal's request object that holds the inhibitor
  std::uint32_t cookie_ = 0;  // the screen saver's handle of the inhibitor
};

}  // namespace platform
