// The application object: prepares the data folder at launch and removes it
// at quit.
#pragma once

#include "platform/core/application.h"
#include "platform/files/folder_item.h"

namespace morvane {

class App : public platform::Application {
 public:
  void Open() override;
  void Close() override;
  // Deletes f with everything in it, from the last item to the first, never
  // following a link. No failure is reported.
  void supdoss(const platform::FolderItemPtr& f);
};

}  // namespace morvane
