#include "platform/files/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/watched_state.h"
#include "platform/files/folder_item.h"

namespace platform {

FileWriter FileWriter::create(const FolderItem& folder, std::string_view name) {
  if (FolderItemPtr file = folder.Child(name)) return create(*file);
  FileWriter w;
  w.path_ = folder.path() + "/" + std::string(name);
  w.failure_ = "cannot create " + w.path_ + ": not a name inside the folder";
  return w;
}

FileWriter FileWriter::create(const FolderItem& file) {
  FileWriter w(UniqueFd(), file.path());
  // Whatever stands at the name goes first, so that nothing is written
  // through a link, a hard link or a pipe. A folder stays, and the exclusive
  // creation below then fails.
  if (!file.Directory()) file.Delete();
  w.fd_ = file.openAt(O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600);
  if (!w.fd_) w.fail("cannot create", errno);
  watchedStateChanged();
  return w;
}

void FileWriter::fail(const char* what, int error) {
  if (!failure_.empty()) return;
  failure_ = std::string(what) + " " + path_ + ": " + std::strerror(error);
}

bool FileWriter::write(std::string_view bytes) {
  if (failed()) return false;
  if (!fd_) {
    failure_ = "cannot write " + path_ + ": the file is not open";
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("cannot write", n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FileWriter::close() {
  if (fd_ && fd_.reset() != 0) fail("cannot close", errno);
  return !failed();
}

}  // namespace platform
