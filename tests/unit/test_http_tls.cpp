// The download client over HTTPS against nginx on loopback, with a test CA
// made by openssl for this run (trusted through SSL_CERT_FILE): a verified
// server, a certificate for another name and one from an unknown CA (both
// refused, with the reason), redirections between HTTP and HTTPS, nginx's
// own chunked and close-delimited bodies, Range, and a CONNECT proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "test_http_support.h"
#include "test_util.h"

namespace {

// The certificates of the run, made once: the client's trust store is read
// once per process.
const std::string& cert_dir() {
  static temp_dir dir;
  static const bool made = [] {
    const std::string cmd = std::string("bash -c '. ") + VOLARIX_TEST_SOURCE_DIR +
                            "/scripts/lib/nginx.bash && make_test_certs " + dir.path +
                            "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("SSL_CERT_FILE", (dir.path + "ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", (dir.path + "none").c_str(), 1);
    return true;
  }();
  static const std::string none;
  return made ? dir.path : none;
}

// An HTTPS server block on @PORTn@ with the named certificate.
std::string tls_server(const std::string& port, const std::string& cert, const std::string& root,
                       const std::string& locations = "") {
  const std::string d = cert_dir();
  return "  server { listen 127.0.0.1:" + port + " ssl; ssl_certificate " + d + cert +
         ".pem; ssl_certificate_key " + d + cert + ".key; root " + root + ";" + locations + " }\n";
}

class HttpTls : public net_test {
 protected:
  void SetUp() override {
    net_test::SetUp();
    if (cert_dir().empty()) GTEST_SKIP() << "openssl could not make the test certificates";
    std::filesystem::create_directories(site_.path + "v");
    write_text(site_.path + "v/big.zip", big_);
    write_text(site_.path + "v/small.txt", "small\n");
  }
  std::string dest(const std::string& name = "f.zip") { return out_.path + name; }
  int fetch(int slot, const std::string& server, const std::string& path, bool resume = false) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int r = 0;
    while ((r = net_check(slot, server, path, dest(), 0, resume)) == 0 &&
           std::chrono::steady_clock::now() < give_up) {
      net_wait(10);
    }
    return r;
  }

  log_capture log_;
  temp_dir site_;
  temp_dir out_;
  const std::string big_ = random_bytes(3 << 20, 7);
};

#define START_NGINX(server, extra)        \
  nginx_server server(site_.path, extra); \
  if (!server.running()) GTEST_SKIP() << server.why_not();

TEST_F(HttpTls, VerifiedServerAndRefusedCertificates) {
  const std::string root = site_.path;
  START_NGINX(nginx, tls_server("@PORT2@", "good", root) + tls_server("@PORT3@", "other", root));
  const std::string good = "https://127.0.0.1:" + std::to_string(nginx.port2());
  EXPECT_EQ(fetch(2, good, "/v/big.zip"), 1);
  EXPECT_TRUE(read_text(dest()) == big_);
  EXPECT_EQ(log_.text(), "");
  // localhost is in the certificate too (where the system resolves it).
  if (system_resolves("localhost")) {
    EXPECT_EQ(fetch(2, "https://localhost:" + std::to_string(nginx.port2()), "/v/small.txt"), 1);
  }

  const std::string other = "https://127.0.0.1:" + std::to_string(nginx.port3());
  EXPECT_EQ(fetch(3, other, "/v/small.txt"), 2);
  EXPECT_EQ(net_failure_text(3), other +
                                     "/v/small.txt: the server's certificate was refused: "
                                     "IP address mismatch");
  EXPECT_NE(log_.text().find("   server     =" + other + "\n"), std::string::npos);
  EXPECT_NE(log_.text().find("   problem    =the server's certificate was refused: IP address "
                             "mismatch\n"),
            std::string::npos)
      << log_.text();
  // Plain HTTP to a TLS port is no answer either.
  EXPECT_EQ(fetch(4, "127.0.0.1:" + std::to_string(nginx.port2()), "/v/small.txt"), 2);
}

TEST_F(HttpTls, CertificateFromAnUnknownAuthority) {
  START_NGINX(nginx, tls_server("@PORT2@", "stranger", site_.path));
  const std::string server = "https://127.0.0.1:" + std::to_string(nginx.port2());
  EXPECT_EQ(fetch(2, server, "/v/small.txt"), 2);
  EXPECT_EQ(net_failure_text(2), server +
                                     "/v/small.txt: the server's certificate was refused: "
                                     "unable to get local issuer certificate");
  EXPECT_FALSE(std::filesystem::exists(dest()));
}

// From HTTP to HTTPS and on within HTTPS (relative too), but never back.
TEST_F(HttpTls, RedirectionsBetweenHttpAndHttps) {
  const std::string to_tls = " location /up/ { return 302 https://127.0.0.1:@PORT2@/v/small.txt; }";
  const std::string tls_locations =
      " location = /rel { return 301 v/small.txt; }"
      " location /down/ { return 307 http://127.0.0.1:@PORT@/v/small.txt; }";
  START_NGINX(nginx, "  server { listen 127.0.0.1:@PORT3@;" + to_tls + " }\n" +
                         tls_server("@PORT2@", "good", site_.path, tls_locations));
  EXPECT_EQ(fetch(2, "127.0.0.1:" + std::to_string(nginx.port3()), "/up/anything"), 1);
  EXPECT_EQ(read_text(dest()), "small\n");
  const std::string tls = "https://127.0.0.1:" + std::to_string(nginx.port2());
  EXPECT_EQ(fetch(2, tls, "/rel"), 1);
  EXPECT_EQ(read_text(dest()), "small\n");
  std::filesystem::remove(dest());
  EXPECT_EQ(fetch(2, tls, "/down/x"), 2);
  EXPECT_NE(net_failure_text(2).find("a redirection that is refused: http://"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dest()));
}

// nginx's own chunked (its body filter drops the length) and
// close-delimited bodies, over TLS.
TEST_F(HttpTls, ChunkedAndCloseDelimitedFromNginx) {
  const std::string filtered = " location /chunked/ { alias " + site_.path +
                               "v/; sub_filter_types *; sub_filter "
                               "never-there x; }"
                               " location /closed/ { alias " +
                               site_.path +
                               "v/; sub_filter_types *; sub_filter "
                               "never-there x; chunked_transfer_encoding off; }";
  START_NGINX(nginx, tls_server("@PORT2@", "good", site_.path, filtered));
  const std::string tls = "https://127.0.0.1:" + std::to_string(nginx.port2());
  for (const char* path : {"/chunked/big.zip", "/closed/big.zip"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fetch(2, tls, path), 1);
    EXPECT_TRUE(read_text(dest()) == big_);
    std::filesystem::remove(dest());
  }
  EXPECT_EQ(log_.text(), "");
}

// A partial file with the server's validator continues with a 206; a
// validator the server no longer has restarts it with a 200.
TEST_F(HttpTls, ResumesWithRange) {
  START_NGINX(nginx, tls_server("@PORT2@", "good", site_.path));
  const std::string tls = "https://127.0.0.1:" + std::to_string(nginx.port2());
  // The validator nginx gives: its ETag, from a first, whole download.
  ASSERT_EQ(fetch(2, tls, "/v/big.zip", true), 1);
  const std::string log = nginx.access_log();
  std::filesystem::remove(dest());
  for (const char* validator : {"current", "\"stale\""}) {
    SCOPED_TRACE(validator);
    write_text(dest() + ".part", big_.substr(0, 1000000));
    std::string tag = validator;
    if (tag == "current") {
      struct stat st {};
      stat((site_.path + "v/big.zip").c_str(), &st);
      char etag[64];
      std::snprintf(etag, sizeof etag, "\"%lx-%lx\"", static_cast<unsigned long>(st.st_mtime),
                    static_cast<unsigned long>(st.st_size));
      tag = etag;
    }
    write_text(dest() + ".tag", tag);
    EXPECT_EQ(fetch(2, tls, "/v/big.zip", true), 1);
    EXPECT_TRUE(read_text(dest()) == big_);
    std::filesystem::remove(dest());
  }
  const std::string after = nginx.access_log().substr(log.size());
  EXPECT_NE(after.find("\"GET /v/big.zip HTTP/1.1\" 206 2145728 "), std::string::npos) << after;
  EXPECT_NE(after.find("\"GET /v/big.zip HTTP/1.1\" 200 3145728 "), std::string::npos) << after;
}

// Through a proxy the client asks for a tunnel (CONNECT) and speaks TLS to
// the server itself; a refused tunnel fails with the proxy's answer.
TEST_F(HttpTls, ThroughAConnectProxy) {
  const std::string tool =
      std::filesystem::path(VOLARIX_INSTALLER).parent_path().string() + "/connect_proxy";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "connect_proxy is not built";
  START_NGINX(nginx, tls_server("@PORT2@", "good", site_.path));
  const std::string port_file = out_.path + "proxy.port", proxy_log = out_.path + "proxy.log";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(tool.c_str(), "connect_proxy", port_file.c_str(), proxy_log.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(port_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int proxy_port = std::atoi(read_text(port_file).c_str());
  net_set_proxy("127.0.0.1", "", proxy_port);
  const std::string tls = "https://127.0.0.1:" + std::to_string(nginx.port2());
  EXPECT_EQ(fetch(2, tls, "/v/big.zip"), 1);
  EXPECT_TRUE(read_text(dest()) == big_);
  EXPECT_NE(
      read_text(proxy_log).find("CONNECT 127.0.0.1:" + std::to_string(nginx.port2()) + " HTTP/1.1"),
      std::string::npos);
  EXPECT_NE(nginx.access_log().find("\"GET /v/big.zip HTTP/1.1\" 200"), std::string::npos);
  // The proxy opens tunnels to loopback addresses only.
  EXPECT_EQ(fetch(3, "https://files.invalid", "/v/small.txt"), 2);
  EXPECT_EQ(net_failure_text(3),
            "https://files.invalid/v/small.txt: the proxy refused the tunnel: HTTP/1.1 403 "
            "Forbidden");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
