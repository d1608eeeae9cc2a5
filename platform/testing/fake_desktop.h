// A desktop and a resource fork for tests, recording what the program asked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/window.h"

namespace platform::testing {

// Keeps every message-box text in order and counts activity reports, so a test can check what was
// shown; screen ignores its index and gives size for any screen.
class FakeDesktop final : public Desktop {
 public:
  ScreenSize size{1024, 768};
  std::vector<std::string> messages;
  int activityReports = 0;
  ScreenSize screen(int) override { return size; }
  void msgBox(const std::string& text) override { messages.push_back(text); }
  void reportUserActivity() override { ++activityReports; }
};

class FakeResources final : public ResourceFork {
 public:
  std::map<std::pair<std::string, int>, std::string> texts;
  std::map<int, std::shared_ptr<Picture>> pictures;
  std::map<int, std::shared_ptr<MouseCursor>> cursors;
  // Every lookup is counted under its type and id, found or not, so a test can check how often a
  // resource was read; a missing text gives "", and a missing picture or cursor gives null.
  std::map<std::string, int> reads;  // "TEXT/168", "PICT/171", "CURS/168" -> count
  std::string GetResource(const std::string& type, int id) override {
    ++reads[type + "/" + std::to_string(id)];
    auto it = texts.find({type, id});
    return it == texts.end() ? std::string() : it->second;
  }
  std::shared_ptr<Picture> GetPicture(int id) override {
    ++reads["PICT/" + std::to_string(id)];
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second;
  }
  std::shared_ptr<MouseCursor> getCursor(int id) override {
    ++reads["CURS/" + std::to_string(id)];
    auto it = cursors.find(id);
    return it == cursors.end() ? nullptr : it->second;
  }
};

}  // namespace platform::testing
