#include "app/app.h"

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
}

void App::supdoss(const FolderItemPtr& f) {
  deref(f.get(), "folder item");
  if (f->Directory()) {
    std::int32_t n = f->Count();
    while (n >= 1) {
      supdoss(f->TrueItem(n));
      n = n - 1;
    }
    f->Delete();
  } else {
    f->Delete();
  }
}

}  // namespace morvane
