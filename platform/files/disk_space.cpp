/*
 * Reads how much room a folder's file system has left, and adds up the sizes of the files in a
 * folder tree.
 */
#include "platform/files/disk_space.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace platform {

DiskSpace diskSpaceOf(const FolderItem& folder) {
  DiskSpace d;
  UniqueFd fd = folder.openAt(O_RDONLY | O_DIRECTORY);
  struct statvfs st {};
  if (!fd || ::fstatvfs(fd.get(), &st) != 0) {
    d.failure = "cannot read the free space of " + folder.path() + ": " + std::strerror(errno);
    return d;
  }
  // f_frsize is the unit of the block counts, with f_bsize used when it is 0: for example, 1000
  // blocks of 4096 bytes give a size of 4096000.
  const auto unit = static_cast<std::int64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
  d.known = true;
  d.available = static_cast<std::int64_t>(st.f_bavail) * unit;
  d.size = static_cast<std::int64_t>(st.f_blocks) * unit;
  d.block = unit;
  return d;
}

std::int64_t bytesIn(const FolderItem& folder) {
  std::int64_t total = 0;
  for (const FolderItemPtr& item : folder.Children()) total += item->Directory() ? bytesIn(*item) : item->Length();
  return total;
}

}  // namespace platform
