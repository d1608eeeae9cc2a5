#include "app/app.h"

#include <vector>

#include "app/accessors.h"
#include "platform/core/errors.h"
#include "window/gen.h"
#include "window/item_names.h"

namespace morvane {

using platform::deref;
using platform::FolderItemPtr;

void App::Open() {
  FolderItemPtr d = dataFolder();
  if (deref(d.get(), "data folder").Exists()) supdoss(d);
  d = dataFolder();
  if (!deref(d.get(), "data folder").Exists()) {
    d->CreateAsFolder();
    FolderItemPtr i = d->Child("image_actu");
    if (!deref(i.get(), "image_actu").Exists()) {
      i->CreateAsFolder();
      FolderItemPtr c = d->Child("document_actu");
      if (!deref(c.get(), "document_actu").Exists()) c->CreateAsFolder();
    }
  }
  platform::DebugMessageEnable(true);
  gen& w = implicit::gen();
  auto& web = w.webHost("web");
  web.setTop(0);
  web.setLeft(0);
  web.setHeight(0);
  web.setWidth(0);
  implicit::gen().setTop(kStripHidden);
}

void App::Close() {
  FolderItemPtr d = dataFolder();
  if (deref(d.get(), "data folder").Exists()) supdoss(d);
  // A private folder made for this run alone goes after it.
  if (FolderItemPtr own = platform::FallbackTemporaryFolder()) supdoss(own);
}

void App::supdoss(const FolderItemPtr& f) {
  deref(f.get(), "folder item");
  if (f->Directory()) {
    // The folder is read once; its items are then removed from the last to
    // the first, each reached through the folder held open.
    const std::vector<FolderItemPtr> items = f->Children();
    std::size_t n = items.size();
    while (n >= 1) {
      supdoss(items[n - 1]);
      n = n - 1;
    }
    f->Delete();
  } else {
    f->Delete();
  }
}

}  // namespace morvane
