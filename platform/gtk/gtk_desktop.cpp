// Desktop services on GTK: screen sizes, the message box, keep-awake.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/idle_inhibitor.h"

namespace platform {

namespace {
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInhibitReason = "Showing the news full screen";

// The name the desktop shows for the inhibitor: the application's name, or
// the program's.
std::string programName() {
  const char* name = g_get_application_name();
  return name != nullptr && *name != '\0' ? name : "morvane";
}
}  // namespace

// The session bus, reached without blocking: the connection is asked for in
// the background. Once it is there, the idle inhibitor is taken and held
// until the desktop goes, and the screen saver is called only while its name
// has an owner there.
struct GtkDesktop::Bus {
  glib::GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  glib::GObjectPtr<GDBusConnection> connection;
  std::unique_ptr<IdleInhibitor> inhibitor;
  guint watch = 0;
  bool screenSaver = false;

  Bus() {
    // Without a session bus address GIO would try to start one; skip it.
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
    g_bus_get(G_BUS_TYPE_SESSION, cancel.get(), &Bus::onBus, this);
  }
  ~Bus() {
    g_cancellable_cancel(cancel.get());
    inhibitor.reset();  // gives the inhibitor back
    if (watch != 0) g_bus_unwatch_name(watch);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  static void onBus(GObject*, GAsyncResult* result, gpointer data) {
    glib::GErrorHolder error;
    glib::GObjectPtr<GDBusConnection> c(g_bus_get_finish(result, error.out()));
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the Bus is gone
    if (!c) {
      DebugMessage("session bus: " + error.message());
      return;
    }
    auto* self = static_cast<Bus*>(data);
    self->connection = std::move(c);
    self->inhibitor = std::make_unique<IdleInhibitor>(self->connection.get(), programName(), kInhibitReason);
    self->watch =
        g_bus_watch_name_on_connection(self->connection.get(), kScreenSaverName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &Bus::onAppeared, &Bus::onVanished, self, nullptr);
  }
  static void onAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<Bus*>(data)->screenSaver = true;
  }
  static void onVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Bus*>(data)->screenSaver = false;
  }
  static void onReply(GObject* source, GAsyncResult* result, gpointer) {
    // An error changes nothing (GNOME answers NotSupported, for one); it is
    // only traced.
    glib::GErrorHolder error;
    glib::GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) DebugMessage("screen saver: " + error.message());
  }

  bool report() {
    if (!connection || !screenSaver) return false;
    g_dbus_connection_call(connection.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverName,
                           "SimulateUserActivity", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           &Bus::onReply, nullptr);
    return true;
  }
};

GtkDesktop::GtkDesktop() : bus_(std::make_unique<Bus>()) {}
GtkDesktop::~GtkDesktop() = default;

ScreenSize GtkDesktop::screen(int index) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || index < 0) return {};
  GdkMonitor* monitor = nullptr;
  if (index == 0) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, index);
  if (monitor == nullptr) return {};
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  return {g.width, g.height};
}

void GtkDesktop::msgBox(const std::string& text) {
  if (gdk_display_get_default() == nullptr) return;
  // Above the program's own window, which covers the screen.
  GtkWindow* parent = nullptr;
  {
    const glib::GPtr<GList> tops(gtk_window_list_toplevels());  // the windows themselves are not ours
    for (GList* l = tops.get(); l != nullptr; l = l->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL) {
        parent = GTK_WINDOW(l->data);
        break;
      }
    }
  }
  // GTK owns the dialog as a toplevel; destroying it is how it goes.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

bool GtkDesktop::idleInhibited() const { return bus_->inhibitor && bus_->inhibitor->held(); }

void GtkDesktop::reportUserActivity() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XResetScreenSaver(x);
    XFlush(x);
    ++x11Reports_;
  }
  if (bus_->report()) ++dbusReports_;
}

}  // namespace platform
