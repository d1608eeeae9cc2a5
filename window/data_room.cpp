/*
 * Works out how many bytes a download may still bring into the data folder, and holds that room
 * for each running request. roomLeft takes the lesser of the room under the folder's bound and the
 * free space above the floor. DataRoom measures the folder once and then keeps a running count.
 * held_ keeps the bound given to each socket's request. A socket's start must come before its
 * settled or released, and every other hold counts against a new one.
 */
#include "window/data_room.h"

#include <algorithm>

#include "platform/core/application.h"
#include "window/item_names.h"

namespace morvane {

// For example, a size of 1,000,000,050 bytes at 5% gives 10,000,000 × 5 + 50 × 5 ÷ 100 =
// 50,000,002. The floor is that share unless freeFloorBytes is smaller.
std::int64_t freeFloor(const DownloadLimits& limits, std::int64_t fileSystemBytes) {
  const std::int64_t size = std::max<std::int64_t>(fileSystemBytes, 0);
  const std::int64_t percent = std::clamp<std::int64_t>(limits.freeFloorPercent, 0, 100);
  // size × percent ÷ 100 without overflow for any size.
  const std::int64_t share = size / 100 * percent + size % 100 * percent / 100;
  return std::max<std::int64_t>(0, std::min(limits.freeFloorBytes, share));
}

Room roomLeft(const DownloadLimits& limits, const RoomFacts& f) {
  // Unknown free space gives zero room, so a request started then gets a body limit of zero.
  if (!f.disk.known) return {0, f.disk.failure};
  const std::int64_t floor = freeFloor(limits, f.disk.size);
  // With two others running, pieces of 65536 bytes and blocks of 4096, this is 3 × 65536 + 4 ×
  // 4096 = 212992.
  const std::int64_t aside = (f.othersRunning + 1) * platform::kBodyPieceBytes + kBlocksAside * f.disk.block;
  const std::int64_t underBound = limits.folderBytes - f.kept - f.othersBound;
  const std::int64_t aboveFloor = f.disk.available - floor - aside - f.othersBound;
  // On a tie the folder's bound is named. Either way the bytes are clamped at zero.
  if (underBound <= aboveFloor) {
    return {std::max<std::int64_t>(underBound, 0), "the folder's bound of " + std::to_string(limits.folderBytes) +
                                                       " bytes, " + std::to_string(f.kept) + " kept"};
  }
  return {std::max<std::int64_t>(aboveFloor, 0),
          "free space kept above " + std::to_string(floor) + " bytes, " + std::to_string(f.disk.available) + " free"};
}

std::int64_t DataRoom::kept() {
  if (!kept_) kept_ = platform::bytesIn(*dataFolder());
  return *kept_;
}

void DataRoom::start(platform::HTTPSocket& s, const std::string& url, const platform::FolderItemPtr& file,
                     std::int64_t usual) {
  // What stands at the name goes, unless it is the file of a request still
  // running (which this one abandons), which was never counted.
  const bool writing =
      file && std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.second.path == file->path(); });
  // Dropping this socket's old hold keeps it out of othersBound below.
  held_.erase(s.Name());
  if (file && !writing) removing(file);
  RoomFacts facts;
  facts.kept = kept();
  for (const auto& [socket, h] : held_) {
    facts.othersBound += h.bytes;
    ++facts.othersRunning;
  }
  facts.disk = platform::diskSpaceOf(*dataFolder());
  const Room room = roomLeft(downloadLimits(), facts);
  // The limit text is recorded only when the room, not usual, set the bound.
  const std::int64_t bound = std::min(usual, room.bytes);
  held_[s.Name()] = Held{bound, file ? file->path() : std::string(), url, room.bytes < usual ? room.limit : ""};
  s.setBodyLimit(bound);
  s.Get(url, file);
}

void DataRoom::settled(const platform::HTTPSocket& s, const platform::FolderItemPtr& file) {
  const bool stays = file && file->Exists();
  if (stays) kept_ = kept() + file->Length();
  const auto h = held_.find(s.Name());
  if (h == held_.end()) return;
  // Only a request that kept nothing under a room-set bound is traced.
  if (!stays && !h->second.limit.empty()) {
    platform::DebugMessage("Data folder: " + h->second.url + " had room for " + std::to_string(h->second.bytes) +
                           " bytes (" + h->second.limit + ")");
  }
  held_.erase(h);
}

void DataRoom::released(const platform::HTTPSocket& s) { held_.erase(s.Name()); }

void DataRoom::removing(const platform::FolderItemPtr& file) {
  if (file) kept_ = std::max<std::int64_t>(0, kept() - file->Length());
}

}  // namespace morvane
