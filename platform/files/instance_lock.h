// A lock on a file that one process at a time can hold (flock): the guard
// that lets one reader per user run. The kernel lets go of it when the holder
// ends in any way, so a crash never leaves it stuck.
#pragma once

#include <string>

#include "platform/files/unique_fd.h"

namespace platform {

class FolderItem;

class InstanceLock {
 public:
  enum class State { Held, Busy, Failed, Released };

  // Takes the lock on `file` without waiting, creating the file when it is
  // missing. Something other than a regular file at the name (a link, a
  // pipe) is replaced, never followed; a regular file is never removed.
  static InstanceLock acquire(const FolderItem& file);

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() = default;  // lets go

  State state() const { return state_; }
  // Another process holds the lock.
  bool busy() const { return state_ == State::Busy; }
  // Why the lock could not be taken (State::Failed).
  const std::string& failure() const { return failure_; }
  // Lets go of the lock.
  void release();

 private:
  InstanceLock() = default;
  UniqueFd fd_;
  State state_ = State::Failed;
  std::string failure_;
};

}  // namespace platform
