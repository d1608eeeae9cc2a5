/*
 * Maps folder items onto file system calls made relative to open descriptors. An item is a base
 * folder plus a list of names below it. Each use opens the base, walks every name but the last
 * with openat without following links, and then acts on the last name from its parent. A listing
 * holds its folder open and passes that descriptor to its children as their base. Files are
 * written only through FileWriter, and read whole into memory once fstat shows a regular file. The
 * per-user temporary folder is chosen once for each system temporary folder and is reused while it
 * stays private.
 */
#include "platform/files/folder_item.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/core/application.h"
#include "platform/files/file_writer.h"

namespace platform {

// Where the walks of an item start: a folder held open (the items a listing
// gave), or a folder reached by its path at each use (the system's temporary
// folder, or the folder of a path a caller gave).
struct FolderItem::Base {
  // The folder's path, opened at each use when held is empty.
  std::string path;
  UniqueFd held;

  UniqueFd open() const {
    // A duplicate, so a caller can close or replace its copy while the listing's folder stays open
    // for its other children.
    if (held) return UniqueFd(::fcntl(held.get(), F_DUPFD_CLOEXEC, 0));
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
};

// Rejects names that would name the folder itself or leave it: an empty name, "." and "..", any
// slash, and an embedded NUL, which would cut the name short at the system call.
bool isSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {

// O_NOFOLLOW makes openat fail on a link instead of walking through it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joinPath(const std::string& folder, const std::string& name) {
  // Avoids a double slash at the root: "/" and "tmp" give "/tmp", and "/tmp" and "a" give
  // "/tmp/a".
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names in an open folder, in name order, read in one pass.
std::vector<std::string> readNames(const UniqueFd& folder) {
  std::vector<std::string> names;
  if (!folder) return names;
  // The listing gets a descriptor of its own, which closedir closes.
  DIR* d = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  // Sorting makes the listing order, and so TrueItem's numbering, independent of the order readdir
  // returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Streams that write through a FileWriter: the first failure is kept, traced
// on the debug channel with its reason, and stops every later write.
class WriterStream {
 public:
  explicit WriterStream(FileWriter w) : w_(std::move(w)) {}
  void put(std::string_view bytes) {
    if (!w_.write(bytes)) noteFailure();
  }
  void finish() {
    if (!w_.close()) noteFailure();
  }
  bool failed() const { return w_.failed(); }
  std::string failure() const { return w_.failure(); }

 private:
  void noteFailure() {
    // Only the first failure is traced; the writer stays failed, so later puts fail without
    // another trace.
    if (traced_) return;
    traced_ = true;
    DebugMessage(w_.failure());
  }
  FileWriter w_;
  bool traced_ = false;
};

class FileTextOutput final : public TextOutputStream {
 public:
  explicit FileTextOutput(FileWriter w) : out_(std::move(w)) {}
  void WriteLine(std::string_view text) override {
    // Text and newline are joined before the put, and every line ends with "\n".
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line += '\n';
    out_.put(line);
  }
  void Close() override { out_.finish(); }
  bool failed() const override { return out_.failed(); }
  std::string failure() const override { return out_.failure(); }

 private:
  WriterStream out_;
};

class FileBinaryOutput final : public BinaryStream {
 public:
  explicit FileBinaryOutput(FileWriter w) : out_(std::move(w)) {}
  void Write(std::string_view bytes) override { out_.put(bytes); }
  void Close() override { out_.finish(); }
  bool failed() const override { return out_.failed(); }
  std::string failure() const override { return out_.failure(); }

 private:
  WriterStream out_;
};

class FileTextInput final : public TextInputStream {
 public:
  explicit FileTextInput(std::string content) : data_(std::move(content)) {}
  std::string ReadLine() override {
    // At the end this gives an empty string, as an empty line would; EOF_ tells the two apart.
    if (pos_ >= data_.size()) return {};
    // A line ends at CR, LF or CR LF: for "a\r\nb", the first call returns "a" and skips both
    // bytes, and the next returns "b".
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
    // After Close, ReadLine returns empty strings and EOF_ is true.
    data_.clear();
    pos_ = 0;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// Reads a regular file whole. Opened without waiting (a pipe or a device
// planted at the name would block) and read only once fstat shows a regular
// file.
bool readWhole(const FolderItem& item, std::string& out) {
  // O_NOCTTY keeps a terminal at the name from becoming the controlling terminal.
  UniqueFd fd = item.openAt(O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of the file; the bytes read so far are kept and true
    // is still returned.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FolderItem::FolderItem(std::shared_ptr<const Base> base, std::vector<std::string> parts, std::string path)
    : base_(std::move(base)), parts_(std::move(parts)), path_(std::move(path)) {}

FolderItemPtr FolderItem::fromPath(std::string path) {
  // Trailing slashes are removed, so "/tmp/" becomes "/tmp" while "/" stays the root.
  if (path.empty()) return nullptr;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto base = std::make_shared<Base>();
  // The root has no name to walk to: its base is "/" itself, with no parts.
  if (path == "/") {
    base->path = path;
    return FolderItemPtr(new FolderItem(std::move(base), {}, std::move(path)));
  }
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!isSafeName(name)) return nullptr;
  // The parent becomes the base: "a" has base ".", "/a" has base "/", and "/x/a" has base "/x".
  // Because the last name went through isSafeName, a path ending in "." or ".." gives null.
  base->path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return FolderItemPtr(new FolderItem(std::move(base), {std::move(name)}, std::move(path)));
}

std::string FolderItem::Name() const {
  if (!parts_.empty()) return parts_.back();
  auto pos = path_.rfind('/');
  return pos == std::string::npos ? path_ : path_.substr(pos + 1);
}

// A child shares its parent's base and adds one name, so it is reached by walking from that base,
// not through its path string.
FolderItemPtr FolderItem::Child(std::string_view name) const {
  if (!isSafeName(name)) return nullptr;
  std::vector<std::string> parts = parts_;
  parts.emplace_back(name);
  return FolderItemPtr(new FolderItem(base_, std::move(parts), joinPath(path_, std::string(name))));
}

// An item with no parts has no parent to open, so this fails with EINVAL. Otherwise the result is
// empty as soon as any step of the walk fails.
UniqueFd FolderItem::parentDir() const {
  if (parts_.empty()) {
    errno = EINVAL;
    return UniqueFd();
  }
  UniqueFd dir = base_->open();
  for (std::size_t i = 0; dir && i + 1 < parts_.size(); ++i)
    dir = UniqueFd(::openat(dir.get(), parts_[i].c_str(), kFolderFlags));
  return dir;
}

// O_NOFOLLOW and O_CLOEXEC are always added, so a link at the last name makes the open fail
// instead of reaching its target.
UniqueFd FolderItem::openAt(int flags, unsigned mode) const {
  UniqueFd dir = parentDir();
  if (!dir) return dir;
  return UniqueFd(
      ::openat(dir.get(), parts_.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
}

// An item with no parts is its base folder itself.
UniqueFd FolderItem::openFolder() const { return parts_.empty() ? base_->open() : openAt(kFolderFlags); }

bool FolderItem::Exists() const {
  if (parts_.empty()) return static_cast<bool>(openFolder());
  UniqueFd dir = parentDir();
  struct stat st {};
  return dir && ::fstatat(dir.get(), parts_.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderItem::Directory() const {
  if (parts_.empty()) return static_cast<bool>(openFolder());
  UniqueFd dir = parentDir();
  struct stat st {};
  return dir && ::fstatat(dir.get(), parts_.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Only a regular file has a length; a folder, a link or a missing item gives 0.
std::int64_t FolderItem::Length() const {
  if (parts_.empty()) return 0;
  UniqueFd dir = parentDir();
  struct stat st {};
  if (!dir || ::fstatat(dir.get(), parts_.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

FolderItemPtr FolderItem::listed(const std::shared_ptr<const Base>& folder, const std::string& name) const {
  return FolderItemPtr(new FolderItem(folder, {name}, joinPath(path_, name)));
}

// The folder is opened once and shared as the base of every child, so the children are reached
// through that descriptor even if the folder's path changes later.
std::vector<FolderItemPtr> FolderItem::Children() const {
  std::vector<FolderItemPtr> items;
  auto folder = std::make_shared<Base>();
  folder->held = openFolder();
  folder->path = path_;
  const std::vector<std::string> names = readNames(folder->held);
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back(listed(folder, name));
  return items;
}

// Each call reads the folder anew, so the count can differ from a later Children or TrueItem if
// the folder changed in between.
std::int32_t FolderItem::Count() const { return static_cast<std::int32_t>(readNames(openFolder()).size()); }

// n counts from 1 in sorted name order; 0, a negative number or a number past the end gives null.
FolderItemPtr FolderItem::TrueItem(std::int32_t n) const {
  if (n < 1) return nullptr;
  auto folder = std::make_shared<Base>();
  folder->held = openFolder();
  folder->path = path_;
  const std::vector<std::string> names = readNames(folder->held);
  if (static_cast<std::size_t>(n) > names.size()) return nullptr;
  return listed(folder, names[static_cast<std::size_t>(n - 1)]);
}

bool FolderItem::Delete() const {
  UniqueFd dir = parentDir();
  if (!dir) return false;
  const char* name = parts_.back().c_str();
  struct stat st {};
  // fstatat without following decides how to remove the item: a folder with AT_REMOVEDIR, which
  // fails unless the folder is empty.
  if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link is removed as a link.
  return ::unlinkat(dir.get(), name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

bool FolderItem::CreateAsFolder() const {
  UniqueFd dir = parentDir();
  // The new folder is private to the user (0700).
  return dir && ::mkdirat(dir.get(), parts_.back().c_str(), 0700) == 0;
}

namespace {
// A stream on the file created afresh; a file that cannot be created is
// traced with the reason.
template <class Stream>
std::unique_ptr<Stream> startWriting(const FolderItem& file) {
  // FileWriter::create removes whatever stands at the name and then creates the file exclusively.
  FileWriter w = FileWriter::create(file);
  if (!w.isOpen()) {
    DebugMessage(w.failure());
    return nullptr;
  }
  return std::make_unique<Stream>(std::move(w));
}
}  // namespace

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const { return startWriting<FileTextOutput>(*this); }

// The type argument is ignored.
std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile(std::string_view) const {
  return startWriting<FileBinaryOutput>(*this);
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
  std::string content;
  if (!readWhole(*this, content)) return nullptr;
  return std::make_unique<FileTextInput>(std::move(content));
}

// A file that cannot be read gives an empty string, as an empty file does.
std::string FolderItem::readAll() const {
  std::string content;
  readWhole(*this, content);
  return content;
}

namespace {

std::string systemTemp() {
  const char* t = ::getenv("TMPDIR");
  // TMPDIR counts only when it is an absolute path. Trailing slashes are trimmed so that "/tmp/"
  // and "/tmp" compare equal to the remembered base.
  std::string base = (t != nullptr && t[0] == '/') ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Whether name in the folder base is a real folder (not a link) owned by the
// user, with no access for others.
bool isPrivateFolder(const std::string& base, const std::string& name) {
  UniqueFd b(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!b) return false;
  UniqueFd d(::openat(b.get(), name.c_str(), kFolderFlags));
  struct stat st {};
  // (st_mode & 077) == 0 means no permission bits at all for group or others.
  return d && ::fstat(d.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder chosen for the run (per system temporary folder), and whether it
// was made fresh because the usual one could not be used.
struct TempChoice {
  std::string base;
  std::string name;
  bool fallback = false;
};
// Remembers the last choice between calls so later calls can reuse it.
TempChoice g_temp;

}  // namespace

FolderItemPtr TemporaryFolder() {
  const std::string base = systemTemp();
  // Reused only while the system temporary folder is the same and the remembered folder still
  // passes the check.
  if (base == g_temp.base && !g_temp.name.empty() && isPrivateFolder(base, g_temp.name))
    return FolderItem::fromPath(joinPath(base, g_temp.name));
  g_temp = TempChoice{base, "", false};
  // The name includes the effective user id, so users who share a temporary folder each get their
  // own.
  const std::string mine = "morvane-" + std::to_string(::geteuid());
  {
    UniqueFd b(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Any failure of mkdirat, including a folder already there, is ignored; the check below
    // decides.
    if (b) ::mkdirat(b.get(), mine.c_str(), 0700);
  }
  if (isPrivateFolder(base, mine)) {
    g_temp.name = mine;
    return FolderItem::fromPath(joinPath(base, mine));
  }
  // Someone else's folder (or a link) sits at our name: use a fresh one.
  std::string templ = joinPath(base, mine + "-XXXXXX");
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700; if that fails,
  // there is no temporary folder.
  if (::mkdtemp(templ.data()) == nullptr) return nullptr;
  g_temp.name = templ.substr(templ.rfind('/') + 1);
  g_temp.fallback = true;
  return FolderItem::fromPath(templ);
}

FolderItemPtr FallbackTemporaryFolder() {
  // Only when the last choice was a fresh fallback folder and the system temporary folder has not
  // changed since.
  if (!g_temp.fallback || g_temp.base != systemTemp()) return nullptr;
  return FolderItem::fromPath(joinPath(g_temp.base, g_temp.name));
}

}  // namespace platform
