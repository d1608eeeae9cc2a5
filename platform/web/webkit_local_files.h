// Keeps a view's local files inside one folder. The engine lets a page shown
// from a local file load any other local file: show it, frame it, or run it as
// a script of its own, which reads whatever it defines. A content rule list of
// the engine blocks every file: address outside the folder, however it is
// spelled, for the page, its frames and each of their parts, whoever asks for
// the load.
#pragma once

#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// The rule list for a folder's file address ("file:///.../folder/").
std::string localFilesRules(const std::string& folderUri);

// Compiles the rule list for folder (a path) and adds it to the view. The
// engine compiles it asynchronously: done(true) once it is in place,
// done(false) when it could not be made (traced). Nothing is left on disk.
void confineLocalFiles(WebKitWebView* view, const std::string& folder, GCancellable* cancellable,
                       std::function<void(bool)> done);

}  // namespace platform
