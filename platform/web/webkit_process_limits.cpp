#include "platform/web/webkit_process_limits.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/core/glib_ptr.h"

namespace platform {

namespace {

// The engine ends a web process once its memory passes the bound (the kill
// fraction 1.0); from 0.8 and 0.9 of the bound on, it releases what memory it
// can at each measurement.
constexpr double kConservativeFraction = 0.8;
constexpr double kStrictFraction = 0.9;
constexpr double kKillFraction = 1.0;

struct SettingsFree {
  void operator()(WebKitMemoryPressureSettings* s) const { webkit_memory_pressure_settings_free(s); }
};

}  // namespace

glib::GObjectPtr<WebKitWebContext> newBoundedWebContext(std::uint64_t limitMiB, double pollSeconds) {
  const std::unique_ptr<WebKitMemoryPressureSettings, SettingsFree> settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(limitMiB));
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), pollSeconds);
  // Each threshold must stay above the one below it: set from the top down.
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), kKillFraction);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), kConservativeFraction);
  const glib::GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  return glib::GObjectPtr<WebKitWebContext>(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", settings.get(), nullptr)));
}

}  // namespace platform
