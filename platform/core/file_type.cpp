/*
 * The first toText call pushes a copy of the type into a function-static registry and sets
 * registered_; setters called afterwards never reach that stored copy.
 */
#include "platform/core/file_type.h"

namespace platform {

namespace {
std::vector<FileType>& registry() {
  static std::vector<FileType> types;
  return types;
}
}  // namespace

std::string FileType::toText() {
  if (!registered_) {
    registered_ = true;
    registry().push_back(*this);
  }
  return name_;
}

const std::vector<FileType>& registeredFileTypes() { return registry(); }
void clearRegisteredFileTypes() { registry().clear(); }

}  // namespace platform
