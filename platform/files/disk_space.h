// How much a folder holds and how much room its file system has left.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/folder_item.h"

namespace platform {

// The free space of the file system that holds a folder, in bytes.
struct DiskSpace {
  bool known = false;          // false when it could not be read; failure says why
  std::int64_t available = 0;  // what an ordinary user may still write
  std::int64_t size = 0;       // the whole file system
  std::int64_t block = 0;      // the unit files are stored in
  std::string failure;
};

// Asks the file system that holds the folder (fstatvfs on the folder, opened
// without following a link).
DiskSpace diskSpaceOf(const FolderItem& folder);

// The bytes of every regular file in the folder and its folders, read once,
// never through a link.
std::int64_t bytesIn(const FolderItem& folder);

}  // namespace platform
