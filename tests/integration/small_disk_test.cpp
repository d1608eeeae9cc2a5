// The download on a small real file system: a tmpfs of 64 MiB, mounted by
// the test in a mount namespace of its own, holds the temporary folder while
// the news window fetches item after item over libsoup from a content server
// on 127.0.0.1. Needs root; otherwise the program ends with 77 (skipped).
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/served_window_fixture.h"
#include "tests/support/trace_capture.h"
#include "window/data_room.h"
#include "window/download_limits.h"

namespace morvane::testing {
namespace {

using test_support::runUntil;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr const char* kSize = "size=64m";
constexpr std::int64_t kEntryBytes = 4 * kMiB;
const std::string kPath = "/vostrim1/actu/data_morvane/";

bool mountTmpfs(const std::string& at) {
  return ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kSize) == 0;
}

// Items it1 … itN, each a list of three entries of 4 MiB in a folder of its
// own; the first entry is stored twice (the local index file and an entry),
// so a whole item takes 16 MiB.
ContentServer::Bodies items(int count) {
  ContentServer::Bodies bodies;
  for (int i = 1; i <= count; ++i) {
    const std::string key = "it" + std::to_string(i);
    std::string list;
    for (const char* name : {"p.htm", "q.jpg", "r.jpg"}) {
      bodies[kPath + key + "/" + name] = std::make_shared<const std::string>(kEntryBytes, static_cast<char>('a' + i));
      list += contentBase() + key + "/" + name + "\n";
    }
    bodies[kPath + "preload_morvane/" + key + ".txt"] = std::make_shared<const std::string>(list);
  }
  return bodies;
}

class SmallDisk : public ServedWindowFixture {
 protected:
  test_support::TraceCapture trace;
  bool mounted = false;
  std::int64_t lowestFree = 0;

  void SetUp() override {
    ServedWindowFixture::SetUp();
    // The temporary folder becomes the small file system.
    ASSERT_TRUE(mounted = mountTmpfs(tmpdir)) << std::strerror(errno);
    serve(items(5));
    lowestFree = freeBytes();
  }
  void TearDown() override {
    ServedWindowFixture::TearDown();
    if (mounted) ::umount2(tmpdir.c_str(), MNT_DETACH);
    ::rmdir(tmpdir.c_str());
  }

  std::int64_t freeBytes() const {
    struct statvfs st {};
    if (::statvfs(tmpdir.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  }
  std::int64_t fileSystemBytes() const {
    struct statvfs st {};
    if (::statvfs(tmpdir.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
  }
  std::int64_t dataBytes() {
    std::int64_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dataPath()))
      if (e.is_regular_file()) n += static_cast<std::int64_t>(e.file_size());
    return n;
  }

  // Chooses the item as the title watcher does and waits until the pipeline
  // is idle again, noting the least free space seen on the way (after every
  // event, so after every piece written).
  bool download(const std::string& key) {
    return chooseAndWait(key, 30000, [this] { lowestFree = std::min(lowestFree, freeBytes()); });
  }
  bool has(const std::string& rel) { return std::filesystem::exists(dataPath() + "/" + rel); }

  // The reader goes on: a complete item chosen again shows its local copy.
  void expectStillShows(const std::string& key) {
    ASSERT_TRUE(download(key));
    EXPECT_EQ(mainView().frame().lastLoad(), "file://" + dataPath() + "/document_actu/" + key + "/index.html");
    EXPECT_TRUE(runUntil([this] { return w().label("titre").Text().empty(); }, 5000));  // Tvisu1 ran
    EXPECT_TRUE(has("intro.htm"));
  }
};

TEST_F(SmallDisk, ItemsFillItDownToTheFloorAndNoFurther) {
  const std::int64_t floor = freeFloor(DownloadLimits{}, fileSystemBytes());
  EXPECT_EQ(floor, 64 * kMiB / 20);  // 5 % of 64 MiB, below 512 MiB
  for (const char* key : {"it1", "it2", "it3", "it4", "it5"}) ASSERT_TRUE(download(key)) << key;

  EXPECT_GE(lowestFree, floor);
  EXPECT_GE(freeBytes(), floor);
  // Filled as far as the floor allows: less than one entry above it.
  EXPECT_LT(freeBytes(), floor + kEntryBytes);
  for (const char* key : {"it1", "it2", "it3"}) EXPECT_TRUE(has(std::string(key) + "_ok")) << key;
  // it4 stops at the entry that would pass the floor; it5 gets its list only.
  EXPECT_TRUE(has("image_actu/it4/q.jpg"));
  EXPECT_FALSE(has("image_actu/it4/r.jpg"));
  EXPECT_FALSE(has("it4_ok"));
  EXPECT_TRUE(has("it5.txt"));
  EXPECT_FALSE(has("document_actu/it5/index.html"));
  EXPECT_EQ(trace.count("HTTPSocket charge: " + contentBase() + "it4/r.jpg: the body passes the bound"), 1);
  EXPECT_EQ(trace.count("HTTPSocket index: " + contentBase() + "it5/p.htm: the body passes the bound"), 1);
  EXPECT_EQ(trace.count("Data folder: " + contentBase() + "it4/r.jpg had room for "), 1);
  EXPECT_EQ(trace.count("Data folder: " + contentBase() + "it5/p.htm had room for "), 1);
  EXPECT_EQ(trace.count("(free space kept above " + std::to_string(floor) + " bytes, "), 2);
  EXPECT_EQ(trace.lines.size(), 4u);
  expectStillShows("it2");
}

TEST_F(SmallDisk, ItemsChosenInQuickSuccessionStayAboveTheFloor) {
  // A menu page that chooses item after item without waiting: lists, local
  // index files and entries of several items run side by side.
  const std::int64_t floor = freeFloor(DownloadLimits{}, fileSystemBytes());
  const auto watch = [this] { lowestFree = std::min(lowestFree, freeBytes()); };
  for (int round = 0; round < 6; ++round) {
    for (const char* key : {"it1", "it2", "it3", "it4", "it5"}) {
      choose(key);
      runUntil([&] { return watch(), false; }, 30);
    }
  }
  for (const char* key : {"it5", "it4", "it3", "it2", "it1"}) ASSERT_TRUE(download(key)) << key;

  EXPECT_GE(lowestFree, floor);
  EXPECT_LT(freeBytes(), floor + kEntryBytes + kMiB);  // what one entry and the room kept aside leave
  // A marker stands only beside an item that is whole.
  int complete = 0;
  for (int i = 1; i <= 5; ++i) {
    const std::string key = "it" + std::to_string(i);
    if (!has(key + "_ok")) continue;
    ++complete;
    EXPECT_EQ(std::filesystem::file_size(dataPath() + "/document_actu/" + key + "/index.html"), kEntryBytes);
    for (const char* name : {"p.htm", "q.jpg", "r.jpg"})
      EXPECT_EQ(std::filesystem::file_size(dataPath() + "/image_actu/" + key + "/" + name), kEntryBytes) << key;
  }
  EXPECT_GE(complete, 3);
  EXPECT_GE(trace.count(": the body passes the bound of "), 1);
}

TEST_F(SmallDisk, ItemsFillTheFolderUpToItsBound) {
  downloadLimits().folderBytes = 26 * kMiB;
  for (const char* key : {"it1", "it2", "it3"}) ASSERT_TRUE(download(key)) << key;

  EXPECT_LE(dataBytes(), 26 * kMiB);
  EXPECT_GT(dataBytes(), 24 * kMiB);  // it1, and it2's index file and first entry
  EXPECT_TRUE(has("it1_ok"));
  EXPECT_TRUE(has("image_actu/it2/p.htm"));
  EXPECT_FALSE(has("image_actu/it2/q.jpg"));
  EXPECT_FALSE(has("image_actu/it2/r.jpg"));
  EXPECT_FALSE(has("it2_ok"));
  EXPECT_FALSE(has("document_actu/it3/index.html"));
  // q.jpg and r.jpg of it2, it3's index file: each fails at the bound, and says what set it.
  EXPECT_EQ(trace.count(": the body passes the bound of "), 3);
  EXPECT_EQ(trace.count("(the folder's bound of " + std::to_string(26 * kMiB) + " bytes, "), 3);
  EXPECT_EQ(trace.lines.size(), 6u);
  EXPECT_GT(lowestFree, 30 * kMiB);  // far from the floor
  expectStillShows("it1");
}

}  // namespace
}  // namespace morvane::testing

// Mounts happen in a mount namespace of this process's own, so that nothing
// is seen outside and nothing stays behind, whatever way the test ends.
// Decided before any thread starts.
static bool privateMounts() {
  if (::geteuid() != 0) return false;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  char probe[] = "/tmp/morvane-tmpfs-XXXXXX";
  if (::mkdtemp(probe) == nullptr) return false;
  const bool ok = morvane::testing::mountTmpfs(probe) && ::umount2(probe, MNT_DETACH) == 0;
  ::rmdir(probe);
  return ok;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!privateMounts()) {
    std::printf("skipped: mounting a tmpfs needs root and a mount namespace of its own\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
