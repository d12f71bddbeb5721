// The download client against a real HTTP server: nginx, started by the test
// on a free loopback port, serving a folder (directly and as a proxy).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "test_http_support.h"
#include "test_util.h"

namespace {

class HttpNginx : public net_test {
 protected:
  void SetUp() override {
    net_test::SetUp();
    std::filesystem::create_directories(site_.path + "Volarix 9/Aircraft");
    // Each entry is a URL path and its contents; a space, '%', '#' and '?' in the names test
    // percent-encoding, and 3 << 20 is 3145728 bytes.
    files_ = {
        {"/Volarix 9/Aircraft/plane one.zip", random_bytes(3 << 20, 1)},
        {"/Volarix 9/small.txt", "small\n"},
        {"/Volarix 9/100% #1?.zip", random_bytes(70000, 2)},
        {"/Volarix 9/empty.zip", ""},
    };
    // substr(1) drops the leading '/' because site_.path already ends with one.
    for (const auto& [path, data] : files_) write_text(site_.path + path.substr(1), data);
  }

  log_capture log_;
  temp_dir site_;
  temp_dir out_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// Starts nginx on site_.path, with any extra server blocks; __VA_OPT__ drops the comma when there
// are none. Where nginx is missing or fails to start, the test is skipped instead of failing.
#define START_NGINX(server, ...)                              \
  nginx_server server(site_.path __VA_OPT__(, ) __VA_ARGS__); \
  if (!server.running()) GTEST_SKIP() << server.why_not();

TEST_F(HttpNginx, DownloadsEveryFileInParallelSlots) {
  START_NGINX(nginx);
  std::vector<int> result(files_.size(), 0);
  // Every file has its own slot, i + 2, and a slot is not checked again once its result is
  // nonzero. The loop ends when no slot is still at 0, or after 200000 rounds about 100 µs apart.
  for (int round = 0; round < 200000; ++round) {
    bool working = false;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (result[i] != 0) continue;
      result[i] = net_check(static_cast<int>(i) + 2, nginx.host(), files_[i].first,
                            out_.path + std::to_string(i));
      working = working || result[i] == 0;
    }
    if (!working) break;
    usleep(100);
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    SCOPED_TRACE(files_[i].first);
    EXPECT_EQ(result[i], 1);
    EXPECT_TRUE(read_text(out_.path + std::to_string(i)) == files_[i].second);
  }
  EXPECT_EQ(log_.text(), "");
  // "100% #1?.zip" must reach the server as %25, %20, %23 and %3F for '%', space, '#' and '?'.
  EXPECT_NE(nginx.access_log().find("\"GET /Volarix%209/100%25%20%231%3F.zip HTTP/1.1\" 200"),
            std::string::npos);
  // The last quoted field of nginx's default log line is the client's User-Agent.
  EXPECT_NE(nginx.access_log().find("\"Installer-LIN/a-25\""), std::string::npos);
}

TEST_F(HttpNginx, MissingFileIsA404) {
  START_NGINX(nginx);
  EXPECT_EQ(download(2, nginx.host(), "/Volarix 9/missing.zip", out_.path + "m.zip"), 2);
  std::string log = log_.text();
  EXPECT_EQ(log.substr(0, log.find('\n')), "HTTP Error for " + out_.path + "m.zip");
  EXPECT_NE(log.find("   response   =Not Found (#404)\n\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out_.path + "m.zip"));
}

TEST_F(HttpNginx, ThroughAProxy) {
  // A second server on @PORT2@ proxies to the main one on @PORT@; nginx_server::start fills in
  // both numbers.
  START_NGINX(nginx,
              "  server { listen 127.0.0.1:@PORT2@;\n"
              "    location / { proxy_pass http://127.0.0.1:@PORT@; } }\n");
  net_set_proxy("127.0.0.1", std::to_string(nginx.port2()), nginx.port2());
  // "files.invalid" is never looked up by the client: the request goes to the proxy with the full
  // URL.
  EXPECT_EQ(download(2, "files.invalid", "/Volarix 9/small.txt", out_.path + "s.txt"), 1);
  EXPECT_EQ(read_text(out_.path + "s.txt"), "small\n");
  std::string log = nginx.access_log();
  EXPECT_NE(log.find("\"GET http://files.invalid/Volarix%209/small.txt HTTP/1.1\" 200"),
            std::string::npos)
      << log;
  // Both servers write to one access log; the proxied request reaches the main server as HTTP/1.0,
  // nginx's default for proxy_pass.
  EXPECT_NE(log.find("\"GET /Volarix%209/small.txt HTTP/1.0\" 200"), std::string::npos) << log;
}

}  // namespace
