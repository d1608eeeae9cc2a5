// The title watchers sleep while nothing they read has changed. Each scenario
// runs twice on simulated time, once with every timer polling and once with
// the watchers asleep between changes, and the whole record of what the
// program did (loads, property changes, files made and removed, requests,
// timers armed, messages, keep-awake reports, the quit) with the time of
// each must be the same; the sleeping run must wake the loop far less.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/timer.h"
#include "platform/core/watched_state.h"
#include "tests/support/download_fixture.h"
#include "tests/support/trace_capture.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

// Writes one line per observable change, with the simulated time.
class Recorder final : public platform::WindowObserver {
 public:
  explicit Recorder(WindowWorld& world) : world_(world) {}

  std::vector<std::string> lines;

  void windowChanged() override {
    const gen& g = world_.w();
    const auto& cursor = g.Cursor();
    log("window " + std::to_string(g.Left()) + "," + std::to_string(g.Top()) + " " + std::to_string(g.Width()) + "x" +
        std::to_string(g.Height()) + " cursor " + (cursor ? cursor->resourceName() : "?"));
  }
  void controlChanged(platform::Control& c) override { log("control " + describe(c)); }
  void controlAdded(platform::Control&) override {}

  // What changed besides the controls, after each event the loop ran.
  void afterEach() {
    for (std::size_t v = 0; v < world_.web.views.size(); ++v) {
      const auto& loads = world_.web.view(v).frame().loads;
      for (std::size_t i = seenLoads_[v]; i < loads.size(); ++i)
        log("view " + std::to_string(v) + " loads " + loads[i]);
      seenLoads_[v] = loads.size();
    }
    const auto& requests = world_.http.requests;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const bool active = requests[i]->active;
      if (i >= seenRequests_.size()) {
        seenRequests_.push_back(active);
        log("request " + requests[i]->url + " -> " + requests[i]->path);
      } else if (seenRequests_[i] != active) {
        seenRequests_[i] = active;
        log("request ended " + requests[i]->url);
      }
    }
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(world_.tmpdir, ec), end; !ec && it != end; it.increment(ec)) {
      files[it->path().string()] = it->is_regular_file(ec) ? it->file_size(ec) : 0;
    }
    for (const auto& [name, size] : files) {
      auto old = files_.find(name);
      if (old == files_.end()) {
        log("file made " + name + " (" + std::to_string(size) + ")");
      } else if (old->second != size) {
        log("file now " + name + " (" + std::to_string(size) + ")");
      }
    }
    for (const auto& [name, size] : files_)
      if (files.count(name) == 0) log("file removed " + name);
    files_ = std::move(files);
    for (platform::Control* c : world_.w().controls()) {
      auto* t = dynamic_cast<platform::Timer*>(c);
      if (t == nullptr) continue;
      Armed now{t->Mode(), t->armed(), t->due()};
      Armed& before = timers_[t->Name()];
      // A repeating timer moving on to its next tick is no arming.
      const bool tick = now.mode == 2 && before.mode == 2 && now.armed && before.due == world_.clock.nowMs() &&
                        now.due == before.due + t->Period();
      if (!(now == before) && !tick) {
        log("timer " + t->Name() + " mode " + std::to_string(now.mode) +
            (now.armed ? " due " + std::to_string(now.due) : " idle"));
      }
      before = now;
    }
    for (std::size_t i = seenMessages_; i < trace_.lines.size(); ++i) log("message " + trace_.lines[i]);
    seenMessages_ = trace_.lines.size();
    for (std::size_t i = seenBoxes_; i < world_.desktop.messages.size(); ++i)
      log("message box " + world_.desktop.messages[i]);
    seenBoxes_ = world_.desktop.messages.size();
    if (world_.desktop.activityReports != seenReports_) log("keep-awake");
    seenReports_ = world_.desktop.activityReports;
    if (world_.clock.quitRequested() && !quit_) log("quit " + std::to_string(world_.clock.exitCode()));
    quit_ = world_.clock.quitRequested();
  }

 private:
  struct Armed {
    int mode = 0;
    bool armed = false;
    std::int64_t due = 0;
    bool operator==(const Armed& o) const { return mode == o.mode && armed == o.armed && (!armed || due == o.due); }
  };

  // The run's own temporary folder is left out, since each run has another.
  void log(std::string what) {
    for (std::size_t at; (at = what.find(world_.tmpdir)) != std::string::npos;)
      what.replace(at, world_.tmpdir.size(), "$TMP");
    lines.push_back(std::to_string(world_.clock.nowMs()) + " " + what);
  }
  // Pictures are told apart by the order in which they first appear.
  std::string picture(const std::shared_ptr<platform::Picture>& p) {
    if (!p) return "none";
    auto [it, fresh] = pictures_.emplace(p.get(), pictures_.size() + 1);
    if (fresh) kept_.push_back(p);  // no later picture at the same address
    return "#" + std::to_string(it->second);
  }
  std::string describe(platform::Control& c) {
    std::string out = c.Name();
    if (auto* r = dynamic_cast<platform::RectControl*>(&c)) {
      out += " " + std::to_string(r->Left()) + "," + std::to_string(r->Top()) + " " + std::to_string(r->Width()) + "x" +
             std::to_string(r->Height()) + (r->Visible() ? " shown" : " hidden");
    }
    if (auto* t = dynamic_cast<platform::StaticText*>(&c)) out += " \"" + t->Text() + "\"";
    if (auto* p = dynamic_cast<CustomProgress*>(&c)) {
      out += " value " + std::to_string(p->value) + "/" + std::to_string(p->maximum);
    }
    if (auto* v = dynamic_cast<platform::Canvas*>(&c)) out += " picture " + picture(v->Backdrop());
    if (auto* l = dynamic_cast<platform::Listbox*>(&c)) {
      out += " rows " + std::to_string(l->ListCount()) + " at " + std::to_string(l->ListIndex());
    }
    return out;
  }

  WindowWorld& world_;
  test_support::TraceCapture trace_;
  std::map<std::size_t, std::size_t> seenLoads_;
  std::vector<bool> seenRequests_;
  std::map<std::string, std::uintmax_t> files_;
  std::map<std::string, Armed> timers_;
  std::map<const platform::Picture*, std::size_t> pictures_;
  std::vector<std::shared_ptr<platform::Picture>> kept_;
  std::size_t seenMessages_ = 0, seenBoxes_ = 0;
  int seenReports_ = 0;
  bool quit_ = false;
};

// A step of a scenario: at that time (ms), do this.
using Step = std::pair<std::int64_t, std::function<void(WindowWorld&)>>;

std::string itemTitle(const std::string& key) { return DownloadFixture::title(key); }

// Completes every running request: a list with the item's entries, any
// other address with a small body.
void answerAll(WindowWorld& world, const std::vector<std::string>& names) {
  for (const auto& r : world.http.active()) {
    std::string body = "<" + r->url + ">";
    if (r->url.find("/preload_morvane/") != std::string::npos) {
      const std::string key = fs::path(r->url).stem().string();
      body = DownloadFixture::listBody(key, names);
    }
    platform::testing::ScriptedHttpEngine::complete(*r, body);
  }
}

void mainTitle(WindowWorld& world, const char* t) { world.mainView().frame().setTitle(t); }
void menuTitle(WindowWorld& world, const std::string& t) { world.menuView().frame().setTitle(t); }

// The reader up to the menu in English, as a user gets there.
std::vector<Step> toMenu() {
  return {{1500, [](WindowWorld& w) { mainTitle(w, "Progress..."); }},
          {1730, [](WindowWorld& w) { menuTitle(w, "menu"); }}};
}

// An item chosen, downloaded with its entries answered one by one, and shown
// once the info page says "done".
std::vector<Step> item(std::int64_t at, const std::string& key, const std::vector<std::string>& names) {
  std::vector<Step> steps = {{at, [key](WindowWorld& w) { menuTitle(w, itemTitle(key)); }},
                             {at + 333, [](WindowWorld& w) { mainTitle(w, "info"); }}};
  for (std::int64_t t = at + 407; t < at + 407 + 97 * (static_cast<std::int64_t>(names.size()) + 3); t += 97)
    steps.push_back({t, [names](WindowWorld& w) { answerAll(w, names); }});
  steps.push_back({at + 1811, [](WindowWorld& w) { mainTitle(w, "done"); }});
  return steps;
}

std::vector<Step> join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Played {
  std::vector<std::string> trace;
  std::int64_t wakeupsAtRest = 0;  // over the last rest period
  std::int64_t restMs = 0;
};

// Runs a scenario in a fresh world until `end`; the rest period is the time
// after `restFrom`, where nothing happens but the timers.
Played play(bool sleeping, const std::vector<Step>& steps, std::int64_t restFrom, std::int64_t end) {
  Played out;
  WindowWorld world;
  world.enter();
  platform::setWatchersMaySleep(sleeping);
  {
    Recorder rec(world);
    world.start();
    world.w().setObserver(&rec);
    world.clock.afterEach = [&rec] { rec.afterEach(); };
    auto runTo = [&](std::int64_t t) {
      if (t > world.clock.nowMs()) world.clock.advance(t - world.clock.nowMs());
    };
    for (const auto& [at, step] : steps) {
      runTo(at);
      if (world.clock.quitRequested()) break;
      step(world);
      rec.afterEach();
    }
    runTo(std::min(restFrom, end));
    const std::int64_t before = world.clock.wakeups();
    runTo(end);
    out.wakeupsAtRest = world.clock.wakeups() - before;
    out.restMs = end - restFrom;
    world.clock.afterEach = nullptr;
    world.w().setObserver(nullptr);
    out.trace = std::move(rec.lines);
  }
  world.leave();
  return out;
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::int64_t restFrom, end;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class SleepingWatchers : public ::testing::TestWithParam<Scenario> {};

TEST_P(SleepingWatchers, SameTraceAsPollingAndFewWakeupsAtRest) {
  const Scenario& s = GetParam();
  const Played polling = play(false, s.steps, s.restFrom, s.end);
  const Played sleeping = play(true, s.steps, s.restFrom, s.end);
  ASSERT_GT(polling.trace.size(), 30u) << "the scenario does something";
  EXPECT_EQ(sleeping.trace.size(), polling.trace.size());
  for (std::size_t i = 0; i < std::min(sleeping.trace.size(), polling.trace.size()); ++i) {
    if (sleeping.trace[i] != polling.trace[i]) {
      ADD_FAILURE() << "first difference at line " << i << ":\n  polling:  " << polling.trace[i]
                    << "\n  sleeping: " << sleeping.trace[i];
      break;
    }
  }
  if (s.end <= s.restFrom) return;  // a scenario that ends in a quit
  const double seconds = static_cast<double>(s.end - s.restFrom) / 1000.0;
  EXPECT_LE(static_cast<double>(sleeping.wakeupsAtRest) / seconds, 3.0) << "wakeups a second at rest, sleeping";
  EXPECT_GE(static_cast<double>(polling.wakeupsAtRest) / seconds, 20.0) << "wakeups a second at rest, polling";
  RecordProperty("wakeupsPerSecondAtRestPolling", std::to_string(polling.wakeupsAtRest / seconds));
  RecordProperty("wakeupsPerSecondAtRestSleeping", std::to_string(sleeping.wakeupsAtRest / seconds));
}

const std::vector<std::string> kEntries = {"a.jpg", "b.jpg", "c.css"};

INSTANTIATE_TEST_SUITE_P(Scenarios, SleepingWatchers,
                         ::testing::Values(
                             // Language, an item downloaded and shown by T1, the same item again
                             // (complete), "credit", a second language title, several items, and at
                             // rest T1 polling for good, as after an item that Tok showed.
                             Scenario{"titles",
                                      join({toMenu(),
                                            item(3000, "harbour", kEntries),
                                            {{6100, [](WindowWorld& w) { menuTitle(w, "menu"); }},
                                             {6420, [](WindowWorld& w) { menuTitle(w, itemTitle("harbour")); }},
                                             {7000, [](WindowWorld& w) { mainTitle(w, "credit"); }},
                                             {7600, [](WindowWorld& w) { mainTitle(w, "Progression..."); }},
                                             {7990, [](WindowWorld& w) { menuTitle(w, "menu"); }}},
                                            item(9000, "market", kEntries),
                                            item(13000, "river_2", {"x.png"}),
                                            item(16000, "garden", kEntries),
                                            // The local copy's own title, then the complete item chosen
                                            // again: T1, restarted, then polls for good.
                                            {{19000, [](WindowWorld& w) { mainTitle(w, "Garden"); }},
                                             {19500, [](WindowWorld& w) { menuTitle(w, "menu"); }},
                                             {19800, [](WindowWorld& w) { menuTitle(w, itemTitle("garden")); }}}}),
                                      22000, 32000},
                             // A download skipped half-way, a second item chosen while the first
                             // loads, a failed entry, and an empty title.
                             Scenario{"download",
                                      join({toMenu(),
                                            {{3000, [](WindowWorld& w) { menuTitle(w, itemTitle("storm")); }},
                                             {3450,
                                              [](WindowWorld& w) {
                                                answerAll(w, {"s1.jpg", "s2.jpg", "s3.jpg", "s4.jpg"});
                                              }},
                                             {3560,
                                              [](WindowWorld& w) {
                                                answerAll(w, {"s1.jpg", "s2.jpg", "s3.jpg", "s4.jpg"});
                                              }},
                                             {3700,
                                              [](WindowWorld& w) {
                                                w.w().canvas("skip1").raiseMouseEnter();
                                                w.w().canvas("skip2").raiseMouseDown(3, 3);
                                              }},
                                             {4200, [](WindowWorld& w) { menuTitle(w, itemTitle("flood")); }},
                                             {4512, [](WindowWorld& w) { answerAll(w, kEntries); }},
                                             {4610, [](WindowWorld& w) { answerAll(w, kEntries); }},
                                             {4702,
                                              [](WindowWorld& w) {
                                                for (const auto& r : w.http.active())
                                                  platform::testing::ScriptedHttpEngine::fail(*r);
                                              }},
                                             {4800, [](WindowWorld& w) { menuTitle(w, itemTitle("tide")); }},
                                             {4850, [](WindowWorld& w) { answerAll(w, kEntries); }},
                                             {5000, [](WindowWorld& w) { answerAll(w, kEntries); }},
                                             {5100, [](WindowWorld& w) { answerAll(w, kEntries); }},
                                             {5300, [](WindowWorld& w) { menuTitle(w, ""); }},
                                             {5700, [](WindowWorld& w) { mainTitle(w, "done"); }}}}),
                                      9000, 19000},
                             // The pointer: the strip and panel brought back, the menu button, the
                             // panel left, the idle countdown and the hover pictures.
                             Scenario{"toolbar",
                                      join({toMenu(),
                                            item(3000, "harbour", kEntries),
                                            {{5200, [](WindowWorld& w) { w.w().raiseMouseMove(100, 100); }},
                                             {5300, [](WindowWorld& w) { w.w().canvas("men1").raiseMouseEnter(); }},
                                             {5350, [](WindowWorld& w) { w.w().canvas("men2").raiseMouseDown(4, 4); }},
                                             {5900, [](WindowWorld& w) { w.w().webHost("menu").raiseMouseMove(5, 5); }},
                                             {6100, [](WindowWorld& w) { w.w().webHost("menu").raiseMouseExit(); }},
                                             {9000, [](WindowWorld& w) { w.w().canvas("fer1").raiseMouseEnter(); }},
                                             {9100, [](WindowWorld& w) { w.w().canvas("fer2").raiseMouseExit(); }},
                                             {9300, [](WindowWorld& w) { w.w().raiseMouseMove(101, 100); }}}}),
                                      17000, 27000},
                             // The close button's five seconds, with titles still arriving.
                             Scenario{"closing",
                                      join({toMenu(),
                                            item(3000, "harbour", kEntries),
                                            {{6000, [](WindowWorld& w) { w.w().canvas("fer1").raiseMouseEnter(); }},
                                             {6050, [](WindowWorld& w) { w.w().canvas("fer2").raiseMouseDown(2, 2); }},
                                             {7000, [](WindowWorld& w) { mainTitle(w, "bye"); }},
                                             {8000, [](WindowWorld& w) { w.w().raiseMouseMove(50, 50); }}}}),
                                      15000, 15000},
                             // The offline page's quit, seen by T1 during the intro.
                             Scenario{"offline quit",
                                      {{1600, [](WindowWorld& w) { mainTitle(w, "offline"); }},
                                       {7300, [](WindowWorld& w) { mainTitle(w, "erreur"); }}},
                                      9000,
                                      9000}),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace morvane::testing
