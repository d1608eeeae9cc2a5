// A file type the application declares (name, extensions, classic type and
// creator codes). Registering only records it: nothing on this platform reads
// the classic codes, and no file association is made.
#pragma once

#include <string>
#include <vector>

namespace platform {

class FileType {
 public:
  const std::string& Name() const { return name_; }
  const std::string& Extensions() const { return extensions_; }
  const std::string& MacType() const { return macType_; }
  const std::string& MacCreator() const { return macCreator_; }
  void setName(std::string v) { name_ = std::move(v); }
  void setExtensions(std::string v) { extensions_ = std::move(v); }
  void setMacType(std::string v) { macType_ = std::move(v); }
  void setMacCreator(std::string v) { macCreator_ = std::move(v); }

  // The type as text (its name). The first conversion registers the type.
  std::string toText();

 private:
  std::string name_, extensions_, macType_, macCreator_;
  bool registered_ = false;
};

// What has been registered, in order (a copy of each type as registered).
const std::vector<FileType>& registeredFileTypes();
// Forgets every registration (tests).
void clearRegisteredFileTypes();

}  // namespace platform
