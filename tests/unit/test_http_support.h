// Local servers for the download client's tests, all on 127.0.0.1: a scripted
// server that answers one connection with given bytes (for the answers no
// real server gives), and nginx started on a free port with its whole
// configuration, logs and pid file in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

// A port on 127.0.0.1 that nothing listens on (just released by the kernel).
int free_loopback_port();

// n bytes of a fixed pseudo-random sequence (the same for the same seed).
std::string random_bytes(size_t n, unsigned seed);

// Accepts one connection, reads the request up to its empty line, then sends
// the parts of the answer one after another (pausing between them) and then
// closes the connection, or holds it open until the server is destroyed.
class script_server {
 public:
  enum after_answer { close_connection, hold_open };
  // A gated server holds its answer until release() is called.
  script_server(std::vector<std::string> parts, after_answer after, int pause_ms = 0,
                bool gated = false);
  explicit script_server(std::string answer, after_answer after = close_connection)
      : script_server(std::vector<std::string>{std::move(answer)}, after) {}
  ~script_server();
  script_server(const script_server&) = delete;
  script_server& operator=(const script_server&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The request bytes received (waits for the exchange to have happened).
  std::string request();
  void release() { released_ = true; }
  // True once every part has been sent.
  bool answered() const { return answered_; }

 private:
  void serve();

  std::vector<std::string> parts_;
  after_answer after_;
  int pause_ms_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::string request_;
  std::atomic<bool> got_request_{false};
  std::atomic<bool> answered_{false};
  std::atomic<bool> released_{true};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// nginx serving `root` on a free loopback port; extra_servers is appended to
// the http block, with @PORT@ replaced by the main server's port and @PORT2@
// and @PORT3@ by more free ports for extra servers.
class nginx_server {
 public:
  explicit nginx_server(const std::string& root, const std::string& extra_servers = "");
  ~nginx_server();
  nginx_server(const nginx_server&) = delete;
  nginx_server& operator=(const nginx_server&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  int port() const { return port_; }
  int port2() const { return port2_; }
  int port3() const { return port3_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string access_log();
  temp_dir dir;  // configuration, logs, pid and temporary files

 private:
  bool start(const std::string& root, const std::string& extra_servers);

  pid_t pid_ = -1;
  int port_ = 0;
  int port2_ = 0;
  int port3_ = 0;
  std::string why_not_;
};

// A test that leaves the download slots empty and no proxy set, before and
// after, with the program clock at `start_clock`.
class net_test : public ::testing::Test {
 protected:
  explicit net_test(double start_clock = 0.0) : start_clock_(start_clock) {}
  void SetUp() override;
  void TearDown() override;

 private:
  double start_clock_;
};

// Where nginx is installed, or empty.
std::string nginx_binary();

// Calls net_check until it stops working (at most `seconds` of wall time,
// without moving the program clock); returns its last result.
int download(int slot, const std::string& server, const std::string& directory,
             const std::string& destination, double seconds = 10.0);
// Pumps the download until the server has answered and the client has taken
// everything in: net_check keeps returning 0.  Returns that last result.
int download_until_idle(int slot, const std::string& server, const std::string& directory,
                        const std::string& destination, script_server& server_side);

// Whether this system itself resolves name (a minimal system may have no
// /etc/hosts, so not even "localhost"): rows that resolve a name by design
// hold only where the system can.
inline bool system_resolves(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const bool ok = getaddrinfo(name, nullptr, &hints, &found) == 0;
  if (found) freeaddrinfo(found);
  return ok;
}
