// A tiny CONNECT proxy for the tests: listens on a free loopback port
// (written to PORT_FILE), logs each request line to LOG_FILE and opens
// tunnels to loopback addresses only (anything else gets 403).  Runs until
// killed.  Usage: connect_proxy PORT_FILE LOG_FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Serve threads run detached and all write to this one log, so the mutex keeps each line whole.
std::mutex log_mutex;
FILE* log_file = nullptr;

void log_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fprintf(log_file, "%s\n", line.c_str());
  std::fflush(log_file);
}

// Loops over partial sends; MSG_NOSIGNAL turns a peer that closed into a false return instead of a
// SIGPIPE that would end the proxy.
bool send_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Connects to host:port when host is a loopback address; -1 otherwise.
int connect_loopback(const std::string& host, int port) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = a;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Copies in both directions until either side closes or errors, or no traffic arrives for 30
// seconds; a hang-up also triggers recv, whose 0 ends the relay.
void relay(int a, int b) {
  char buf[65536];
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (poll(p, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || !send_all(p[1 - i].fd, buf, static_cast<size_t>(n))) return;
    }
  }
}

void serve(int client) {
  std::string head;
  char c = 0;
  // Reading one byte at a time stops exactly at the blank line, so no tunnelled bytes sent right
  // after the header are swallowed; 8192 bytes bound an endless header.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 &&
         recv(client, &c, 1, 0) == 1) {
    head += c;
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  log_line(line);
  char host[256] = "";
  int port = 0;
  int server = -1;
  if (std::sscanf(line.c_str(), "CONNECT %255[^:]:%d HTTP/1.1", host, &port) == 2) {
    server = connect_loopback(host, port);
  }
  if (server < 0) {
    const char* no = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    send_all(client, no, std::string(no).size());
  } else {
    const char* yes = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (send_all(client, yes, std::string(yes).size())) relay(client, server);
    close(server);
  }
  close(client);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: connect_proxy PORT_FILE LOG_FILE\n");
    return 2;
  }
  log_file = std::fopen(argv[2], "a");
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (!log_file || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 64) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("connect_proxy");
    return 1;
  }
  const std::string port = std::to_string(ntohs(addr.sin_port)) + "\n";
  // Writing to a temporary file and renaming it means a test polling PORT_FILE never reads a
  // partial port number.
  const std::string temp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 1;
  std::fputs(port.c_str(), f);
  std::fclose(f);
  std::rename(temp.c_str(), argv[1]);
  for (;;) {
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    // Each connection gets its own detached thread, and serve closes the client socket itself.
    if (client >= 0) std::thread(serve, client).detach();
  }
}
