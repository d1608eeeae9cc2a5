// The one way a file is created and written. A new file is made afresh in its
// folder: whatever stands at its name (a file, a link, a hard link to a file
// elsewhere, a pipe) is removed first and never written through, and the new
// file is created exclusively, private to the user. A folder at the name is
// left alone, and the creation fails. Every failure is kept
// with its reason, so that the caller learns of it.
//
//   platform::FileWriter out = platform::FileWriter::create(*folder, "list.txt");
//   out.write(bytes);                 // false once any step has failed
//   if (!out.close()) DebugMessage(out.failure());
#pragma once

#include <string>
#include <string_view>

#include "platform/files/unique_fd.h"

namespace platform {

class FolderItem;

class FileWriter {
 public:
  // A writer with no file: every write fails.
  FileWriter() = default;
  // Creates `name` in `folder` (one safe name: see isSafeName).
  static FileWriter create(const FolderItem& folder, std::string_view name);
  // Creates the file the item stands for.
  static FileWriter create(const FolderItem& file);

  FileWriter(FileWriter&&) noexcept = default;
  FileWriter& operator=(FileWriter&&) noexcept = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() = default;  // closes the file; call close() to learn whether that worked

  // Whether the file was created and is not closed yet.
  bool isOpen() const { return static_cast<bool>(fd_); }
  // Writes all the bytes; false when this or an earlier step failed.
  bool write(std::string_view bytes);
  // Closes the file; false when this or an earlier step failed.
  bool close();

  bool failed() const { return !failure_.empty(); }
  // The first failure: what failed, on which file, and why.
  const std::string& failure() const { return failure_; }
  const std::string& path() const { return path_; }

 private:
  FileWriter(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void fail(const char* what, int error);

  UniqueFd fd_;
  std::string path_;
  std::string failure_;
};

}  // namespace platform
