// Checks on files that tests make or plant.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace test_support {

// Whether path names a regular file of its own (one link, not a link), that
// only its owner may read and write: what the program's file creation makes.
inline ::testing::AssertionResult isFreshPrivateFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << path << ": " << std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return ::testing::AssertionFailure() << path << " is not a regular file";
  if (st.st_nlink != 1) return ::testing::AssertionFailure() << path << " has " << st.st_nlink << " links";
  if ((st.st_mode & 07777) != 0600) {
    return ::testing::AssertionFailure() << path << " has mode " << std::oct << (st.st_mode & 07777);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
