// The socket layer of the download client: a thin, polled, non-blocking IPv4
// TCP connection (NetSocket) and the one blocking call, the host-name look-up
// (ResolveHost).
//
// Nothing here waits or throws.  Failures move the socket's state to closed
// (the connection is over: reset, refused, unreachable, timed out, or shut
// down by this side) or error (any other OS failure; OSError() holds its
// number), and write a "LINUX: NET:" line to standard error.  Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum net_socket_state {
  sock_idle = 1,
  sock_connecting = 2,
  sock_connected = 3,
  sock_closed = 4,
  sock_error = 5,
};

class NetSocket {
 public:
  // Creates a socket bound to the given local port (0: any), state idle.
  explicit NetSocket(uint16_t local_port);
  // Wraps an already connected descriptor (an accepted connection, or one end
  // of a socket pair in tests), made non-blocking, in state connected.
  static std::unique_ptr<NetSocket> Adopt(int fd);
  // Shuts down both directions and closes the descriptor.
  virtual ~NetSocket();
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Starts a connection to an address in network order.
  void Connect(uint32_t address, uint16_t port);
  // Advances a connection under way and returns the state.
  int PollState();
  // Bytes the OS took (0 when it would block), or -1 once closed or in error.
  long Send(const void* bytes, size_t length);
  // Bytes received (0 when none are waiting or the peer has closed), or -1
  // once closed or in error.
  long Receive(void* buffer, size_t size);
  // Both directions shut down; the state becomes closed whatever it was.
  void Shutdown();

  int State() const { return state_; }
  int OSError() const { return os_error_; }
  bool EndOfStream() const { return end_of_stream_; }
  // The OS descriptor, to wait on (poll); -1 when there is none.
  int Descriptor() const { return fd_; }

 private:
  struct adopt_tag {};
  explicit NetSocket(adopt_tag) {}
  void fail(int err, const std::string& complaint);
  // complaint is the start of the standard-error line; the number follows.
  int transfer_error(int err, const char* complaint);

  int fd_ = -1;
  int state_ = sock_idle;
  int os_error_ = 0;
  bool end_of_stream_ = false;
};

// The IPv4 address of a host name or dotted address, in network order; 0 when
// it cannot be resolved.  Blocks while the host database is asked.
uint32_t ResolveHost(const std::string& name);
