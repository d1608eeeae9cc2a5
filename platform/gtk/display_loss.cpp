#include "platform/gtk/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/core/application.h"
#include "platform/core/event_loop.h"

namespace platform {

namespace {

// Xlib calls this when the connection to the X server breaks, and ends the
// process if it returns; GDK's own handler ends it with status 1 at once. The
// display is of no further use, so the normal end runs here, on this stack,
// and the process ends from here.
int onDisplayLost(Display*) {
  const char* name = g_get_prgname();
  std::fprintf(stderr, "%s: the display is gone; quitting\n", name != nullptr ? name : "");
  if (hasLoop()) loop().requestQuit(0);
  if (Application* app = currentApplication()) app->shutDown();
  std::fflush(nullptr);
  ::_exit(hasLoop() ? loop().exitCode() : 0);
}

}  // namespace

void quitWhenDisplayLost() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  // A write to the broken connection must reach the handler, not end the
  // process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(onDisplayLost);
}

}  // namespace platform
