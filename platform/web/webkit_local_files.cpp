#include "platform/web/webkit_local_files.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"

// For GPtr<WebKitUserContentFilter>; found by argument-dependent lookup.
inline void release(WebKitUserContentFilter* p) noexcept { webkit_user_content_filter_unref(p); }

namespace platform {

namespace {

// The text as a literal of the engine's rule expressions, inside a JSON string.
std::string literalPattern(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += "\\\\";
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The store compiles into a private folder, removed with the compiled file as
// soon as the rule list is loaded (the engine keeps it in memory).
struct Compilation {
  std::string store;
  glib::GObjectPtr<WebKitUserContentFilterStore> filters;
  glib::GObjectPtr<WebKitWebView> view;
  std::function<void(bool)> done;

  ~Compilation() {
    if (const glib::GPtr<GDir> d{g_dir_open(store.c_str(), 0, nullptr)}) {
      while (const gchar* name = g_dir_read_name(d.get())) g_remove((store + "/" + name).c_str());
    }
    g_rmdir(store.c_str());
  }
};

void onCompiled(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Compilation> job(static_cast<Compilation*>(data));
  glib::GErrorHolder error;
  const glib::GPtr<WebKitUserContentFilter> filter(
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out()));
  if (!filter) {
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      DebugMessage("WebView: no rule list for local files: " + error.message());
    }
    job->done(false);
    return;
  }
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(job->view.get()), filter.get());
  job->done(true);
}

}  // namespace

// Every file: address is blocked, then those that begin with the folder's are
// let through, then those of them are blocked again that hold an encoded "/",
// backslash, "." or NUL, also encoded more than once ("%252f"), in either letter
// case (the expressions ignore case). The engine's file loader decodes the
// path once and walks a decoded "../" on disk, so an address such as
// "<folder>/..%2f..%2fetc%2fpasswd" would begin with the folder's and still
// name a file outside it. The engine's rule expressions know no "a|b", hence
// a rule for each character.
std::string localFilesRules(const std::string& folderUri) {
  const std::string folder = literalPattern(folderUri);
  std::string rules =
      "[{\"trigger\":{\"url-filter\":\"^file:\"},\"action\":{\"type\":\"block\"}},"
      "{\"trigger\":{\"url-filter\":\"^" +
      folder + "\",\"url-filter-is-case-sensitive\":true},\"action\":{\"type\":\"ignore-previous-rules\"}}";
  for (const char* encoded : {"2f", "5c", "2e", "00"}) {
    rules +=
        ",{\"trigger\":{\"url-filter\":\"^" + folder + ".*%(25)*" + encoded + "\"},\"action\":{\"type\":\"block\"}}";
  }
  return rules + "]";
}

void confineLocalFiles(WebKitWebView* view, const std::string& folder, GCancellable* cancellable,
                       std::function<void(bool)> done) {
  glib::GErrorHolder error;
  const glib::GPtr<gchar> uri(g_filename_to_uri((folder + "/").c_str(), nullptr, error.out()));
  const glib::GPtr<gchar> store(uri ? g_dir_make_tmp("morvane-rules-XXXXXX", error.out()) : nullptr);
  if (!store) {
    DebugMessage("WebView: no rule list for local files: " + error.message());
    done(false);
    return;
  }
  auto* job = new Compilation{
      store.get(), glib::GObjectPtr<WebKitUserContentFilterStore>(webkit_user_content_filter_store_new(store.get())),
      glib::retain(view), std::move(done)};
  const std::string rules = localFilesRules(uri.get());
  const glib::GPtr<GBytes> bytes(g_bytes_new(rules.data(), rules.size()));
  webkit_user_content_filter_store_save(job->filters.get(), "local-files", bytes.get(), cancellable, onCompiled, job);
}

}  // namespace platform
