// A folder's bytes and its file system's free space: links are never
// followed, and a folder that cannot be asked says why.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/disk_space.h"
#include "platform/files/folder_item.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder from mkdtemp and a sibling "-outside" folder. The sibling holds a
// 100000-byte file and a folder with another such file; these are link targets, so any followed
// link would add 100000 bytes to a count.
class DiskSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/morvane-disk-XXXXXX";
    // mkdtemp fills in the Xs of templ in place and returns null on failure; the assertion then
    // ends SetUp before root_ is used.
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    outside_ = root_ + "-outside";
    fs::create_directories(outside_ + "/folder");
    file(outside_ + "/big", 100000);
    file(outside_ + "/folder/big", 100000);
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove_all(outside_);
  }
  static void file(const std::string& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  }
  // An empty rel names the temporary folder itself.
  platform::FolderItemPtr item(const std::string& rel = "") {
    return platform::FolderItem::fromPath(rel.empty() ? root_ : root_ + "/" + rel);
  }

  std::string root_;
  std::string outside_;
};

// Length is the size of a regular file and 0 for a directory, for a link to a 100000-byte file,
// and for a missing path.
TEST_F(DiskSpaceTest, LengthIsThatOfARegularFileOnly) {
  file(root_ + "/a", 1234);
  fs::create_directory(root_ + "/sub");
  fs::create_symlink(outside_ + "/big", root_ + "/link");
  EXPECT_EQ(item("a")->Length(), 1234);
  EXPECT_EQ(item("sub")->Length(), 0);
  EXPECT_EQ(item("link")->Length(), 0);
  EXPECT_EQ(item("missing")->Length(), 0);
}

// The root holds 10 + 200 + 3000 + 0 = 3210 bytes; x holds 3200. Neither link, to a file or to a
// folder, adds its target's 100000 bytes. A missing folder counts 0.
TEST_F(DiskSpaceTest, BytesInAddsEveryFileBelowWithoutFollowingLinks) {
  file(root_ + "/a", 10);
  fs::create_directories(root_ + "/x/y");
  file(root_ + "/x/b", 200);
  file(root_ + "/x/y/c", 3000);
  file(root_ + "/x/y/empty", 0);
  fs::create_symlink(outside_ + "/big", root_ + "/x/link");
  fs::create_directory_symlink(outside_ + "/folder", root_ + "/x/y/folderlink");
  EXPECT_EQ(platform::bytesIn(*item()), 3210);
  EXPECT_EQ(platform::bytesIn(*item("x")), 3200);
  EXPECT_EQ(platform::bytesIn(*item("missing")), 0);
}

// The figures must equal statvfs's: block is f_frsize and size is f_blocks times f_frsize. A
// missing folder and a link to a folder both come back unknown, with a failure that starts with
// "cannot read the free space of " and the path.
TEST_F(DiskSpaceTest, FreeSpaceIsTheFileSystemsOwn) {
  const platform::DiskSpace d = platform::diskSpaceOf(*item());
  struct statvfs st {};
  ASSERT_EQ(statvfs(root_.c_str(), &st), 0);
  ASSERT_TRUE(d.known) << d.failure;
  EXPECT_EQ(d.block, static_cast<std::int64_t>(st.f_frsize));
  EXPECT_EQ(d.size, static_cast<std::int64_t>(st.f_blocks * st.f_frsize));
  EXPECT_GT(d.available, 0);
  EXPECT_LE(d.available, d.size);

  fs::create_symlink(outside_ + "/folder", root_ + "/folderlink");
  for (const char* rel : {"missing", "folderlink"}) {
    const platform::DiskSpace none = platform::diskSpaceOf(*item(rel));
    EXPECT_FALSE(none.known) << rel;
    EXPECT_EQ(none.failure.rfind("cannot read the free space of " + root_ + "/" + rel + ": ", 0), 0u) << none.failure;
  }
}

}  // namespace
