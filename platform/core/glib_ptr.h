#pragma once
// Owning holders for GLib values, so that no GLib object is released by hand.
//
//   GPtr<GUri> uri(g_uri_parse(...));        // g_uri_unref at scope end
//   GPtr<gchar> text(g_strdup_printf(...));  // g_free
//   GObjectPtr<SoupSession> s(soup_session_new());   // adopts the new reference
//   GObjectPtr<GtkWidget> w = retain(widget);        // takes a reference of its own
//   GErrorHolder error; f(..., error.out()); if (error) trace(error.message());

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace platform::glib {

// One release function per plain GLib type; a file that owns further types
// (cairo surfaces, say) adds its own overload next to its use.
inline void release(gchar* p) noexcept { g_free(p); }
inline void release(gchar** p) noexcept { g_strfreev(p); }
inline void release(GError* p) noexcept { g_error_free(p); }
inline void release(GUri* p) noexcept { g_uri_unref(p); }
inline void release(GBytes* p) noexcept { g_bytes_unref(p); }
inline void release(GVariant* p) noexcept { g_variant_unref(p); }
inline void release(GMainLoop* p) noexcept { g_main_loop_unref(p); }
inline void release(GMainContext* p) noexcept { g_main_context_unref(p); }
inline void release(GSource* p) noexcept { g_source_unref(p); }
inline void release(GList* p) noexcept { g_list_free(p); }    // the list only, not its elements
inline void release(GSList* p) noexcept { g_slist_free(p); }  // the list only, not its elements
inline void release(GDir* p) noexcept { g_dir_close(p); }
inline void release(GHashTable* p) noexcept { g_hash_table_unref(p); }

template <class T>
struct Releaser {
  void operator()(T* p) const noexcept { release(p); }
};

// Sole owner of a plain GLib value.
template <class T>
using GPtr = std::unique_ptr<T, Releaser<T>>;

struct ObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};

// Owner of one reference to a GObject. Constructing from a pointer adopts a
// reference the caller already holds (a "transfer full" result).
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes a new reference to an object the caller does not own ("transfer none").
template <class T>
GObjectPtr<T> retain(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

// Receives a GError from a GLib call and frees it at scope end.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() { clear(); }

  // For the GError** parameter; drops any earlier error first.
  GError** out() noexcept {
    clear();
    return &error_;
  }
  explicit operator bool() const noexcept { return error_ != nullptr; }
  const GError* get() const noexcept { return error_; }
  bool matches(GQuark domain, int code) const noexcept { return g_error_matches(error_, domain, code); }
  std::string message() const { return error_ ? error_->message : std::string(); }
  void clear() noexcept { g_clear_error(&error_); }

 private:
  GError* error_ = nullptr;
};

}  // namespace platform::glib
