#pragma once
// A loopback UDP collector for the remote log tests: binds 127.0.0.1 on a
// free port and hands back whole datagrams, plus the kernel's count of
// datagrams it dropped for want of buffer space.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvtest {

class UdpReceiver {
 public:
  // Binds `port`, or a free one when it is zero.
  explicit UdpReceiver(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    int buf = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpReceiver() { ::close(fd_); }
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  int Port() const { return port_; }

  // The next datagram, waiting at most `timeoutMs`.
  std::optional<std::string> Receive(int timeoutMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char control[CMSG_SPACE(sizeof(std::uint32_t))];
    iovec iov{buf_.data(), buf_.size()};
    sockaddr_in from{};
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_, &m, 0);
    if (n < 0) return std::nullopt;
    senderPort_ = ntohs(from.sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t d;
        std::memcpy(&d, CMSG_DATA(c), sizeof d);
        drops_ = d;
      }
    }
    return std::string(buf_.data(), static_cast<std::size_t>(n));
  }

  // Everything that arrives without a gap longer than `timeoutMs` (loopback
  // delivery may trail the sender's send() a little under load).
  std::vector<std::string> Drain(int timeoutMs = 150) {
    std::vector<std::string> out;
    while (auto d = Receive(timeoutMs)) out.push_back(std::move(*d));
    return out;
  }

  // Sends `data` to this receiver from a socket of its own.
  void SendToSelf(const std::string& data) const {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
  }

  // Datagrams the kernel dropped on this socket before the last datagram
  // received was queued.
  std::uint32_t KernelDrops() const { return drops_; }
  // The source port of the last datagram received.
  int SenderPort() const { return senderPort_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::uint32_t drops_ = 0;
  int senderPort_ = 0;
  std::vector<char> buf_ = std::vector<char>(65536);
};

}  // namespace nvtest
