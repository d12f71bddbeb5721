// The socket layer on its own: look-ups, the connection states, and the
// non-blocking send and receive over real loopback and socket-pair sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "QKutils/OOPS_cpp/net_socket.h"
#include "test_http_support.h"

namespace {

// In network byte order, the form ResolveHost returns.
const uint32_t loopback = htonl(INADDR_LOOPBACK);

// Polls a connecting socket until it settles (at most a few seconds).
int settle(NetSocket& s) {
  // PollState moves a connecting socket on; the loop stops once it leaves sock_connecting or after
  // 5 s, and State() then gives where it ended.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.PollState() == sock_connecting && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return s.State();
}

// Only fds[1] is closed here; fds[0] goes to the NetSocket that ours() returns.
struct socket_pair {
  socket_pair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  ~socket_pair() {
    if (fds[1] >= 0) close(fds[1]);
  }
  std::unique_ptr<NetSocket> ours() { return NetSocket::Adopt(fds[0]); }
  // Setting -1 keeps the destructor from closing the descriptor a second time.
  void close_peer() {
    close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(NetSocketTest, ResolveHost) {
  EXPECT_EQ(ResolveHost("127.0.0.1"), loopback);
  EXPECT_EQ(ResolveHost("10.1.2.3"), htonl(0x0a010203));
  // Only checked where the system itself resolves localhost.
  if (system_resolves("localhost")) {
    EXPECT_EQ(ResolveHost("localhost"), loopback);
  }
  EXPECT_EQ(ResolveHost("no-such-host.invalid"), 0u);
  EXPECT_EQ(ResolveHost(""), 0u);
}

TEST(NetSocketTest, ConnectsToAListener) {
  // An empty script: the server records the request, sends nothing and keeps the connection open.
  script_server server("", script_server::hold_open);
  NetSocket s(0);
  EXPECT_EQ(s.State(), sock_idle);
  s.Connect(loopback, static_cast<uint16_t>(server.port()));
  EXPECT_EQ(settle(s), sock_connected);
  const char request[] = "GET / HTTP/1.1\r\n\r\n";
  // sizeof request - 1 leaves out the terminating NUL.
  EXPECT_EQ(s.Send(request, sizeof request - 1), static_cast<long>(sizeof request - 1));
  EXPECT_EQ(server.request(), request);
  char buf[16];
  // Receive gives 0 both when nothing is waiting and at end of stream; EndOfStream tells the two
  // apart.
  EXPECT_EQ(s.Receive(buf, sizeof buf), 0);  // nothing yet: would block
  EXPECT_FALSE(s.EndOfStream());
  s.Shutdown();
  EXPECT_EQ(s.State(), sock_closed);
}

TEST(NetSocketTest, RefusedConnectionEndsClosed) {
  NetSocket s(0);
  s.Connect(loopback, static_cast<uint16_t>(free_loopback_port()));
  int state = settle(s);
  // A refused connect can first be reported as writable; the first send then fails, and the socket
  // closes.
  if (state == sock_connected) {  // reported writable: the first send tells
    EXPECT_EQ(s.Send("x", 1), -1);
    state = s.State();
  }
  EXPECT_EQ(state, sock_closed);
  // A refusal ends closed with OSError 0, unlike a failed send.
  EXPECT_EQ(s.OSError(), 0);
}

TEST(NetSocketTest, PeerClosingAfterSendingKeepsTheStateConnected) {
  socket_pair pair;
  auto s = pair.ours();
  ASSERT_EQ(send(pair.fds[1], "abc", 3, 0), 3);
  pair.close_peer();
  char buf[16];
  EXPECT_EQ(s->Receive(buf, sizeof buf), 3);
  // Past the three bytes the peer's close shows only through EndOfStream; further reads keep
  // giving 0 and the state stays connected.
  EXPECT_EQ(s->Receive(buf, sizeof buf), 0);
  EXPECT_TRUE(s->EndOfStream());
  EXPECT_EQ(s->Receive(buf, sizeof buf), 0);
  EXPECT_EQ(s->PollState(), sock_connected);
}

TEST(NetSocketTest, SendWithAFullBufferReturnsZero) {
  socket_pair pair;
  auto s = pair.ours();
  std::string chunk(65536, 'z');
  long taken = 1;
  // Sends 64 KiB blocks until Send takes nothing, with a cap of 10000 tries.
  for (int i = 0; i < 10000 && taken > 0; ++i) taken = s->Send(chunk.data(), chunk.size());
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(s->State(), sock_connected);
}

TEST(NetSocketTest, SendingToAGonePeerIsAnErrorNotASignal) {
  socket_pair pair;
  auto s = pair.ours();
  pair.close_peer();
  testing::internal::CaptureStderr();
  // With the peer gone, Send returns -1 rather than the process taking SIGPIPE; the message
  // carries errno 32, EPIPE.
  EXPECT_EQ(s->Send("x", 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LINUX: NET: Some sort of error while sending! 32\n");
  EXPECT_EQ(s->State(), sock_error);
  EXPECT_EQ(s->OSError(), EPIPE);
}

TEST(NetSocketTest, BindFailureIsAnError) {
  // The listener holds the port, so binding the NetSocket to it fails with EADDRINUSE.
  script_server server("", script_server::hold_open);  // holds its port
  testing::internal::CaptureStderr();
  NetSocket s(static_cast<uint16_t>(server.port()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LINUX: NET: I could not even bind the socket! Uh-oh!\n");
  EXPECT_EQ(s.State(), sock_error);
  EXPECT_EQ(s.OSError(), EADDRINUSE);
  // Connect on a failed socket leaves it in sock_error.
  s.Connect(loopback, static_cast<uint16_t>(server.port()));  // stays failed
  EXPECT_EQ(s.PollState(), sock_error);
  s.Shutdown();
  EXPECT_EQ(s.State(), sock_closed);
}

}  // namespace
