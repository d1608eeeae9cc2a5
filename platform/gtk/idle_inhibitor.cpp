#include "platform/gtk/idle_inhibitor.h"

#include <utility>

#include "platform/core/application.h"

namespace platform {

namespace {
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";
constexpr guint32 kPortalInhibitIdle = 8;  // the portal's flag for idle (dimming, blanking, suspend on idle)
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

void trace(const std::string& what, const glib::GErrorHolder& error) {
  DebugMessage("idle inhibitor: " + what + ": " + error.message());
}
}  // namespace

IdleInhibitor::IdleInhibitor(GDBusConnection* connection, std::string appName, std::string reason)
    : connection_(glib::retain(connection)),
      cancel_(g_cancellable_new()),
      appName_(std::move(appName)),
      reason_(std::move(reason)) {
  ask(Held::Portal);
}

IdleInhibitor::~IdleInhibitor() {
  // A call still on its way is dropped; the service lets go of what it
  // granted when this program leaves the bus.
  g_cancellable_cancel(cancel_.get());
  release();
}

void IdleInhibitor::ask(Held service) {
  asking_ = service;
  if (service == Held::Portal) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason_.c_str()));
    g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kPortalInhibit, "Inhibit",
                           g_variant_new("(sua{sv})", "", kPortalInhibitIdle, &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), &IdleInhibitor::onReply, this);
  } else {
    g_dbus_connection_call(connection_.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverName, "Inhibit",
                           g_variant_new("(ss)", appName_.c_str(), reason_.c_str()), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), &IdleInhibitor::onReply, this);
  }
}

// Looks at the result before the object: once cancelled, the object may be gone.
void IdleInhibitor::onReply(GObject* source, GAsyncResult* result, gpointer data) {
  glib::GErrorHolder error;
  glib::GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<IdleInhibitor*>(data);
  const Held service = self->asking_;
  if (!reply) {
    trace(service == Held::Portal ? "portal" : "screen saver", error);
    // No portal, or one without the inhibit interface: the screen saver next.
    if (service == Held::Portal) self->ask(Held::ScreenSaver);
    return;
  }
  if (service == Held::Portal) {
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    self->request_ = handle;
  } else {
    g_variant_get(reply.get(), "(u)", &self->cookie_);
  }
  self->held_ = service;
}

// Gives the inhibitor back and waits until the request has left for the bus,
// since the program may end right after.
void IdleInhibitor::release() {
  const Held held = std::exchange(held_, Held::Nothing);
  if (held == Held::Nothing) return;
  if (held == Held::Portal) {
    g_dbus_connection_call(connection_.get(), kPortalName, request_.c_str(), kPortalRequest, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  } else {
    g_dbus_connection_call(connection_.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverName, "UnInhibit",
                           g_variant_new("(u)", cookie_), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           nullptr, nullptr);
  }
  glib::GErrorHolder error;
  if (!g_dbus_connection_flush_sync(connection_.get(), nullptr, error.out())) trace("release", error);
}

}  // namespace platform
