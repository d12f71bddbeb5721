// Listening sockets over loopback: accepting a connection from the client
// side, traffic both ways, and shutting down one direction at a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "QKutils/OOPS_cpp/net_socket.h"

namespace {

const uint32_t loopback = htonl(INADDR_LOOPBACK);

// Calls step every millisecond until it gives true, for at most a few seconds.
template <typename Step>
bool poll_until(Step step) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!step()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Reads what arrives until `want` bytes or the end of the stream.
std::string receive(NetSocket& s, size_t want) {
  std::string got;
  poll_until([&] {
    char buf[64];
    const long n = s.Receive(buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    return n < 0 || got.size() >= want || s.EndOfStream();
  });
  return got;
}

// A listener on an ephemeral loopback port and one accepted client connection.
struct accepted_pair {
  accepted_pair() {
    listener = std::make_unique<NetSocket>(0, loopback);
    if (!listener->Listen()) return;
    client = std::make_unique<NetSocket>(0);
    client->Connect(loopback, listener->LocalPort());
    poll_until([&] { return (server = listener->Accept()) != nullptr; });
    poll_until([&] { return client->PollState() != sock_connecting; });
  }
  std::unique_ptr<NetSocket> listener, client, server;
};

TEST(NetListen, AcceptsAConnectionFromTheClientSide) {
  accepted_pair p;
  EXPECT_TRUE(p.listener->Listening());
  EXPECT_NE(p.listener->LocalPort(), 0);
  EXPECT_EQ(p.listener->Accept(), nullptr);  // nothing more waiting: no wait either
  ASSERT_NE(p.server, nullptr);
  EXPECT_EQ(p.server->State(), sock_connected);
  EXPECT_FALSE(p.server->Listening());
  EXPECT_EQ(p.client->State(), sock_connected);

  EXPECT_EQ(p.client->Send("hello", 5), 5);
  EXPECT_EQ(receive(*p.server, 5), "hello");
  EXPECT_EQ(p.server->Send("back", 4), 4);
  EXPECT_EQ(receive(*p.client, 4), "back");
  char buf[8];
  EXPECT_EQ(p.server->Receive(buf, sizeof buf), 0);  // nothing waiting: never blocks
}

TEST(NetListen, ShuttingTheWriteSideLeavesTheOtherDirectionOpen) {
  accepted_pair p;
  ASSERT_NE(p.server, nullptr);
  EXPECT_FALSE(p.client->WriteSideShut());
  p.client->ShutdownWrite();
  EXPECT_TRUE(p.client->WriteSideShut());
  EXPECT_EQ(p.client->State(), sock_connected);
  // The server sees the end of the client's stream and can still answer.
  EXPECT_EQ(receive(*p.server, 1), "");
  EXPECT_TRUE(p.server->EndOfStream());
  EXPECT_EQ(p.server->State(), sock_connected);
  EXPECT_EQ(p.server->Send("late", 4), 4);
  EXPECT_EQ(receive(*p.client, 4), "late");
  EXPECT_EQ(p.client->State(), sock_connected);
  // Once the server shuts its side as well, both connections are over.
  p.server->ShutdownWrite();
  EXPECT_EQ(p.server->State(), sock_closed);
  EXPECT_EQ(receive(*p.client, 1), "");
  EXPECT_TRUE(p.client->EndOfStream());
  EXPECT_EQ(p.client->State(), sock_closed);
}

TEST(NetListen, OnlyAnIdleSocketListens) {
  NetSocket plain(0, loopback);
  EXPECT_FALSE(plain.Listening());
  EXPECT_EQ(plain.Accept(), nullptr);
  NetSocket listener(0, loopback);
  ASSERT_TRUE(listener.Listen());
  plain.Connect(loopback, listener.LocalPort());
  EXPECT_FALSE(plain.Listen());  // connecting already
  EXPECT_FALSE(plain.Listening());
  // A connection that is not yet (or never) established cannot shut one side.
  NetSocket idle(0, loopback);
  idle.ShutdownWrite();
  EXPECT_FALSE(idle.WriteSideShut());
  EXPECT_EQ(idle.State(), sock_idle);
}

}  // namespace
