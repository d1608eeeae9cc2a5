#include "platform/web/webkit_process_limits.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/core/glib_ptr.h"

namespace platform {

namespace {

// The engine checks a web process's memory every kPollSeconds and ends it
// once it exceeds kKillFraction of the bound. Measured against a page growing
// about 1 GB a second, the process ends within about a tenth of a second.
constexpr double kPollSeconds = 0.05;
constexpr double kKillFraction = 1.0;

struct SettingsFree {
  void operator()(WebKitMemoryPressureSettings* s) const { webkit_memory_pressure_settings_free(s); }
};

}  // namespace

glib::GObjectPtr<WebKitWebContext> newBoundedWebContext(std::uint64_t limitMiB) {
  const std::unique_ptr<WebKitMemoryPressureSettings, SettingsFree> settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(limitMiB));
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollSeconds);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.8);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.9);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), kKillFraction);
  const glib::GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  return glib::GObjectPtr<WebKitWebContext>(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", settings.get(), nullptr)));
}

}  // namespace platform
