// A server for benchmarks on 127.0.0.1 (port chosen by the system), on a
// thread of its own with plain sockets: it answers every request with one
// body of a given size, written from one small buffer over and over, so that
// the client is what is measured. It counts the body bytes it could send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace test_support {

class StreamServer {
 public:
  // The body is chunk repeated (and cut) to size bytes.
  StreamServer(std::string chunk, long long size) : chunk_(std::move(chunk)), size_(size) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("stream server: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StreamServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  long long sent() const { return sent_; }

 private:
  void serve() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size_) +
          "\r\nConnection: close\r\n\r\n";
      bool ok = ::send(c, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
      for (long long left = size_; ok && left > 0;) {
        const auto want = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(chunk_.size())));
        const ssize_t n = ::send(c, chunk_.data(), want, MSG_NOSIGNAL);
        if (n <= 0) break;
        left -= n;
        sent_ += n;
      }
      ::close(c);
    }
  }

  const std::string chunk_;
  const long long size_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<long long> sent_{0};
  std::thread thread_;
};

}  // namespace test_support
