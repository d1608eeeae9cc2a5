// The recursive delete of a leftover data folder that holds one wide folder
// (image_actu/wide with N files), through the application object's supdoss,
// against `rm -rf` of the same tree in the same run.
//
// wipe_ms is supdoss's time, rm_ms the time of the rm command (its start
// included), ratio is wipe_ms over rm_ms; target: within 3 at 20,000 files.
// Each iteration builds the tree afresh for each of the two, untimed; with
// WIPE_SYNC set in the environment the tree is written to disk first, as a
// leftover of an earlier run would be (both then wait on the disk).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/app.h"
#include "platform/files/folder_item.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A leftover data folder: the two sub-folders, a few pages, and n entries of
// one item in image_actu/wide.
void buildTree(const std::string& data, int n) {
  const std::string wide = data + "/image_actu/wide";
  std::filesystem::create_directories(wide);
  std::filesystem::create_directories(data + "/document_actu/wide");
  const std::string bytes(512, 'x');
  auto put = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot build the tree at " + path);
    ::close(fd);
  };
  for (const char* page : {"intro.htm", "eng.htm", "fr.htm", "wide.txt", "wide_ok"}) put(data + "/" + page);
  put(data + "/document_actu/wide/index.html");
  for (int i = 0; i < n; ++i) put(wide + "/entry" + std::to_string(i) + ".jpg");
  if (getenv("WIPE_SYNC")) ::sync();
}

double secondsOf(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void rmRf(const std::string& path) {
  const char* argv[] = {"rm", "-rf", path.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    throw std::runtime_error("cannot run rm");
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("rm -rf failed");
}

void BM_WipeWideFolder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  char templ[] = "/tmp/morvane-wipe-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string root = templ;
  const std::string data = root + "/data_morvane";
  morvane::App app;
  double wipe = 0, rm = 0;
  for (auto _ : state) {
    buildTree(data, n);
    const auto t0 = Clock::now();
    app.supdoss(platform::FolderItem::fromPath(data));
    const double w = secondsOf(t0);
    if (std::filesystem::exists(data)) state.SkipWithError("supdoss left the data folder");

    buildTree(data, n);
    const auto t1 = Clock::now();
    rmRf(data);
    const double r = secondsOf(t1);

    wipe += w;
    rm += r;
    state.SetIterationTime(w);
  }
  std::filesystem::remove_all(root);
  const double it = static_cast<double>(state.iterations());
  state.counters["wipe_ms"] = 1000 * wipe / it;
  state.counters["rm_ms"] = 1000 * rm / it;
  state.counters["ratio"] = wipe / rm;
}

}  // namespace

BENCHMARK(BM_WipeWideFolder)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
