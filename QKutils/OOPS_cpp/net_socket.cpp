#include "QKutils/OOPS_cpp/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

static void make_non_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

NetSocket::NetSocket(uint16_t local_port, uint32_t local_address) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    fail(errno, "LINUX: NET: I could not even create the socket! Uh-oh!\n");
    return;
  }
  int on = 1;
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    std::printf("-----------------------Could not set TCP_NODELAY on port %d-------------\n",
                local_port);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = local_address;  // 0 is INADDR_ANY in either byte order
  local.sin_port = htons(local_port);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    fail(errno, "LINUX: NET: I could not even bind the socket! Uh-oh!\n");
    return;
  }
  make_non_blocking(fd_);
}

std::unique_ptr<NetSocket> NetSocket::Adopt(int fd) {
  std::unique_ptr<NetSocket> s(new NetSocket(adopt_tag{}));
  s->fd_ = fd;
  s->state_ = sock_connected;
  make_non_blocking(fd);
  return s;
}

NetSocket::~NetSocket() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
}

// Writes the complaint to standard error and moves to the error state with
// the OS error number.
void NetSocket::fail(int err, const std::string& complaint) {
  std::fputs(complaint.c_str(), stderr);
  state_ = sock_error;
  os_error_ = err;
}

// The complaint line: text, the number and a line end.
static std::string with_number(const char* text, int number) {
  return text + std::to_string(number) + "\n";
}

// The errors that mean the connection is over rather than that something
// went wrong on this machine.
static bool connection_over(int err) {
  switch (err) {
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTUNREACH:
      return true;
    default:
      return false;
  }
}

void NetSocket::Connect(uint32_t address, uint16_t port) {
  if (state_ == sock_error) return;  // the socket was never made
  state_ = sock_connecting;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
    state_ = sock_connected;
  } else if (connection_over(errno)) {
    state_ = sock_closed;  // refused at once, as on the loopback interface
  } else if (errno != EWOULDBLOCK && errno != EINPROGRESS) {
    int err = errno;
    fail(err, with_number("LINUX: NET: Some sort of connect error! ", err));
  }
}

int NetSocket::PollState() {
  if (state_ != sock_connecting) return state_;
  // poll rather than select: select cannot watch a descriptor above 1023.
  pollfd p{fd_, POLLOUT | POLLPRI, 0};
  int rc = poll(&p, 1, 0);
  if (rc > 0) {
    state_ = (p.revents == POLLOUT) ? sock_connected : sock_closed;
  } else if (rc < 0 && errno != EINTR) {
    int err = errno;
    fail(err, "LINUX: NET: Some sort of socket error while connecting! " + std::to_string(rc) +
                  " (errno=" + std::to_string(err) + " sock=" + std::to_string(fd_) + ")\n");
  }
  return state_;
}

int NetSocket::transfer_error(int err, const char* complaint) {
  if (err == EAGAIN || err == EWOULDBLOCK) return 0;
  if (connection_over(err)) {
    state_ = sock_closed;
  } else {
    fail(err, with_number(complaint, err));
  }
  return -1;
}

long NetSocket::Send(const void* bytes, size_t length) {
  // MSG_NOSIGNAL: a peer that has gone must give an error, never SIGPIPE,
  // even in a process that did not ignore the signal.
  ssize_t n = send(fd_, bytes, length, MSG_NOSIGNAL);
  if (n >= 0) return n;
  return transfer_error(errno, "LINUX: NET: Some sort of error while sending! ");
}

long NetSocket::Receive(void* buffer, size_t size) {
  ssize_t n = recv(fd_, buffer, size, 0);
  if (n > 0) return n;
  if (n == 0) {
    // The peer closed.  This side may still send, unless it has shut its
    // sending direction already: then the connection is over both ways.
    end_of_stream_ = true;
    if (write_side_shut_ && state_ == sock_connected) state_ = sock_closed;
    return 0;
  }
  return transfer_error(errno, "LINUX: NET: Some sort of error while recving! ");
}

void NetSocket::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  state_ = sock_closed;
}

void NetSocket::ShutdownWrite() {
  if (fd_ < 0 || state_ != sock_connected) return;
  if (shutdown(fd_, SHUT_WR) != 0) {
    transfer_error(errno, "LINUX: NET: Some sort of error while shutting down! ");
    return;
  }
  write_side_shut_ = true;
  if (end_of_stream_) state_ = sock_closed;  // the peer had closed already
}

bool NetSocket::Listen() {
  if (state_ != sock_idle) return false;
  if (listen(fd_, 128) != 0) {
    const int err = errno;
    fail(err, with_number("LINUX: NET: Some sort of listen error! ", err));
    return false;
  }
  listening_ = true;
  return true;
}

std::unique_ptr<NetSocket> NetSocket::Accept() {
  if (!listening_ || state_ == sock_error) return nullptr;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) return Adopt(fd);
  const int err = errno;
  // Nothing waiting, a connection that went away before it was taken, or a
  // shortage of descriptors or memory that may pass: the listener stays.
  if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == EPROTO || err == EMFILE ||
      err == ENFILE || err == ENOBUFS || err == ENOMEM || connection_over(err)) {
    return nullptr;
  }
  fail(err, with_number("LINUX: NET: Some sort of accept error! ", err));
  return nullptr;
}

uint16_t NetSocket::LocalPort() const {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}

uint32_t ResolveHost(const std::string& name) {
  in_addr direct{};
  if (inet_pton(AF_INET, name.c_str(), &direct) == 1) return direct.s_addr;
  if (name.empty()) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  uint32_t address = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  freeaddrinfo(found);
  return address;
}
