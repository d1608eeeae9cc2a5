// The application's resources, compiled into the program as a GResource
// (resources/morvane.gresource.xml, prefix /org/morvane), reached by id.
#pragma once

#include <memory>
#include <string>

#include "platform/core/application.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

class GResourceFork final : public ResourceFork {
 public:
  // "TEXT" 168: the intro movie.
  std::string GetResource(const std::string& type, int id) override;
  // 168..174: the toolbar button pictures.
  std::shared_ptr<Picture> GetPicture(int id) override;
  // 168: the invisible cursor; its resource name is the path of its image.
  std::shared_ptr<MouseCursor> getCursor(int id) override;
};

// The resource path of a cursor image for a resource name (the name itself
// when it is already a path under the prefix).
std::string cursorResourcePath(const std::string& resourceName);

// A 24-bit picture of the image; transparent pixels are laid on white, the
// colour of a cleared picture. Null for a null image or one too large.
std::shared_ptr<Picture> pictureFromPixbuf(GdkPixbuf* pixbuf);

}  // namespace platform
