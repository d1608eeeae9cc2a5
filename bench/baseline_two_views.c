/* Baseline for the whole-program benchmarks: the least a reader of this shape
 * needs, one undecorated GTK window over the screen holding two WebKitGTK
 * views (one filling the screen, one 114 pixels wide beside it), each
 * loading a page. No timers, no downloads, no model of controls.
 *
 *   baseline_two_views MAIN_URL [SIDE_URL]
 *
 * SIDE_URL defaults to MAIN_URL. SIGTERM or SIGINT ends it. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean on_signal(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: baseline_two_views MAIN_URL [SIDE_URL]\n");
    return 2;
  }
  const char* main_url = argv[1];
  const char* side_url = argc > 2 ? argv[2] : argv[1];

  GdkRectangle screen = {0, 0, 1024, 768};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (monitor == NULL) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  if (monitor != NULL) gdk_monitor_get_geometry(monitor, &screen);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget* main_view = webkit_web_view_new();
  gtk_widget_set_size_request(main_view, screen.width, screen.height);
  gtk_fixed_put(GTK_FIXED(fixed), main_view, 0, 0);

  GtkWidget* side_view = webkit_web_view_new();
  gtk_widget_set_size_request(side_view, 114, screen.height);
  gtk_fixed_put(GTK_FIXED(fixed), side_view, screen.width + 5, 0);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(main_view), main_url);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(side_view), side_url);

  gtk_widget_show_all(window);
  g_unix_signal_add(SIGTERM, on_signal, NULL);
  g_unix_signal_add(SIGINT, on_signal, NULL);
  gtk_main();
  return 0;
}
