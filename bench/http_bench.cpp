// One 1 GiB body from a local server to a file: HTTPSocket over libsoup
// against `curl -o` fetching the same body in the same run, and the peak
// memory of the process while the socket downloads.
//
// The server (tests/support/stream_server.h) writes one static buffer over and over,
// so that the client is what is measured.
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/event_loop.h"
#include "platform/files/folder_item.h"
#include "platform/net/http_socket.h"
#include "platform/net/soup_engine.h"
#include "tests/support/main_loop.h"
#include "tests/support/stream_server.h"

namespace {

// 1 GiB. Both runCurl and runSocket treat any written file of another size as a failed download.
constexpr long long kBodySize = 1LL << 30;

// The body: 256 KiB of letters over and over.
std::string letters() {
  // A 256 KiB chunk cycling through a to z; the server repeats it 4096 times to reach kBodySize.
  std::string chunk(256 * 1024, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
  return chunk;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Returns the number after a field such as "VmRSS:" in /proc/self/status, in kB; atoll skips the
// spaces before the number. Returns -1 when the field is absent.
long long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n + 1);
  return -1;
}

long long fileSize(const std::string& path) {
  struct stat st {};
  // -1 when stat fails, so a missing file never matches kBodySize.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

double runCurl(const std::string& url, const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  // The child replaces itself with curl. If execlp fails, it exits with 127, which the status
  // check below reports as a failure.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("curl", "curl", "-s", "-o", path.c_str(), url.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The time includes the fork and curl's process start.
  double s = seconds(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fileSize(path) != kBodySize) {
    std::fprintf(stderr, "curl failed (status %d, size %lld)\n", status, fileSize(path));
    std::exit(1);
  }
  return s;
}

struct SocketRun {
  double seconds;
  long long peakKb;      // peak resident size while downloading
  long long baselineKb;  // resident size when it started
  long long pieces;
};

SocketRun runSocket(const std::string& url, const std::string& path) {
  platform::HTTPSocket socket("bench");
  bool finished = false;
  bool whole = false;
  long long pieces = 0;
  // Counts callbacks, so pieces is how many chunks the body arrived in.
  socket.ReceiveProgress = [&](platform::HTTPSocket&, std::int64_t, std::int64_t, const std::string&) { ++pieces; };
  socket.DownloadComplete = [&](platform::HTTPSocket& s, const std::string&, int, const platform::InternetHeaders&,
                                const platform::FolderItemPtr&) {
    finished = true;
    whole = s.BodyWhole();
  };
  // Resets the peak resident size, so the peak below is this download's.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  SocketRun r{};
  // Taken after the peak reset, so peakKb minus baselineKb is the growth during this download.
  r.baselineKb = statusKb("VmRSS:");
  auto t0 = std::chrono::steady_clock::now();
  socket.Get(url, platform::FolderItem::fromPath(path));
  // Returns false if finished does not become true within 10 minutes.
  const bool ended = test_support::runUntil([&] { return finished; }, 10 * 60 * 1000);
  r.seconds = seconds(t0);
  r.peakKb = statusKb("VmHWM:");
  r.pieces = pieces;
  if (!ended || !whole || fileSize(path) != kBodySize) {
    std::fprintf(stderr, "socket download failed (ended %d, whole %d, size %lld)\n", ended, whole, fileSize(path));
    std::exit(1);
  }
  return r;
}

}  // namespace

int main() {
  // Installs the loop and the HTTP engine globally before any socket is created.
  platform::GLibEventLoop loop;
  platform::setLoop(&loop);
  platform::SoupHttpEngine engine;
  platform::setHttpEngine(&engine);
  test_support::StreamServer server(letters(), kBodySize);
  const std::string url = server.origin() + "/big";

  char dir[] = "/tmp/morvane-http-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string curlFile = std::string(dir) + "/curl.bin";
  const std::string socketFile = std::string(dir) + "/socket.bin";

  double bestCurl = 1e9;
  double bestSocket = 1e9;
  long long worstPeak = 0;
  long long worstDelta = 0;
  // Three rounds alternate curl and the socket. Each file is unlinked right after its run, so the
  // disk holds at most one body at a time.
  for (int round = 1; round <= 3; ++round) {
    double c = runCurl(url, curlFile);
    ::unlink(curlFile.c_str());
    SocketRun s = runSocket(url, socketFile);
    ::unlink(socketFile.c_str());
    // MiB/s is 1024 over the seconds, because the body is 1024 MiB.
    std::printf(
        "round %d: curl %.2f s (%.0f MiB/s), socket %.2f s (%.0f MiB/s) in %lld pieces, "
        "peak RSS %lld KiB (start %lld KiB)\n",
        round, c, 1024 / c, s.seconds, 1024 / s.seconds, s.pieces, s.peakKb, s.baselineKb);
    // Keeps the best time of each client and the worst memory figures of the socket.
    bestCurl = std::min(bestCurl, c);
    bestSocket = std::min(bestSocket, s.seconds);
    worstPeak = std::max(worstPeak, s.peakKb);
    worstDelta = std::max(worstDelta, s.peakKb - s.baselineKb);
  }
  ::rmdir(dir);

  // Both clients move the same bytes, so this time ratio is their throughput ratio; curl at 1.0 s
  // and the socket at 1.25 s give exactly 0.80.
  const double ratio = bestCurl / bestSocket;
  std::printf("throughput vs curl: %.2f (target >= 0.80)\n", ratio);
  std::printf("peak resident size while downloading: %.1f MiB, growth %.1f MiB (target < 64 MiB)\n", worstPeak / 1024.0,
              worstDelta / 1024.0);
  // Clears the globals before the engine and the loop go out of scope at return.
  platform::setHttpEngine(nullptr);
  platform::setLoop(nullptr);
  // Exits 0 only when both targets hold, and 2 otherwise. Only the absolute peak decides this; the
  // printed growth does not.
  return ratio >= 0.8 && worstPeak < 64 * 1024 ? 0 : 2;
}
