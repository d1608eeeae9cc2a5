// The whole download of one item through the news window's pipeline, over
// libsoup, from a content server on 127.0.0.1, against the curl command
// fetching the same entries one after another (one process, one connection)
// in the same run.
//
// The pipeline waits 10 ms before each entry and 10 ms before completing, by
// design; rest_ms is its time without those waits, and ratio is rest_ms over
// curl_ms. work_ms is its time without a chain of as many empty 10 ms steps
// measured on the same loop (the timer service's lateness included), and
// ratio_work is work_ms over curl_ms. socket_chain_ms is the same entries
// fetched back to back through one bare HTTPSocket. rss_growth_kb is how much the peak resident size grew over the
// benchmark's iterations (flat memory keeps it near 0 after the first).
//
// BM_HugeListRefused serves a list of 200 MiB from a server thread that
// streams it: the list is refused at its bound, and the figures are the time
// until the pipeline is idle again, the growth of the peak resident size and
// how much the server could send before the reader dropped the connection.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/accessors.h"
#include "app/app.h"
#include "platform/core/application.h"
#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/text.h"
#include "platform/core/timer.h"
#include "platform/testing/fake_desktop.h"
#include "platform/testing/scripted_web.h"
#include "tests/support/content_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/stream_server.h"
#include "window/gen.h"

namespace {

using morvane::testing::ContentServer;
using morvane::testing::RedirectingEngine;
using Clock = std::chrono::steady_clock;

const std::string kPath = "/vostrim1/actu/data_morvane/";

long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs the loop until done() holds; a run that never gets there is an error,
// not a figure.
void runUntilOrThrow(const std::function<bool()>& done) {
  if (!test_support::runUntil(done, 10 * 60 * 1000)) throw std::runtime_error("no end after 10 minutes");
}

// One window, one application object and one content server for a run.
class Bench {
 public:
  // origin, when given, receives the content server's addresses in place of
  // the bodies' server.
  Bench(int n, std::size_t size, const std::string& origin = "") : n_(n) {
    char templ[] = "/tmp/morvane-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
    tmpdir_ = templ;
    setenv("TMPDIR", tmpdir_.c_str(), 1);

    // Every entry has the same bytes, held once by the server.
    auto body = std::make_shared<std::string>(size, '\0');
    for (std::size_t i = 0; i < size; ++i) (*body)[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    ContentServer::Bodies bodies;
    std::string list;
    for (int i = 0; i < n; ++i) {
      const std::string name = "e" + std::to_string(i) + ".bin";
      bodies[kPath + "bench/" + name] = body;
      entries_.push_back(morvane::contentBase() + "bench/" + name);
      list += entries_.back() + "\n";
    }
    bodies[kPath + "preload_morvane/bench.txt"] = std::make_shared<const std::string>(list);
    server_ = std::make_unique<ContentServer>(std::move(bodies));
    engine_ = std::make_unique<RedirectingEngine>(origin.empty() ? server_->origin() : origin);

    platform::setLoop(&loop_);
    platform::setDesktop(&desktop_);
    platform::setResourceFork(&resources_);
    platform::setWebEngine(&web_);
    platform::setHttpEngine(engine_.get());
    morvane::resources::reset();
    app_ = std::make_unique<morvane::App>();
    morvane::implicit::gen();
    app_->Open();
    win().label("lang").setText("eng");
    win().label("url").setText(platform::Replace(morvane::contentBase(), "http", "web") + "bench/load.html");

    // The curl configuration: every entry into its own file, in list order.
    curlDir_ = tmpdir_ + "/curl";
    std::filesystem::create_directories(curlDir_);
    std::ofstream cfg(tmpdir_ + "/curl.cfg");
    for (int i = 0; i < n; ++i) {
      const std::string url =
          server_->origin() + entries_[static_cast<std::size_t>(i)].substr(morvane::testing::contentOrigin().size());
      cfg << "url = \"" << url << "\"\noutput = \"" << curlDir_ << "/e" << i << ".bin\"\n";
    }
  }
  ~Bench() {
    morvane::implicit::resetGen();
    app_.reset();
    morvane::resources::reset();
    test_support::runUntil([] { return platform::SoupHttpEngine::pendingRequests() == 0; }, 10 * 60 * 1000);
    platform::setHttpEngine(nullptr);
    platform::setWebEngine(nullptr);
    platform::setResourceFork(nullptr);
    platform::setDesktop(nullptr);
    platform::setLoop(nullptr);
    engine_.reset();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmpdir_, ec);
    unsetenv("TMPDIR");
  }

  morvane::gen& win() { return morvane::implicit::gen(); }

  // Removes what an earlier download stored.
  void clear() {
    const std::string d = morvane::dataFolder()->path();
    std::error_code ec;
    for (const char* rel : {"bench.txt", "bench_ok", "document_actu/bench", "image_actu/bench"})
      std::filesystem::remove_all(d + "/" + rel, ec);
    std::filesystem::remove_all(curlDir_, ec);
    std::filesystem::create_directories(curlDir_);
  }

  // The pipeline from the start of the item to its completion marker.
  double pipelineSeconds() {
    const auto marker =
        morvane::completionMarker(morvane::itemNames(morvane::listAddressFromTitle(win().label("url").Text())));
    const auto t0 = Clock::now();
    win().Tcharge_Action(win().timer("Tcharge"));
    runUntilOrThrow([&] { return marker->Exists(); });
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (win().tmp != n_) throw std::runtime_error("pipeline did not fetch every entry");
    return s;
  }

  // The same chain of 10 ms single-shot steps with nothing in them: what the
  // waits by design cost on this loop, lateness of the timer service included.
  double timerChainSeconds() {
    platform::Timer t("chain");
    t.setPeriod(10);
    int left = n_ + 1;
    t.Action = [&](platform::Timer& s) {
      if (--left > 0) s.setMode(1);
    };
    const auto t0 = Clock::now();
    t.setMode(1);
    runUntilOrThrow([&] { return left == 0; });
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  // The same entries through one bare HTTPSocket, each request started from
  // the completion of the one before: the transport's own cost.
  double socketChainSeconds() {
    platform::HTTPSocket sock("chain");
    const auto folder = morvane::dataFolder()->Child("image_actu");
    std::size_t next = 0;
    auto fetch = [&] {
      sock.Get(entries_[next], folder->Child("chain.bin"));
      ++next;
    };
    sock.DownloadComplete = [&](platform::HTTPSocket&, const std::string&, int, const platform::InternetHeaders&,
                                const platform::FolderItemPtr&) {
      if (next < entries_.size()) fetch();
    };
    const auto t0 = Clock::now();
    fetch();
    runUntilOrThrow([&] { return next == entries_.size() && !sock.busy(); });
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  // From the start of the item until the pipeline is idle again.
  double idleSeconds() {
    const auto t0 = Clock::now();
    win().Tcharge_Action(win().timer("Tcharge"));
    runUntilOrThrow([&] {
      return !win().socket("mySocket").busy() && !win().socket("index").busy() && !win().socket("charge").busy() &&
             !win().timer("Turl").armed() && !win().timer("Tok").armed();
    });
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  double curlSeconds() {
    const std::string cmd = "curl -s -S --fail -K '" + tmpdir_ + "/curl.cfg'";
    const auto t0 = Clock::now();
    gint status = 0;
    platform::glib::GErrorHolder error;
    const gchar* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                      &status, error.out())) {
      throw std::runtime_error(error.message());
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!g_spawn_check_wait_status(status, error.out())) throw std::runtime_error("curl failed: " + error.message());
    return s;
  }

 private:
  int n_;
  std::string tmpdir_;
  std::string curlDir_;
  std::vector<std::string> entries_;
  platform::GLibEventLoop loop_;
  platform::testing::FakeDesktop desktop_;
  platform::testing::FakeResources resources_;
  platform::testing::ScriptedWebEngine web_;
  std::unique_ptr<ContentServer> server_;
  std::unique_ptr<RedirectingEngine> engine_;
  std::unique_ptr<morvane::App> app_;
};

void BM_ItemDownload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  Bench b(n, size);
  // One untimed download first, so that connections and caches are warm for both.
  b.clear();
  b.pipelineSeconds();
  b.clear();
  b.curlSeconds();
  const long rssStart = peakRssKb();

  double pipeline = 0, curl = 0, chain = 0, sockets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.clear();
    state.ResumeTiming();
    const double p = b.pipelineSeconds();
    state.PauseTiming();
    const double c = b.curlSeconds();
    chain += b.timerChainSeconds();
    sockets += b.socketChainSeconds();
    state.ResumeTiming();
    pipeline += p;
    curl += c;
    state.SetIterationTime(p);
  }
  const double it = static_cast<double>(state.iterations());
  const double design = 0.010 * (n + 1);
  const double rest = pipeline / it - design;
  const double work = (pipeline - chain) / it;
  state.counters["pipeline_ms"] = 1000 * pipeline / it;
  state.counters["design_wait_ms"] = 1000 * design;
  state.counters["timer_chain_ms"] = 1000 * chain / it;
  state.counters["rest_ms"] = 1000 * rest;
  state.counters["work_ms"] = 1000 * work;
  state.counters["curl_ms"] = 1000 * curl / it;
  state.counters["socket_chain_ms"] = 1000 * sockets / it;
  // rest over curl: everything but the nominal 10 ms waits.
  state.counters["ratio"] = rest / (curl / it);
  // work over curl: everything but the waits as the timer service delivers them.
  state.counters["ratio_work"] = work / (curl / it);
  state.counters["rss_growth_kb"] = static_cast<double>(peakRssKb() - rssStart);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n * static_cast<std::int64_t>(size));
}

constexpr long long kHugeList = 200LL << 20;

// List lines, 64 KiB of them, repeated by the server up to kHugeList.
std::string listLines() {
  const std::string line = morvane::contentBase() + "huge/entry.jpg\n";
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += line;
  return chunk;
}

void BM_HugeListRefused(benchmark::State& state) {
  test_support::StreamServer server(listLines(), kHugeList);
  Bench b(1, 16, server.origin());
  const long rssStart = peakRssKb();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.clear();
    state.ResumeTiming();
    const double s = b.idleSeconds();
    seconds += s;
    state.SetIterationTime(s);
    if (b.win().list("L1").ListCount() != 0 || std::filesystem::exists(morvane::dataFolder()->path() + "/bench.txt"))
      throw std::runtime_error("the huge list was not refused");
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["idle_after_ms"] = 1000 * seconds / it;
  state.counters["rss_growth_kb"] = static_cast<double>(peakRssKb() - rssStart);
  state.counters["sent_per_try_kb"] = static_cast<double>(server.sent()) / 1024 / it;
}

BENCHMARK(BM_HugeListRefused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_ItemDownload)
    ->Args({200, 10 * 1024})
    ->Args({10, 10 * 1024 * 1024})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
