/*
 * Serves resources compiled into the program as a GResource under one prefix. GetResource returns
 * the bytes of intro.swf for a single type and id pair. GetPicture maps an id to an image name,
 * loads it as a GdkPixbuf and converts it with pictureFromPixbuf. getCursor only checks that the
 * cursor image exists and hands its path to MouseCursor. Failures are traced with DebugMessage and
 * give an empty string or null.
 */
#include "platform/gtk/gresource_fork.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/graphics/picture.h"

namespace platform {

namespace {

constexpr const char* kPrefix = "/org/morvane/";

// An unknown id gives an empty name, and GetPicture returns null without a lookup.
std::string pictureName(int id) {
  switch (id) {
    case 168: return "sk1.png";    // skip
    case 169: return "sk2.png";    // skip, pointer over it
    case 170: return "sk3.png";    // skip, blink
    case 171: return "chan1.png";  // menu
    case 172: return "chan2.png";  // menu, pointer over it
    case 173: return "on.png";     // close
    case 174: return "off.png";    // close, pointer over it
    default: return {};
  }
}

}  // namespace

std::string GResourceFork::GetResource(const std::string& type, int id) {
  // Any other type or id returns an empty string, the same result as a failed lookup.
  if (type != "TEXT" || id != 168) return {};
  glib::GErrorHolder error;
  glib::GPtr<GBytes> bytes(
      g_resources_lookup_data((std::string(kPrefix) + "intro.swf").c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
  if (!bytes) {
    DebugMessage("resource intro.swf: " + error.message());
    return {};
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // Copies exactly size bytes, so NUL bytes inside the data are kept. A null data pointer becomes
  // an empty string.
  return std::string(data != nullptr ? data : "", size);
}

std::shared_ptr<Picture> GResourceFork::GetPicture(int id) {
  const std::string name = pictureName(id);
  if (name.empty()) return nullptr;
  glib::GErrorHolder error;
  glib::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_resource((std::string(kPrefix) + name).c_str(), error.out()));
  // A failed load still reaches pictureFromPixbuf, which returns null for a null pixbuf.
  if (!pixbuf) DebugMessage("resource " + name + ": " + error.message());
  return pictureFromPixbuf(pixbuf.get());
}

std::shared_ptr<MouseCursor> GResourceFork::getCursor(int id) {
  if (id != 168) return nullptr;
  const std::string path = std::string(kPrefix) + "inv.png";
  glib::GErrorHolder error;
  // Only existence is checked here; the image is not loaded.
  if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, error.out())) {
    DebugMessage("resource inv.png: " + error.message());
    return nullptr;
  }
  return std::make_shared<MouseCursor>(path);
}

std::string cursorResourcePath(const std::string& resourceName) {
  // rfind at 0 tests for the prefix: "/org/morvane/inv.png" is returned as it is, and "inv.png"
  // becomes "/org/morvane/inv.png".
  if (resourceName.rfind(kPrefix, 0) == 0) return resourceName;
  return std::string(kPrefix) + resourceName;
}

std::shared_ptr<Picture> pictureFromPixbuf(GdkPixbuf* pixbuf) {
  // Only 8-bit RGB pixbufs are accepted; the channel count is read below.
  if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return nullptr;
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  // Null when the image exceeds the Picture size limits.
  auto picture = Picture::create(w, h);
  if (!picture) return nullptr;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Rows can be padded, so each row start is found from the stride, not from w * channels.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::uint32_t* dst = picture->pixels();
  for (int y = 0; y < h; ++y) {
    const guchar* p = src + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += channels) {
      int r = p[0], g = p[1], b = p[2];
      if (alpha) {
        const int a = p[3];
        // Lays the pixel on white with rounding. a = 255 leaves r unchanged, and a = 0 gives 255.
        // For r = 0, a = 128: (0 + 32385 + 127) / 255 = 127.
        r = (r * a + 255 * (255 - a) + 127) / 255;
        g = (g * a + 255 * (255 - a) + 127) / 255;
        b = (b * a + 255 * (255 - a) + 127) / 255;
      }
      dst[static_cast<std::ptrdiff_t>(y) * w + x] = RGB(r, g, b);
    }
  }
  return picture;
}

}  // namespace platform
