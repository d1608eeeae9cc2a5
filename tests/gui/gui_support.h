// Shared pieces of the GUI tests: one Xvfb and one GTK platform per test
// process, the screen's pixels, and real input through xdotool.
#pragma once

#include <gdk/gdk.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/glib_ptr.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/web/webkit_engine.h"
#include "tests/gui/xvfb.h"

namespace gui {

// The platform of this test process, on its own Xvfb.
inline platform::GtkPlatform& gtk() {
  Xvfb::shared();
  static int argc = 0;
  static char** argv = nullptr;
  static platform::GtkPlatform p(&argc, &argv);
  return p;
}

// The screen's pixels, 0xRRGGBB, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px.at(static_cast<std::size_t>(y) * width + x); }
};

inline Shot screenshot() {
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* root = gdk_get_default_root_window();
  Shot s;
  s.width = gdk_window_get_width(root);
  s.height = gdk_window_get_height(root);
  const platform::glib::GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_get_from_window(root, 0, 0, s.width, s.height));
  if (!pb) return {};
  const int n = gdk_pixbuf_get_n_channels(pb.get()), stride = gdk_pixbuf_get_rowstride(pb.get());
  const guchar* data = gdk_pixbuf_read_pixels(pb.get());
  s.px.resize(static_cast<std::size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const guchar* p = data + y * stride + x * n;
      s.px[static_cast<std::size_t>(y) * s.width + x] = (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
    }
  }
  return s;
}

inline std::uint32_t screenPixel(int x, int y) {
  Shot s = screenshot();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFFu;
  return s.at(x, y);
}

// Runs xdotool with these arguments on the test's display; true on success.
inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>("xdotool"));
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr)) {
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

// The addresses of the documents a view commits (shows), from the engine's
// own signal, in order. The view's address alone also names a page that is
// still only being asked for.
class CommitLog {
 public:
  explicit CommitLog(platform::WebView& view)
      : web_(WEBKIT_WEB_VIEW(static_cast<platform::WebKitView&>(view).widget())) {
    handler_ = g_signal_connect(web_, "load-changed", G_CALLBACK(&CommitLog::changed), this);
  }
  ~CommitLog() { g_signal_handler_disconnect(web_, handler_); }
  CommitLog(const CommitLog&) = delete;
  CommitLog& operator=(const CommitLog&) = delete;

  std::vector<std::string> pages;
  int count() const { return static_cast<int>(pages.size()); }

 private:
  static void changed(WebKitWebView* web, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(web);
    static_cast<CommitLog*>(self)->pages.push_back(uri != nullptr ? uri : "");
  }
  WebKitWebView* web_;
  gulong handler_ = 0;
};

// A fresh folder for a test's files, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    platform::glib::GErrorHolder error;
    const platform::glib::GPtr<gchar> p(g_dir_make_tmp("morvane-gui-XXXXXX", error.out()));
    if (!p) throw std::runtime_error("no temporary folder: " + error.message());
    path_ = p.get();
  }
  ~TempDir() {
    if (const platform::glib::GPtr<GDir> d{g_dir_open(path_.c_str(), 0, nullptr)}) {
      while (const gchar* name = g_dir_read_name(d.get())) g_remove((path_ + "/" + name).c_str());
    }
    g_rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file of this folder; returns its file address.
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    return uri(name);
  }
  std::string uri(const std::string& name) const {
    const platform::glib::GPtr<gchar> u(g_filename_to_uri((path_ + "/" + name).c_str(), nullptr, nullptr));
    return u ? u.get() : "";
  }

 private:
  std::string path_;
};

}  // namespace gui
