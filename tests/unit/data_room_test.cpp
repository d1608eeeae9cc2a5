// The room left in the data folder: the arithmetic of the folder's bound and
// the free-space floor, and the running count the download keeps of the
// folder's bytes, on simulated time with scripted sockets.
#include <filesystem>

#include "tests/support/download_fixture.h"
#include "tests/support/trace_capture.h"
#include "window/data_room.h"

namespace morvane::testing {
namespace {

constexpr std::int64_t kKiB = std::int64_t{1} << 10;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

platform::DiskSpace disk(std::int64_t available, std::int64_t size, std::int64_t block = 4 * kKiB) {
  platform::DiskSpace d;
  d.known = true;
  d.available = available;
  d.size = size;
  d.block = block;
  return d;
}

TEST(DataRoom, TheFloorIsTheLesserOfItsFixedSizeAndItsShare) {
  struct Case {
    std::int64_t size, floorBytes, percent, floor;
  } cases[] = {
      {250 * kGiB, 512 * kMiB, 5, 512 * kMiB},  // a large disk: the fixed floor
      {64 * kMiB, 512 * kMiB, 5, 3355443},      // a small one: 5 %, rounded down
      {10 * kGiB, 512 * kMiB, 5, 512 * kMiB},   // 5 % is exactly 512 MiB
      {8 * kGiB, 512 * kMiB, 5, 429496729},     // just below
      {0, 512 * kMiB, 5, 0},
      {std::int64_t{1} << 62, 512 * kMiB, 5, 512 * kMiB},  // no overflow
      {std::int64_t{1} << 62, std::int64_t{1} << 62, 100, std::int64_t{1} << 62},
      {64 * kMiB, 512 * kMiB, 0, 0},
      {64 * kMiB, 0, 5, 0},
  };
  for (const auto& c : cases) {
    DownloadLimits limits;
    limits.freeFloorBytes = c.floorBytes;
    limits.freeFloorPercent = c.percent;
    EXPECT_EQ(freeFloor(limits, c.size), c.floor) << c.size << " " << c.floorBytes << " " << c.percent;
  }
}

TEST(DataRoom, RoomLeftUnderTheBoundAndAboveTheFloor) {
  // What one request keeps aside above the floor: a piece, four blocks.
  const std::int64_t aside = 64 * kKiB + 4 * 4 * kKiB;
  struct Case {
    const char* name;
    RoomFacts facts;
    std::int64_t room;
    const char* limit;  // the start of the reason
  } cases[] = {
      {"plenty", {0, 0, 0, disk(100 * kGiB, 250 * kGiB)}, 4 * kGiB, "the folder's bound of 4294967296 bytes, 0 kept"},
      {"folder nearly full", {4 * kGiB - 100, 0, 0, disk(100 * kGiB, 250 * kGiB)}, 100, "the folder's bound"},
      {"folder full", {4 * kGiB, 0, 0, disk(100 * kGiB, 250 * kGiB)}, 0, "the folder's bound"},
      {"folder past its bound", {5 * kGiB, 0, 0, disk(100 * kGiB, 250 * kGiB)}, 0, "the folder's bound"},
      {"others hold folder room", {kGiB, kGiB, 2, disk(100 * kGiB, 250 * kGiB)}, 2 * kGiB, "the folder's bound"},
      {"large disk nearly full",
       {0, 0, 0, disk(600 * kMiB, 250 * kGiB)},
       88 * kMiB - aside,
       "free space kept above 536870912 bytes, 629145600 free"},
      {"large disk at its floor", {0, 0, 0, disk(512 * kMiB, 250 * kGiB)}, 0, "free space kept above 536870912"},
      {"large disk below its floor", {0, 0, 0, disk(100 * kMiB, 250 * kGiB)}, 0, "free space kept above"},
      {"small disk",
       {0, 0, 0, disk(10 * kMiB, 64 * kMiB)},
       10 * kMiB - 3355443 - aside,
       "free space kept above 3355443"},
      {"others hold disk room",
       {0, kMiB, 1, disk(10 * kMiB, 64 * kMiB)},
       9 * kMiB - 3355443 - aside - 64 * kKiB,
       "free space kept above 3355443"},
      {"larger blocks", {0, 0, 0, disk(10 * kMiB, 64 * kMiB, 64 * kKiB)}, 10 * kMiB - 3355443 - 5 * 64 * kKiB, "free"},
      {"both tight, folder tighter", {4 * kGiB - kMiB, 0, 0, disk(520 * kMiB, 250 * kGiB)}, kMiB, "the folder's"},
      {"free space unknown",
       {0, 0, 0, platform::DiskSpace{false, 0, 0, 0, "cannot read the free space of /x: No such file or directory"}},
       0,
       "cannot read the free space of /x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Room r = roomLeft(DownloadLimits{}, c.facts);
    EXPECT_EQ(r.bytes, c.room);
    EXPECT_EQ(r.limit.rfind(c.limit, 0), 0u) << r.limit;
  }
}

// The window's requests, bounded by the room left in the data folder.
class DataFolderRoom : public DownloadFixture {
 protected:
  // The bytes of the files in the data folder, as the download counts them:
  // every file but the completion markers (one line each, kept aside for).
  std::int64_t onDisk() {
    std::int64_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dataPath())) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name.size() > 3 && name.compare(name.size() - 3, 3, "_ok") != 0)
        n += static_cast<std::int64_t>(e.file_size());
    }
    return n;
  }
  // Sets the folder's bound so that room bytes are left now.
  void leaveRoom(std::int64_t room) { downloadLimits().folderBytes = onDisk() + room; }
  // The room a request just started got: what the bound leaves besides what
  // others hold.
  std::int64_t expectedRoom(std::int64_t held = 0) { return downloadLimits().folderBytes - onDisk() - held; }
  std::int64_t limitOf(const char* socket) { return w().socket(socket).BodyLimit(); }
};

const std::vector<std::string> kABC = {"a.jpg", "b.jpg", "c.jpg"};

TEST_F(DataFolderRoom, ItemsFillTheFolderToItsBoundThenTheirRequestsFail) {
  test_support::TraceCapture trace;
  const std::string list = listBody("abc", kABC);
  const auto bytes = [](const std::string& s) { return static_cast<std::int64_t>(s.size()); };
  // The list, the local index file, a and b fit; 5 bytes are left for c.
  leaveRoom(bytes(list) + 2 * bytes(body("a.jpg")) + bytes(body("b.jpg")) + 5);
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), list);
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  ScriptedHttpEngine::complete(entryReq("abc", "b.jpg"), body("b.jpg"));
  clock.advance(10);
  EXPECT_EQ(limitOf("charge"), 5);
  trace.lines.clear();
  ScriptedHttpEngine::complete(entryReq("abc", "c.jpg"), body("c.jpg"));
  const std::string kept = std::to_string(downloadLimits().folderBytes - 5);
  const std::string bound = "(the folder's bound of " + std::to_string(downloadLimits().folderBytes) + " bytes, ";
  ASSERT_EQ(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[0],
            "HTTPSocket charge: " + entryUrl("abc", "c.jpg") + ": the body passes the bound of 5 bytes");
  EXPECT_EQ(trace.lines[1],
            "Data folder: " + entryUrl("abc", "c.jpg") + " had room for 5 bytes " + bound + kept + " kept)");
  EXPECT_FALSE(has("image_actu/abc/c.jpg"));
  EXPECT_EQ(read("image_actu/abc/b.jpg"), body("b.jpg"));
  EXPECT_LE(onDisk(), downloadLimits().folderBytes);
  clock.advance(10);  // Tok
  EXPECT_FALSE(has("abc_ok"));
  EXPECT_TRUE(armed("Tvisu1"));

  // The next item's list gets the 5 bytes and fails as a failed list does.
  trace.lines.clear();
  chooseNow("def");
  EXPECT_EQ(limitOf("mySocket"), 5);
  ScriptedHttpEngine::complete(listReq("def"), listBody("def", kABC));
  EXPECT_FALSE(has("def.txt"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
  EXPECT_TRUE(armed("Tvisu1"));
  ASSERT_EQ(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[0], "HTTPSocket mySocket: " + listUrl("def") + ": the body passes the bound of 5 bytes");
  EXPECT_EQ(trace.lines[1], "Data folder: " + listUrl("def") + " had room for 5 bytes " + bound + kept + " kept)");

  // What is stored still shows; with room again, the item completes.
  downloadLimits().folderBytes += kMiB;
  runItem("abc", kABC);
  EXPECT_TRUE(has("abc_ok"));
  EXPECT_EQ(read("image_actu/abc/c.jpg"), body("c.jpg"));
}

TEST_F(DataFolderRoom, TheCountFollowsWhatIsKeptReplacedAndRemoved) {
  test_support::TraceCapture trace;
  // Started from what is there, the local pages among it.
  leaveRoom(10000);
  ASSERT_GT(onDisk(), 0);
  const auto expectRoom = [this](const char* socket, std::int64_t held = 0) {
    EXPECT_EQ(limitOf(socket), expectedRoom(held)) << socket;
  };
  // abc, its entry b answered 404.
  chooseNow("abc");
  expectRoom("mySocket");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  expectRoom("index");
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  expectRoom("charge");
  ScriptedHttpEngine::complete(entryReq("abc", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  expectRoom("charge");
  ScriptedHttpEngine::complete(entryReq("abc", "b.jpg"), "<h1>Not found</h1>", 404);
  clock.advance(10);
  expectRoom("charge");
  ScriptedHttpEngine::complete(entryReq("abc", "c.jpg"), body("c.jpg"));
  clock.advance(10);

  // Chosen again: the list and the local index file are replaced, not added.
  for (int again = 0; again < 2; ++again) {
    chooseNow("abc");
    expectRoom("mySocket");
    ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
    expectRoom("index");
    ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));
    clock.advance(20);  // a is there already; b is asked for
    expectRoom("charge");
    // Skipped while b loads: its partial file goes, and so does its room.
    ScriptedHttpEngine::progress(entryReq("abc", "b.jpg"), "part", 0);
    fire("Tstop");
  }

  // A list with a line past its bound is removed, and taken off.
  downloadLimits().lineBytes = 40;
  chooseNow("long");
  ScriptedHttpEngine::complete(listReq("long"), listBody("long", kABC));
  EXPECT_FALSE(has("long.txt"));
  EXPECT_EQ(trace.count("long.txt: a line passes 40 bytes"), 1);
  // A list request abandoned for another: its partial file was never counted.
  chooseNow("def");
  ScriptedHttpEngine::progress(listReq("def"), "http://", 0);
  chooseNow("def");
  expectRoom("mySocket");
  // Not answered at all.
  ScriptedHttpEngine::fail(listReq("def"));
  EXPECT_EQ(trace.count("def.txt: no connection"), 1);
  chooseNow("ghi");
  expectRoom("mySocket");
}

TEST_F(DataFolderRoom, RunningRequestsHoldTheirRoom) {
  test_support::TraceCapture trace;
  leaveRoom(10000);
  downloadLimits().entryBytes = 3000;
  chooseNow("abc");
  ScriptedHttpEngine::complete(listReq("abc"), listBody("abc", kABC));
  EXPECT_EQ(limitOf("index"), 3000);
  // Another item chosen while abc's local index file loads: its list gets
  // what is left besides the index file's 3000 bytes.
  chooseNow("def");
  EXPECT_EQ(limitOf("mySocket"), expectedRoom(3000));
  ScriptedHttpEngine::complete(indexReq("abc", "a.jpg"), body("a.jpg"));  // kept, counted
  ScriptedHttpEngine::complete(listReq("def"), listBody("def", kABC));
  EXPECT_EQ(limitOf("index"), 3000);
  ScriptedHttpEngine::complete(indexReq("def", "a.jpg"), body("a.jpg"));
  clock.advance(10);
  // Nothing else runs: the entry gets all that is left, at most an entry's bound.
  EXPECT_EQ(limitOf("charge"), std::min<std::int64_t>(3000, expectedRoom()));
  leaveRoom(100);
  fire("Tstop");
  chooseNow("ghi");
  EXPECT_EQ(limitOf("mySocket"), 100);  // the cancelled entry holds nothing
}

}  // namespace
}  // namespace morvane::testing
