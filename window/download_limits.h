// Bounds on what the content server can make one item, and all items
// together, take. They sit far above any real news item (a list of a few
// dozen addresses, entries of a few megabytes) and keep a hostile or broken
// server from filling memory or disk.
#pragma once

#include <cstdint>

namespace morvane {

struct DownloadLimits {
  std::int64_t listBytes = std::int64_t{1} << 20;     // the list file
  std::int64_t lineBytes = std::int64_t{8} << 10;     // one line of the list
  std::int64_t entryBytes = std::int64_t{256} << 20;  // one entry or the local index file
  std::int64_t itemBytes = std::int64_t{1} << 30;     // the entries of one item together
  // The whole data folder, and the free space its file system keeps: the
  // lesser of a fixed floor and a share of the file system's size.
  std::int64_t folderBytes = std::int64_t{4} << 30;
  std::int64_t freeFloorBytes = std::int64_t{512} << 20;
  std::int64_t freeFloorPercent = 5;
};

// The bounds in force; tests lower them.
DownloadLimits& downloadLimits();

}  // namespace morvane
