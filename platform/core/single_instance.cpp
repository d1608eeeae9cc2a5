/*
 * The constructor first tries the session bus through a GApplication: if another process already
 * owns the name, it activates that one and returns with first_ false. Otherwise it takes a lock
 * file; note_ gathers every reason the guard is weaker than intended. activated forwards the bus's
 * activate signal to onActivate_ as a loop event. release lets go of the lock and disconnects this
 * object's handlers, and the destructor calls it.
 */
#include "platform/core/single_instance.h"

#include <gio/gio.h>

#include <optional>

#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/files/instance_lock.h"

namespace platform {

using glib::GErrorHolder;
using glib::GObjectPtr;

struct SingleInstance::Guard {
  GObjectPtr<GApplication> app;
  std::optional<InstanceLock> lock;
};

void SingleInstance::activated(void*, void* data) {
  auto* self = static_cast<SingleInstance*>(data);
  // An activate with no handler set or no loop running is ignored.
  if (!self->onActivate_ || !hasLoop()) return;
  // The copy keeps the running function alive should the handler call setOnActivate.
  std::function<void()> f = self->onActivate_;
  dispatchEvent(f);
}

SingleInstance::SingleInstance(const std::string& appId, const std::function<FolderItemPtr()>& lockFile)
    : guard_(std::make_unique<Guard>()) {
  // Without a bus address GIO would try to start a bus of its own; the lock
  // alone guards then.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    guard_->app = GObjectPtr<GApplication>(g_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(guard_->app.get(), "activate", G_CALLBACK(&SingleInstance::activated), this);
    GErrorHolder error;
    if (!g_application_register(guard_->app.get(), nullptr, error.out())) {
      note_ = "the session bus cannot be used (" + error.message() + ")";
      // With registration failed, the start goes on to the lock file alone; the note keeps GIO's
      // message.
      guard_->app.reset();
    } else if (g_application_get_is_remote(guard_->app.get())) {
      // Another reader runs on this bus: it comes to the front, and this start ends.
      g_application_activate(guard_->app.get());
      // The flush sends the activation before this process ends; a flush error only changes the
      // note.
      if (GDBusConnection* bus = g_application_get_dbus_connection(guard_->app.get()))
        g_dbus_connection_flush_sync(bus, nullptr, error.out());
      first_ = false;
      note_ = error ? "a reader is already running, but it could not be asked to the front (" + error.message() + ")"
                    : "a reader is already running; it was brought to the front";
      return;
    }
  }
  // Reached when there is no bus address, registration failed, or this process is the primary on
  // the bus.
  const FolderItemPtr file = lockFile ? lockFile() : nullptr;
  if (!file) {
    if (!note_.empty()) note_ += "; ";
    note_ += "no lock file can be made: another reader would not be noticed";
    return;
  }
  guard_->lock = InstanceLock::acquire(*file);
  // A busy lock replaces any earlier bus note, while a failed lock appends to it.
  if (guard_->lock->busy()) {
    first_ = false;
    note_ = "a reader is already running for this user";
  } else if (guard_->lock->state() == InstanceLock::State::Failed) {
    if (!note_.empty()) note_ += "; ";
    note_ += guard_->lock->failure() + ": another reader would not be noticed";
  }
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (guard_->lock) guard_->lock->release();
  // Disconnecting by this pointer stops a later activate signal from reaching an object being
  // destroyed.
  if (guard_->app) g_signal_handlers_disconnect_by_data(guard_->app.get(), this);
  guard_->app.reset();
}

}  // namespace platform
