// The manifest download is bounded: a server announcing more than
// manifest_zip_max_bytes fails the download at once, leaves no file and
// sends the run to another server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "../unit/temp_tree.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "installer/manifest.h"
#include "installer/servers.h"
#include "installer/state.h"

namespace {

// A listening socket on a free loopback port.
int listen_loopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  listen(fd, 1);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

TEST(NetManifest, DownloadOverItsBoundFailsAndMovesOn) {
  temp_tree t;
  temp_folder = t / "tmp/";
  std::filesystem::create_directory(temp_folder);
  int port = 0;
  const int listener = listen_loopback(port);
  server_count = 1;
  selected_server = 0;
  server_host[0] = "127.0.0.1:" + std::to_string(port);
  server_base_path[0] = "/v/";
  net_reset();
  frame_clock.now = 0.0;

  int result = fetch_net_manifest(t_alert);  // connects; the kernel completes it
  const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(manifest_zip_max_bytes + 1) +
      "\r\n\r\nPK";
  ASSERT_EQ(send(conn, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  for (int i = 0; i < 10000 && result == 0; ++i) {
    result = fetch_net_manifest(t_alert);
    if (result == 0) usleep(100);
  }
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(download_failed);
  EXPECT_EQ(net_download(0), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(temp_folder));  // no partial archive
  close(conn);
  close(listener);
  net_reset();
}
