// Folder items: references to files and folders, and the streams that read and
// write them. Names that come from outside can never leave the folder they are
// looked up in, and nothing here follows a symbolic link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

class TextOutputStream {
 public:
  virtual ~TextOutputStream() = default;
  // Writes the text, then "\n".
  virtual void WriteLine(std::string_view text) = 0;
  virtual void Close() = 0;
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
};

class FolderItem {
 public:
  // An item for an absolute path, whether or not it exists.
  static FolderItemPtr fromPath(std::string path);

  const std::string& path() const { return path_; }
  std::string Name() const;

  // The item of that name inside this folder, whether or not it exists. The
  // name must be exactly one path component: an empty name, ".", "..", or a
  // name holding "/" or NUL yields null.
  FolderItemPtr Child(std::string_view name) const;

  bool Exists() const;        // without following a final link
  bool Directory() const;     // a real folder, not a link to one
  std::int32_t Count() const; // items in the folder (0 for anything else)
  // The n-th item of the folder, counted from 1 in name order, never resolved
  // through a link; null when out of range.
  FolderItemPtr TrueItem(std::int32_t n) const;
  // Removes a file, a link (as a link) or an empty folder; false on failure.
  bool Delete() const;
  bool CreateAsFolder() const;

  // Creates (or empties) the file without following a link; null on failure.
  std::unique_ptr<TextOutputStream> CreateTextFile() const;
  std::unique_ptr<BinaryStream> CreateBinaryFile(std::string_view fileType) const;
  // Opens the file for reading lines; null on failure.
  std::unique_ptr<TextInputStream> OpenAsTextFile() const;

  // The file's whole content (tests and tools); empty when unreadable.
  std::string readAll() const;

 private:
  explicit FolderItem(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The user's private temporary folder: "morvane-<uid>" in $TMPDIR (else /tmp),
// mode 0700, used only when it is a real folder owned by the user with no
// access for others; otherwise a fresh private folder for this run. Null when
// neither can be had.
FolderItemPtr TemporaryFolder();

}  // namespace platform
