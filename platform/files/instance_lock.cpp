/*
 * Takes a non-blocking exclusive flock on a lock file opened through FolderItem::openAt, so no
 * link at the name is followed. acquire opens or creates the file and replaces anything at the
 * name that is not a regular file. It then tries the lock once, retrying only on EINTR. The result
 * records Held, Busy or Failed and keeps the descriptor only when Held; release closes it, which
 * drops the flock.
 */
#include "platform/files/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files/folder_item.h"

namespace platform {

namespace {

// O_NONBLOCK keeps the open of a pipe at the name from waiting for a writer.
constexpr int kOpenFlags = O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY;

bool isRegularFile(const UniqueFd& fd) {
  struct stat st {};
  return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

InstanceLock InstanceLock::acquire(const FolderItem& file) {
  InstanceLock lock;
  UniqueFd fd = file.openAt(kOpenFlags, 0600);
  if (!isRegularFile(fd)) {
    // A link or a pipe at the name: replaced by a file of our own.
    fd.reset();
    if (!file.Directory()) file.Delete();
    // O_EXCL makes the open fail, rather than reuse, anything that appears at the name after the
    // Delete.
    fd = file.openAt(kOpenFlags | O_EXCL, 0600);
    if (!isRegularFile(fd)) {
      lock.failure_ = "cannot open the lock file " + file.path() + ": " + std::strerror(errno);
      return lock;
    }
  }
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      // Busy leaves failure_ empty; any other error keeps the default Failed state with a reason.
      lock.state_ = State::Busy;
    } else {
      lock.failure_ = "cannot lock " + file.path() + ": " + std::strerror(errno);
    }
    return lock;
  }
  lock.fd_ = std::move(fd);
  lock.state_ = State::Held;
  return lock;
}

void InstanceLock::release() {
  fd_.reset();
  // A Busy or Failed lock keeps its state.
  if (state_ == State::Held) state_ = State::Released;
}

}  // namespace platform
