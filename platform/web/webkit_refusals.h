// What a page may never make the engine do in this program: save a file, open
// a dialog window of the engine's own (printing, choosing a file or a colour),
// ask the user whether to leave it, take the screen for one of its elements or
// lock the pointer. The program's only output is the screen, a dialog window
// would hold the full-screen reader (the print dialog runs a loop of its own),
// and the program alone decides what its views show and owns the pointer.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// Cancels every download the context begins, before it has a file.
void refuseDownloads(WebKitWebContext* context);
// Refuses the view's print, file chooser, colour chooser, element full screen
// and pointer lock requests without showing anything, and lets every page be
// left without asking.
void refuseDialogs(WebKitWebView* view);

}  // namespace platform
