// The room the data folder may still take: a bound on the whole folder, and
// a floor of free space on its file system that the reader never writes
// below. Every request of the download is bounded by the room left, as it is
// by its own bound, so a body that would pass either stops there and fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/files/disk_space.h"
#include "platform/net/http_socket.h"
#include "window/download_limits.h"

namespace morvane {

// Blocks kept aside above the floor besides: a file's last block, the item's
// completion marker and the next item's two folders.
constexpr std::int64_t kBlocksAside = 4;

// The free space the reader keeps on a file system of that size.
std::int64_t freeFloor(const DownloadLimits& limits, std::int64_t fileSystemBytes);

// What the room left depends on.
struct RoomFacts {
  std::int64_t kept = 0;         // bytes of the files in the data folder
  std::int64_t othersBound = 0;  // what the other running requests may still bring
  std::int64_t othersRunning = 0;
  platform::DiskSpace disk;
};

struct Room {
  std::int64_t bytes = 0;  // the most the next file may hold; never negative
  std::string limit;       // what sets it: the folder's bound, the floor, or why the free space is unknown
};

// The lesser of the room under the folder's bound and the room above the
// floor; none when the free space cannot be read.
Room roomLeft(const DownloadLimits& limits, const RoomFacts& facts);

// The running count of the data folder's bytes and the room each running
// request holds. The folder is measured once, when the first request asks;
// from then on the download adds what it keeps and takes off what it replaces
// or removes, so no request walks the folder.
class DataRoom {
 public:
  // Starts s.Get(url, file) bounded by the lesser of usual and the room
  // left, and holds that room for the request until it is settled or
  // released. The file that stands at the name now is replaced.
  void start(platform::HTTPSocket& s, const std::string& url, const platform::FolderItemPtr& file, std::int64_t usual);
  // The socket's request ended: its file, if it is still there, is kept.
  // A request that kept nothing while the room set its bound is traced
  // with what set it.
  void settled(const platform::HTTPSocket& s, const platform::FolderItemPtr& file);
  // The socket's request was abandoned and its file removed.
  void released(const platform::HTTPSocket& s);
  // A kept file is about to be removed.
  void removing(const platform::FolderItemPtr& file);

  // Bytes counted in the data folder (measured now if not yet).
  std::int64_t kept();

 private:
  struct Held {
    std::int64_t bytes = 0;  // the room the request may fill
    std::string path;        // its file, not counted until it is kept
    std::string url;
    std::string limit;  // what set the bound, when the room did
  };
  std::optional<std::int64_t> kept_;
  std::map<std::string, Held> held_;  // the running requests, by socket
};

}  // namespace morvane
