// entry_server: the static HTTP server of bench/entry_cost.sh.
//
//   entry_server ROOT HOST:PORT LOG
//
// Serves the files under ROOT like the sample site server (a folder is
// answered with its index.html, a folder asked without its final "/" is
// redirected to it, "{{HOST}}" in item lists becomes HOST:PORT), over
// persistent HTTP/1.1 connections on one thread, each answer's headers and
// body in one write with Nagle's algorithm off, so that the server adds next
// to nothing to what is measured. Every request is logged to LOG as
// "MONOTONIC_NS PATH" as it arrives. Prints "entry_server: serving" once it
// listens; SIGTERM or SIGINT ends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t g_stop = 0;

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Pages, style sheets and lists by their names; the web engine tells
// pictures by their bytes.
const char* mimeType(const fs::path& p) {
  const std::string ext = p.extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string answer(int status, const char* reason, const std::string& body, const std::string& type,
                   const std::string& extra = {}) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason << "\r\nContent-Type: " << type << "\r\nContent-Length: " << body.size()
      << "\r\nCache-Control: no-cache\r\n"
      << extra << "\r\n"
      << body;
  return out.str();
}

struct Server {
  fs::path root;
  std::string host;
  std::FILE* log = nullptr;

  std::string respond(const std::string& path) const {
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) {
      return answer(403, "Forbidden", "", "text/plain");
    }
    fs::path file = root / path.substr(1);
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
      if (path.back() != '/') return answer(301, "Moved Permanently", "", "text/plain", "Location: " + path + "/\r\n");
      file /= "index.html";
    }
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(file, ec) || !in) return answer(404, "Not Found", "", "text/plain");
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.extension() == ".txt" && path.find("/preload_morvane/") != std::string::npos) {
      body = replaceAll(body, "{{HOST}}", host);
    }
    return answer(200, "OK", body, mimeType(file));
  }

  // Answers every whole request in buf; false when the connection must end.
  bool serve(int fd, std::string& buf) const {
    for (std::size_t end = buf.find("\r\n\r\n"); end != std::string::npos; end = buf.find("\r\n\r\n")) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::string head = buf.substr(0, end);
      buf.erase(0, end + 4);
      std::istringstream line(head.substr(0, head.find("\r\n")));
      std::string method, target;
      line >> method >> target;
      const std::string path = target.substr(0, target.find('?'));
      std::fprintf(log, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, path.c_str());
      std::fflush(log);
      const std::string reply = method == "GET" ? respond(path) : answer(501, "Not Implemented", "", "text/plain");
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
      }
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: entry_server ROOT HOST:PORT LOG\n");
    return 2;
  }
  Server server;
  std::error_code ec;
  server.root = fs::canonical(argv[1], ec);
  server.host = argv[2];
  const std::size_t colon = server.host.rfind(':');
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (ec || colon == std::string::npos ||
      inet_pton(AF_INET, server.host.substr(0, colon).c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "entry_server: bad folder or address\n");
    return 2;
  }
  addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(server.host.substr(colon + 1))));
  server.log = std::fopen(argv[3], "a");
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (server.log == nullptr || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0) {
    std::perror("entry_server");
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = [](int) { g_stop = 1; };
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  std::printf("entry_server: serving\n");
  std::fflush(stdout);

  std::vector<pollfd> fds{{listener, POLLIN, 0}};
  std::map<int, std::string> pending;  // unanswered bytes by connection
  while (!g_stop) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: a signal, looked at above
    std::vector<pollfd> next{fds[0]};
    if (fds[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        next.push_back({fd, POLLIN, 0});
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      bool keep = true;
      if (fds[i].revents != 0) {
        char chunk[8192];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        keep = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) keep = server.serve(fd, pending[fd].append(chunk, static_cast<std::size_t>(n)));
      }
      if (keep) {
        next.push_back({fd, POLLIN, 0});
      } else {
        pending.erase(fd);
        close(fd);
      }
    }
    fds = std::move(next);
  }
  for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  close(listener);
  std::fclose(server.log);
  return 0;
}
