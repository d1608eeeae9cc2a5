// Stand-ins for a desktop's idle services on a session bus, recording every
// call they get: the freedesktop screen saver (Inhibit, UnInhibit) and the
// desktop portal (Inhibit, and Close of the request object it hands out).
// Calls are answered on the default main context, so the test runs the loop.
//
//   gui::DesktopStandIn desktop(bus.address(), {.screenSaver = true});
//   ... desktop.calls: {"ScreenSaver.Inhibit", app, reason}, ...
#pragma once

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/glib_ptr.h"

namespace gui {

// Registrations pass this object as their user data, so it must not move or be copied while it
// serves; onCall is the only entry point for incoming calls.
class DesktopStandIn {
 public:
  // WithoutInhibit owns the portal name but registers nothing at kPortalPath, so a portal Inhibit
  // call gets an error reply instead of a request path.
  enum class Portal { Absent, WithInhibit, WithoutInhibit };
  struct Services {
    Portal portal = Portal::Absent;
    bool screenSaver = false;
  };
  // Every ScreenSaver.Inhibit gets this cookie, so a matching UnInhibit is recorded with "4242" as
  // its argument.
  static constexpr guint32 kCookie = 4242;
  static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kRequestPath = "/org/freedesktop/portal/desktop/request/stand_in/1";

  // One call: its name, then its arguments as text.
  using Call = std::vector<std::string>;
  // Appended in arrival order by onCall; the loop must run for any entry to appear.
  std::vector<Call> calls;

  // Objects are registered before their names are owned, so a client that sees a name can already
  // call its object. Throws when the connection, the interface XML, a registration or a name
  // request fails.
  DesktopStandIn(const std::string& address, Services services) {
    platform::glib::GErrorHolder error;
    // MESSAGE_BUS_CONNECTION makes this connection register with the bus and get a unique name,
    // which RequestName needs.
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!connection_) throw std::runtime_error("stand-in: " + error.message());
    info_.reset(g_dbus_node_info_new_for_xml(kInterfaces, error.out()));
    if (!info_) throw std::runtime_error("stand-in: " + error.message());
    bool served = true;
    if (services.screenSaver) {
      served = serve("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
      own("org.freedesktop.ScreenSaver");
    }
    // Only the Inhibit interface is served here; the Request object appears later, when onCall
    // handles a portal Inhibit.
    if (services.portal == Portal::WithInhibit) served = served && serve(kPortalPath, "org.freedesktop.portal.Inhibit");
    if (services.portal != Portal::Absent) own("org.freedesktop.portal.Desktop");
    if (!served) throw std::runtime_error("stand-in: cannot serve its objects");
  }
  ~DesktopStandIn() {
    for (guint id : objects_) g_dbus_connection_unregister_object(connection_.get(), id);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  DesktopStandIn(const DesktopStandIn&) = delete;
  DesktopStandIn& operator=(const DesktopStandIn&) = delete;

 private:
  struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* p) const noexcept { g_dbus_node_info_unref(p); }
  };

  // SimulateUserActivity is declared so it can be answered, but onCall does not record it.
  static constexpr const char* kInterfaces =
      "<node>"
      " <interface name='org.freedesktop.ScreenSaver'>"
      "  <method name='Inhibit'>"
      "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='u' direction='out'/>"
      "  </method>"
      "  <method name='UnInhibit'><arg type='u' direction='in'/></method>"
      "  <method name='SimulateUserActivity'/>"
      " </interface>"
      " <interface name='org.freedesktop.portal.Inhibit'>"
      "  <method name='Inhibit'>"
      "   <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='a{sv}' direction='in'/>"
      "   <arg type='o' direction='out'/>"
      "  </method>"
      " </interface>"
      " <interface name='org.freedesktop.portal.Request'>"
      "  <method name='Close'/>"
      " </interface>"
      "</node>";

  // Serves the interface at the path; false when it cannot.
  bool serve(const char* path, const char* interface) {
    // Only method calls are handled, with no property getters or setters.
    static const GDBusInterfaceVTable vtable = {&DesktopStandIn::onCall, nullptr, nullptr, {}};
    const guint id = g_dbus_connection_register_object(connection_.get(), path,
                                                       g_dbus_node_info_lookup_interface(info_.get(), interface),
                                                       &vtable, this, nullptr, nullptr);
    // Kept so the destructor can unregister the object; a failed registration has no id to keep.
    if (id != 0) objects_.push_back(id);
    return id != 0;
  }

  // Owns the name before the test goes on, so the program finds it at once.
  void own(const char* name) {
    platform::glib::GErrorHolder error;
    // The call is synchronous, so the name is owned or refused before the constructor returns.
    platform::glib::GPtr<GVariant> reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        error.out()));
    // Stays 0 when the call fails, so a missing reply throws just as a refused name does. Any
    // reply other than 1 (primary owner) throws.
    guint32 result = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &result);
    if (result != 1) throw std::runtime_error(std::string("stand-in: cannot own ") + name + ": " + error.message());
  }

  // Dispatches on "interface.method". The final else can only be Request.Close, because every
  // other declared method is matched first.
  static void onCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DesktopStandIn*>(data);
    const std::string what = std::string(interface) + "." + method;
    if (what == "org.freedesktop.ScreenSaver.SimulateUserActivity") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (what == "org.freedesktop.ScreenSaver.Inhibit") {
      const gchar *app = nullptr, *reason = nullptr;
      // The &s strings borrow from params and are copied into calls before the reply is sent.
      g_variant_get(params, "(&s&s)", &app, &reason);
      self->calls.push_back({"ScreenSaver.Inhibit", app, reason});
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kCookie));
    } else if (what == "org.freedesktop.ScreenSaver.UnInhibit") {
      guint32 cookie = 0;
      g_variant_get(params, "(u)", &cookie);
      self->calls.push_back({"ScreenSaver.UnInhibit", std::to_string(cookie)});
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (what == "org.freedesktop.portal.Inhibit.Inhibit") {
      const gchar* window = nullptr;
      guint32 flags = 0;
      GVariant* raw = nullptr;
      // The @a{sv} value comes back as a new reference, which options takes over.
      g_variant_get(params, "(&su@a{sv})", &window, &flags, &raw);
      platform::glib::GPtr<GVariant> options(raw);
      // When the options have no "reason" key, an empty reason is recorded.
      const gchar* reason = "";
      g_variant_lookup(options.get(), "reason", "&s", &reason);
      self->calls.push_back({"portal.Inhibit", window, std::to_string(flags), reason});
      // Registered before the reply, so a client that closes the returned path right away finds
      // the object.
      self->serve(kRequestPath, "org.freedesktop.portal.Request");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kRequestPath));
    } else {
      self->calls.push_back({"portal.Request.Close", path});
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  platform::glib::GObjectPtr<GDBusConnection> connection_;
  // Holds the interface descriptions that the registrations point into, so it has to outlive them.
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info_;
  std::vector<guint> objects_;
};

}  // namespace gui
