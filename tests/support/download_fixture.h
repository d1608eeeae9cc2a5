// A news window ready to download items on simulated time, with helpers that
// name an item's addresses and files and answer its requests.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "tests/support/window_fixture.h"
#include "window/download_limits.h"

namespace morvane::testing {

using platform::testing::ScriptedHttpEngine;
using platform::testing::ScriptedRequest;

class DownloadFixture : public WindowFixture {
 public:
  using WindowFixture::armed;
  using WindowFixture::clock;
  using WindowFixture::http;
  using WindowFixture::mainView;
  using WindowFixture::period;
  using WindowFixture::text;
  using WindowFixture::w;

  void SetUp() override {
    WindowFixture::SetUp();
    start();
    clock.advance(period("debut"));  // the local pages are written
    w().label("lang").setText("eng");
  }
  void TearDown() override {
    downloadLimits() = DownloadLimits{};
    WindowFixture::TearDown();
  }

  // Addresses of an item.
  static std::string title(const std::string& key) {
    return platform::Replace(contentBase(), "http", "web") + key + "/load.html";
  }
  static std::string listUrl(const std::string& key) { return listAddressPrefix() + key + ".txt"; }
  static std::string entryUrl(const std::string& key, const std::string& name) {
    return contentBase() + key + "/" + name;
  }
  static std::string listBody(const std::string& key, const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += entryUrl(key, n) + "\n";
    return s;
  }

  // Chooses an item as the title watcher does: Tcharge and Tstop armed in the
  // same step, in the given order; they fire one period later.
  void choose(const std::string& key, bool stopFirst = false) {
    w().label("url").setText(title(key));
    if (stopFirst) {
      w().timer("Tstop").setMode(1);
      w().timer("Tcharge").setMode(1);
    } else {
      w().timer("Tcharge").setMode(1);
      w().timer("Tstop").setMode(1);
    }
  }
  void chooseNow(const std::string& key) {
    choose(key);
    clock.advance(period("Tcharge"));
  }
  // Fires a timer's action alone, as when it falls due.
  void fire(const char* name) {
    auto& t = w().timer(name);
    t.setMode(0);
    t.Action(t);
  }

  // The newest request for url whose target path holds part.
  ScriptedRequest* req(const std::string& url, const std::string& part = "") {
    for (auto it = http.requests.rbegin(); it != http.requests.rend(); ++it)
      if ((*it)->url == url && (*it)->path.find(part) != std::string::npos) return it->get();
    return nullptr;
  }
  ScriptedRequest& listReq(const std::string& key) { return deref(req(listUrl(key), "/" + key + ".txt")); }
  ScriptedRequest& indexReq(const std::string& key, const std::string& first) {
    return deref(req(entryUrl(key, first), "/document_actu/" + key + "/index.html"));
  }
  ScriptedRequest& entryReq(const std::string& key, const std::string& name) {
    return deref(req(entryUrl(key, name), "/image_actu/"));
  }
  static ScriptedRequest& deref(ScriptedRequest* r) {
    if (!r) throw std::runtime_error("no such request");
    return *r;
  }
  int requestsFor(const std::string& url) {
    int n = 0;
    for (const auto& r : http.requests) n += r->url == url;
    return n;
  }

  // Files in the data folder.
  std::string path(const std::string& rel) { return dataPath() + "/" + rel; }
  bool has(const std::string& rel) { return std::filesystem::exists(path(rel)); }
  std::string read(const std::string& rel) {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& rel, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << body;
  }
  static std::string body(const std::string& name) { return "<content of " + name + ">"; }

  // Answers the item's requests in order: list, local index file, then every
  // entry the loop asks for, each with body(name).
  void runItem(const std::string& key, const std::vector<std::string>& names, const std::string& list = "") {
    chooseNow(key);
    ScriptedHttpEngine::complete(listReq(key), list.empty() ? listBody(key, names) : list);
    if (names.empty()) return;
    ScriptedHttpEngine::complete(indexReq(key, names[0]), body(names[0]));
    finishEntries(key, names);
  }
  // Steps the entry loop to its end, answering each entry request.
  void finishEntries(const std::string& key, const std::vector<std::string>& names) {
    for (std::size_t guard = 0; guard < 4 * names.size() + 8; ++guard) {
      clock.advance(10);
      for (const auto& n : names) {
        ScriptedRequest* r = req(entryUrl(key, n), "/image_actu/");
        if (r && r->active) ScriptedHttpEngine::complete(*r, body(n));
      }
      if (!armed("Turl") && !armed("Tok") && !w().socket("charge").busy()) break;
    }
  }

  // The pipeline's state, as the timers and requests show it.
  std::string state() {
    if (armed("Tok")) return "finishing";
    if (w().socket("charge").busy()) return "entry loading";
    if (armed("Turl")) return "entry step";
    if (w().socket("index").busy()) return "index loading";
    if (w().socket("mySocket").busy()) return "list loading";
    return w().list("L1").ListCount() == 0 ? "idle" : "stalled";
  }
};

}  // namespace morvane::testing
