#include "platform/files/folder_item.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

bool isSafeComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<std::string> sortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Opens a file for writing from scratch, never through a link.
int createNoFollow(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  ~FdWriter() { close(); }
  void write(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class FileTextOutput final : public TextOutputStream {
 public:
  explicit FileTextOutput(int fd) : w_(fd) {}
  void WriteLine(std::string_view text) override {
    w_.write(text);
    w_.write("\n");
  }
  void Close() override { w_.close(); }

 private:
  FdWriter w_;
};

class FileBinaryOutput final : public BinaryStream {
 public:
  explicit FileBinaryOutput(int fd) : w_(fd) {}
  void Write(std::string_view bytes) override { w_.write(bytes); }
  void Close() override { w_.close(); }

 private:
  FdWriter w_;
};

class FileTextInput final : public TextInputStream {
 public:
  explicit FileTextInput(std::string content) : data_(std::move(content)) {}
  std::string ReadLine() override {
    if (pos_ >= data_.size()) return {};
    std::size_t end = data_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) {
      std::string line = data_.substr(pos_);
      pos_ = data_.size();
      return line;
    }
    std::string line = data_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    return line;
  }
  bool EOF_() const override { return pos_ >= data_.size(); }
  void Close() override {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

bool readWhole(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

FolderItemPtr FolderItem::fromPath(std::string path) {
  if (path.empty()) return nullptr;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return FolderItemPtr(new FolderItem(std::move(path)));
}

std::string FolderItem::Name() const {
  auto pos = path_.rfind('/');
  return pos == std::string::npos ? path_ : path_.substr(pos + 1);
}

FolderItemPtr FolderItem::Child(std::string_view name) const {
  if (!isSafeComponent(name)) return nullptr;
  std::string p = path_;
  if (p != "/") p += '/';
  p += name;
  return FolderItemPtr(new FolderItem(std::move(p)));
}

bool FolderItem::Exists() const {
  struct stat st {};
  return ::lstat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
  struct stat st {};
  return ::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int32_t FolderItem::Count() const {
  if (!Directory()) return 0;
  return static_cast<std::int32_t>(sortedEntries(path_).size());
}

FolderItemPtr FolderItem::TrueItem(std::int32_t n) const {
  if (!Directory() || n < 1) return nullptr;
  auto names = sortedEntries(path_);
  if (static_cast<std::size_t>(n) > names.size()) return nullptr;
  return Child(names[static_cast<std::size_t>(n - 1)]);
}

bool FolderItem::Delete() const {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return ::rmdir(path_.c_str()) == 0;
  return ::unlink(path_.c_str()) == 0;  // a link is removed as a link
}

bool FolderItem::CreateAsFolder() const { return ::mkdir(path_.c_str(), 0700) == 0; }

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const {
  int fd = createNoFollow(path_);
  if (fd < 0) return nullptr;
  return std::make_unique<FileTextOutput>(fd);
}

std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile(std::string_view) const {
  int fd = createNoFollow(path_);
  if (fd < 0) return nullptr;
  return std::make_unique<FileBinaryOutput>(fd);
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
  std::string content;
  if (!readWhole(path_, content)) return nullptr;
  return std::make_unique<FileTextInput>(std::move(content));
}

std::string FolderItem::readAll() const {
  std::string content;
  readWhole(path_, content);
  return content;
}

namespace {

bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string systemTemp() {
  const char* t = ::getenv("TMPDIR");
  std::string base = (t != nullptr && t[0] == '/') ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

FolderItemPtr TemporaryFolder() {
  // One folder for the whole run (per system temporary folder), chosen at the first call.
  static std::string chosenBase;
  static std::string chosen;
  const std::string base = systemTemp();
  if (base == chosenBase && !chosen.empty() && isPrivateFolder(chosen)) return FolderItem::fromPath(chosen);
  chosenBase = base;
  const std::string mine = base + "/morvane-" + std::to_string(::geteuid());
  ::mkdir(mine.c_str(), 0700);
  if (isPrivateFolder(mine)) {
    chosen = mine;
    return FolderItem::fromPath(chosen);
  }
  // Someone else's folder (or a link) sits at our name: use a fresh one.
  std::string templ = mine + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return nullptr;
  chosen = buf.data();
  return FolderItem::fromPath(chosen);
}

}  // namespace platform
