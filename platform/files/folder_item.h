// Folder items: references to files and folders, and the streams that read and
// write them. Names that come from outside can never leave the folder they are
// looked up in, and nothing here follows a symbolic link: every use walks from
// the item's base folder one name at a time with openat and O_NOFOLLOW, so a
// folder swapped for a link on the way stops the walk instead of leading out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/unique_fd.h"

namespace platform {

// Whether a name is exactly one path component that stays in its folder: not
// empty, not "." or "..", without "/" or NUL.
bool isSafeName(std::string_view name);

class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

class TextOutputStream {
 public:
  virtual ~TextOutputStream() = default;
  // Writes the text, then "\n".
  virtual void WriteLine(std::string_view text) = 0;
  virtual void Close() = 0;
  // Whether a write or the close failed, and the first failure's reason; the
  // failure is also traced on the debug channel.
  virtual bool failed() const = 0;
  virtual std::string failure() const = 0;
};

class TextInputStream {
 public:
  virtual ~TextInputStream() = default;
  // The next line without its line end ("\n", "\r\n" or "\r").
  virtual std::string ReadLine() = 0;
  virtual bool EOF_() const = 0;
  virtual void Close() = 0;
};

class BinaryStream {
 public:
  virtual ~BinaryStream() = default;
  // Writes the bytes as they are.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Close() = 0;
  // As for TextOutputStream.
  virtual bool failed() const = 0;
  virtual std::string failure() const = 0;
};

class FolderItem {
 public:
  // An item for a path, whether or not it exists. The folder that holds it is
  // reached as the path says; the item itself never through a link. Null for
  // an empty path or one that ends in "." or "..".
  static FolderItemPtr fromPath(std::string path);

  const std::string& path() const { return path_; }
  std::string Name() const;

  // The item of that name inside this folder, whether or not it exists. The
  // name must be one safe name (isSafeName); any other yields null.
  FolderItemPtr Child(std::string_view name) const;

  bool Exists() const;         // without following a final link
  bool Directory() const;      // a real folder, not a link to one
  std::int32_t Count() const;  // items in the folder (0 for anything else)
  // The bytes of a regular file, not through a link; 0 for anything else.
  std::int64_t Length() const;
  // The n-th item of the folder, counted from 1 in name order, never resolved
  // through a link; null when out of range.
  FolderItemPtr TrueItem(std::int32_t n) const;
  // Every item of the folder in name order, read in one pass (empty for
  // anything but a folder). The items hold this folder open and are reached
  // through it, so they stay inside it whatever happens to its path.
  std::vector<FolderItemPtr> Children() const;
  // Removes a file, a link (as a link) or an empty folder; false on failure.
  bool Delete() const;
  bool CreateAsFolder() const;

  // Creates the file afresh (see FileWriter); the stream remembers and traces
  // a failed write. Null when the file cannot be created.
  std::unique_ptr<TextOutputStream> CreateTextFile() const;
  std::unique_ptr<BinaryStream> CreateBinaryFile(std::string_view fileType) const;
  // Opens the file for reading lines; null unless it is a regular file (a
  // pipe or a device is never read, so reading cannot block).
  std::unique_ptr<TextInputStream> OpenAsTextFile() const;

  // The file's whole content (tests and tools); empty when unreadable.
  std::string readAll() const;

  // Opens the item itself with openat in its folder, adding O_NOFOLLOW and
  // O_CLOEXEC to flags; mode is for a file that flags create. An invalid
  // descriptor with errno set on failure. The file layer builds on it.
  UniqueFd openAt(int flags, unsigned mode = 0600) const;

 private:
  struct Base;
  FolderItem(std::shared_ptr<const Base> base, std::vector<std::string> parts, std::string path);
  // The folder that holds the item, walked from the base; invalid (errno
  // set) when a step fails or the item is the base itself.
  UniqueFd parentDir() const;
  // The item itself opened as a folder.
  UniqueFd openFolder() const;
  FolderItemPtr listed(const std::shared_ptr<const Base>& folder, const std::string& name) const;

  std::shared_ptr<const Base> base_;  // where every walk starts
  std::vector<std::string> parts_;    // the names below the base, each a safe name
  std::string path_;
};

// The user's private temporary folder: "morvane-<uid>" in $TMPDIR (else /tmp),
// mode 0700, used only when it is a real folder owned by the user with no
// access for others; otherwise a fresh private folder for this run. Null when
// neither can be had.
FolderItemPtr TemporaryFolder();
// The fresh private folder that TemporaryFolder() made for this run, when it
// had to make one; null otherwise. Nobody else uses it: it goes at quit.
FolderItemPtr FallbackTemporaryFolder();

}  // namespace platform
