/*
 * Supplies the shared helpers for the HTTP tests. The net_test fixture resets the client and pins
 * its clock. script_server is a one-connection loopback server on its own thread: it records the
 * request, then replies with scripted pieces. nginx_server writes a config, forks nginx and waits
 * until its port answers. The download loops poll net_check until it reports a result.
 * script_server's thread and the test thread share request_, got_request_, released_, answered_
 * and stop_; the destructor sets stop_ before joining the thread.
 */
#include "test_http_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"

namespace {

using clock_type = std::chrono::steady_clock;

int loopback_socket(int port, sockaddr_in& addr) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return fd;
}

// Reads back the port the kernel bound, converted to host byte order.
int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// True only if poll reports an event within ms milliseconds; a time-out or a poll error gives
// false.
bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// A blocking connect: true when something listens on the port.
bool accepts_connections(int port) {
  sockaddr_in addr{};
  int fd = loopback_socket(port, addr);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

void net_test::SetUp() {
  net_reset();
  net_set_proxy("", "", 0);
  // Time moves only when a test sets frame_clock.now, so client time-outs never fire on their own.
  net_set_clock([] { return frame_clock.now; });  // the tests move the clock by hand
  frame_clock.now = start_clock_;
}

// Restores the client's defaults so that settings from one test never reach the next.
void net_test::TearDown() {
  net_reset();
  net_set_proxy("", "", 0);
  net_set_clock(nullptr);
  frame_clock.now = 0.0;
}

// The same seed always gives the same bytes; each byte is the low 8 bits of one 32-bit draw.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The port is free only when it is closed; another process may take it before it is used, which is
// why nginx_server retries.
int free_loopback_port() {
  sockaddr_in addr{};
  int fd = loopback_socket(0, addr);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int port = bound_port(fd);
  close(fd);
  return port;
}

// With gated set, released_ starts false, and serve waits after reading the request until
// released_ is set. The backlog is 4, but serve accepts only one connection.
script_server::script_server(std::vector<std::string> parts, after_answer after, int pause_ms,
                             bool gated)
    : parts_(std::move(parts)), after_(after), pause_ms_(pause_ms), released_(!gated) {
  sockaddr_in addr{};
  listen_fd_ = loopback_socket(0, addr);
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listen_fd_, 4);
  port_ = bound_port(listen_fd_);
  thread_ = std::thread([this] { serve(); });
}

// stop_ makes serve leave each of its 50 ms waits; the thread is joined before the listening
// socket is closed.
script_server::~script_server() {
  stop_ = true;
  thread_.join();
  close(listen_fd_);
}

void script_server::serve() {
  // One 20 s deadline covers both waiting for a connection and reading the request.
  auto give_up = clock_type::now() + std::chrono::seconds(20);
  while (!stop_ && clock_type::now() < give_up && !wait_readable(listen_fd_, 50)) {
  }
  if (stop_ || clock_type::now() >= give_up) return;
  int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return;
  std::string got;
  // Reads until the blank line that ends the headers; a request body is not read. A closed
  // connection or a receive error stops the reading early.
  while (!stop_ && got.find("\r\n\r\n") == std::string::npos && clock_type::now() < give_up) {
    if (!wait_readable(conn, 50)) continue;
    char buf[4096];
    ssize_t n = recv(conn, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  // The request is recorded even if it is incomplete, so request() never waits for the full
  // deadline.
  request_ = got;
  got_request_ = true;
  while (!released_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Parts go out in order, with pause_ms_ between them but not before the first. With four parts
  // and a 10 ms pause, there are three pauses of about 30 ms in all. A failed send ends only the
  // current part; MSG_NOSIGNAL turns a gone client into an error instead of SIGPIPE.
  for (size_t i = 0; i < parts_.size() && !stop_; ++i) {
    if (i > 0 && pause_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
    for (size_t sent = 0; sent < parts_[i].size();) {
      ssize_t n = send(conn, parts_[i].data() + sent, parts_[i].size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  // download_until_idle polls this to know that every part has been sent.
  answered_ = true;
  // hold_open keeps reading and discarding until the client closes or stop_ is set; otherwise the
  // connection closes at once, which ends a body that has no length.
  while (after_ == hold_open && !stop_) {
    if (!wait_readable(conn, 50)) continue;
    char buf[4096];
    if (recv(conn, buf, sizeof buf, 0) <= 0) break;  // the client went away
  }
  close(conn);
}

// Waits at most 10 s and gives an empty string if no request arrived.
std::string script_server::request() {
  auto give_up = clock_type::now() + std::chrono::seconds(10);
  while (!got_request_ && clock_type::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got_request_ ? request_ : std::string();
}

// Returns the first of three fixed paths that is executable, or an empty string.
std::string nginx_binary() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// start is tried at most three times; why_not_ keeps the last reason given.
nginx_server::nginx_server(const std::string& root, const std::string& extra_servers) {
  if (nginx_binary().empty()) {
    why_not_ = "nginx is not installed (scripts/setup installs it)";
    return;
  }
  // A free port can be taken by someone else before nginx binds it: retry.
  for (int attempt = 0; attempt < 3 && !start(root, extra_servers); ++attempt) {
  }
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again.
static std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool nginx_server::start(const std::string& root, const std::string& extra_servers) {
  // Three distinct free ports: port2_ and port3_ are drawn again until no two ports are equal.
  port_ = free_loopback_port();
  do {
    port2_ = free_loopback_port();
    port3_ = free_loopback_port();
  } while (port2_ == port_ || port3_ == port_ || port3_ == port2_);
  const std::string p = dir.path;
  // daemon off and master_process off keep nginx in the forked child itself, so SIGTERM and
  // waitpid reach the server. The pid file, logs and temp paths all live in the test folder.
  std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
  conf += "pid " + p + "nginx.pid;\nerror_log " + p + "error.log;\n";
  conf += "events { worker_connections 64; }\nhttp {\n  access_log " + p + "access.log;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    conf += std::string("  ") + kind + "_temp_path " + p + kind + ";\n";
  }
  conf += "  default_type application/octet-stream;\n";
  // The main server serves root on port_; the extra server blocks go inside the http block, just
  // before its closing brace.
  conf += "  server { listen 127.0.0.1:" + std::to_string(port_) + "; root " + root + "; }\n";
  std::string extra = replace_all(extra_servers, "@PORT@", std::to_string(port_));
  extra = replace_all(extra, "@PORT2@", std::to_string(port2_));
  conf += replace_all(extra, "@PORT3@", std::to_string(port3_)) + "}\n";
  write_text(p + "nginx.conf", conf);

  const std::string bin = nginx_binary(), conf_path = p + "nginx.conf", err = p + "error.log";
  const std::string out = p + "nginx.out";
  pid_t pid = fork();
  // In the child, stdout and stderr go to nginx.out, which is read on failure; if execl fails,
  // _exit(127) ends the child, and the parent sees it exit early.
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(bin.c_str(), "nginx", "-p", p.c_str(), "-c", conf_path.c_str(), "-e", err.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  auto give_up = clock_type::now() + std::chrono::seconds(10);
  while (clock_type::now() < give_up) {
    int status = 0;
    // An nginx that exits before its port answers is a failed start, reported with its output and
    // error log.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      why_not_ = "nginx did not start: " + read_text(out) + read_text(err);
      return false;
    }
    if (accepts_connections(port_)) {
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // No answer within 10 s: the child is killed and reaped so that it does not linger.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  why_not_ = "nginx did not answer on its port";
  return false;
}

// Only a started nginx has a pid to stop; it is asked to end and then reaped.
nginx_server::~nginx_server() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string nginx_server::access_log() {
  return read_text(dir.path + "access.log");
}

// Calls net_check every 200 µs until it is nonzero or the seconds pass; it returns 0 if the
// download is still running at the deadline.
int download(int slot, const std::string& server, const std::string& directory,
             const std::string& destination, double seconds) {
  auto give_up = clock_type::now() + std::chrono::duration<double>(seconds);
  int result = 0;
  while ((result = net_check(slot, server, directory, destination)) == 0 &&
         clock_type::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return result;
}

// Polls while the server is still sending, then makes at most 50 more checks 1 ms apart; it
// returns the first nonzero result, or 0.
int download_until_idle(int slot, const std::string& server, const std::string& directory,
                        const std::string& destination, script_server& server_side) {
  auto give_up = clock_type::now() + std::chrono::seconds(10);
  int result = 0;
  while (!server_side.answered() && clock_type::now() < give_up) {
    if ((result = net_check(slot, server, directory, destination)) != 0) return result;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int i = 0; i < 50; ++i) {
    if ((result = net_check(slot, server, directory, destination)) != 0) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}
