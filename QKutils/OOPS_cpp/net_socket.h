// The socket layer of the download client: a thin, polled, non-blocking IPv4
// TCP connection (NetSocket) and the one blocking call, the host-name look-up
// (ResolveHost).  A NetSocket can also listen and hand out the connections it
// accepts, each a connected NetSocket of its own.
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
  // Creates a socket bound to the given local port (0: any) on the given local
  // address in network order (0: any), state idle.
  explicit NetSocket(uint16_t local_port, uint32_t local_address = 0);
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
  // Only the sending direction is shut down (the peer sees the end of the
  // stream); receiving goes on, and the state becomes closed when the peer's
  // end of stream arrives too.
  void ShutdownWrite();

  // Turns an idle socket into a listening one (back-log 128); false (state
  // error, OSError set) when the OS refuses.
  bool Listen();
  // The next connection waiting on a listening socket, non-blocking and in
  // state connected; null when none is waiting (or the socket does not listen).
  std::unique_ptr<NetSocket> Accept();
  // The local port the socket is bound to (the one the OS chose for port 0);
  // 0 when it has none.
  uint16_t LocalPort() const;

  int State() const { return state_; }
  int OSError() const { return os_error_; }
  bool EndOfStream() const { return end_of_stream_; }
  bool WriteSideShut() const { return write_side_shut_; }
  bool Listening() const { return listening_; }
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
  bool write_side_shut_ = false;
  bool listening_ = false;
};

// The IPv4 address of a host name or dotted address, in network order; 0 when
// it cannot be resolved.  Blocks while the host database is asked.
uint32_t ResolveHost(const std::string& name);
