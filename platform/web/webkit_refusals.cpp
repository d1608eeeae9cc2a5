#include "platform/web/webkit_refusals.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/core/application.h"

namespace platform {

namespace {

std::string downloadUri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// A download that was not stopped in time never gets a destination.
gboolean onDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  DebugMessage("Download cancelled: " + downloadUri(download));
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  webkit_download_cancel(download);
}

gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  DebugMessage("Print refused");
  return TRUE;
}

gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  DebugMessage("File chooser refused");
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
  DebugMessage("Colour chooser refused");
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

// The program is full screen already and owns the pointer: a page gets
// neither the screen for one of its elements nor the pointer locked to it.
// The engine's full screen for pages is turned off in the view's settings:
// a handled request alone only keeps the window as it is, while the element
// still fills the view and the page is told it is full screen. Should the
// engine still ask, the request is refused.
gboolean onEnterFullScreen(WebKitWebView*, gpointer) {
  DebugMessage("Full screen refused");
  return TRUE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  DebugMessage("Pointer lock refused");
  webkit_permission_request_deny(request);
  return TRUE;
}

// A page may not keep the program from replacing it: the question whether to
// leave the page is answered "leave" without being shown. Other script
// dialogs keep the engine's own answer (shown inside the view).
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  DebugMessage("Leave question refused");
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

}  // namespace

void refuseDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

void refuseDialogs(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(onPrint), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(onFileChooser), nullptr);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(onColorChooser), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), nullptr);
  webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view), FALSE);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(onEnterFullScreen), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
}

}  // namespace platform
