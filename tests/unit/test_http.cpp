// The download client against a scripted server on 127.0.0.1: the request on
// the wire, the response parsing, the verdicts, the failure report and the
// time-outs (driven by the program clock).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "test_http_support.h"
#include "test_util.h"

namespace {

const std::string agent_line = "User-agent: Installer-LIN/a-25\r\n";

class Http : public net_test {
 protected:
  Http() : net_test(100.0) {}
  std::string dest(const std::string& name = "file.zip") { return files_.path + name; }
  // Everything in the destination folder: a failed download leaves nothing.
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(files_.path)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  static std::string report(const std::string& destination, const std::string& server,
                            const std::string& file, int done, int complete, int err, int stat,
                            int os_err, const std::string& response) {
    return "HTTP Error for " + destination + "\n   server     =" + server +
           "\n   file       =" + file + "\n   IsDone     =" + std::to_string(done) +
           "\n   IsComplete =" + std::to_string(complete) +
           "\n   IsErr      =" + std::to_string(err) + "\n   GetStat    =" + std::to_string(stat) +
           "\n   GetOSErr   =" + std::to_string(os_err) + "\n   response   =" + response + "\n\n";
  }

  log_capture log_;
  temp_dir files_;
};

TEST_F(Http, RequestBytesWithAndWithoutProxy) {
  struct row {
    std::string proxy_host;
    int proxy_port;  // -1: the scripted server's own port
    std::string server;
    std::string path;
    std::string request_line;  // @ stands for the server as written
    std::string host_header;
  };
  const std::vector<row> rows = {
      {"", 0, "", "/Volarix 9/a b.zip", "GET /Volarix%209/a%20b.zip HTTP/1.1", ""},
      {"", 0, "", "/plain/file.zip", "GET /plain/file.zip HTTP/1.1", ""},
      // With a proxy the target is absolute and the connection goes to the
      // proxy: the server's own name is never resolved.
      {"127.0.0.1", -1, "files.invalid:8080", "/v/x y.zip",
       "GET http://files.invalid:8080/v/x%20y.zip HTTP/1.1", "files.invalid:8080"},
      {"localhost", -1, "mirror.invalid", "/z.zip", "GET http://mirror.invalid/z.zip HTTP/1.1",
       "mirror.invalid"},
      // A proxy port of 0 means no proxy.
      {"proxy.invalid", 0, "", "/q.zip", "GET /q.zip HTTP/1.1", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.request_line);
    if (r.proxy_host == std::string("localhost") && !system_resolves("localhost")) continue;
    script_server server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    net_set_proxy(r.proxy_host, "", r.proxy_port == -1 ? server.port() : r.proxy_port);
    std::string name = r.server.empty() ? server.host() : r.server;
    EXPECT_EQ(download(2, name, r.path, dest()), 1);
    std::string host = r.host_header.empty() ? server.host() : r.host_header;
    EXPECT_EQ(server.request(), r.request_line + "\r\nConnection: close\r\nHost: " + host + "\r\n" +
                                    agent_line + "\r\n");
    EXPECT_EQ(read_text(dest()), "ok");
  }
}

TEST_F(Http, PathEscaping) {
  EXPECT_EQ(net_escape_path("/a b c/d  e.zip"), "/a%20b%20c/d%20%20e.zip");
  EXPECT_EQ(net_escape_path("/x\r\nHost: evil\t.zip"), "/x%0D%0AHost:%20evil%09.zip");
  EXPECT_EQ(net_escape_path("/100%/a?b#c\x7f"), "/100%25/a%3Fb%23c%7F");
  EXPECT_EQ(net_escape_path("/Ünïcode-_.~+&=;,!'()*"), "/Ünïcode-_.~+&=;,!'()*");
}

TEST_F(Http, ServerWithPort) {
  std::string host;
  int port = 0;
  EXPECT_TRUE(net_split_server("files.example", host, port));
  EXPECT_EQ(host + ":" + std::to_string(port), "files.example:80");
  EXPECT_TRUE(net_split_server("10.0.0.1:8080", host, port));
  EXPECT_EQ(host + ":" + std::to_string(port), "10.0.0.1:8080");
  for (const char* bad : {"h:", "h:0", "h:65536", "h:8o", "h:-1", "h:123456"}) {
    EXPECT_FALSE(net_split_server(bad, host, port)) << bad;
  }
  // A bad port fails like an unknown host, at the first call.
  EXPECT_EQ(net_check(2, "127.0.0.1:99999", "/f.zip", dest()), 2);
  EXPECT_NE(log_.text().find("GetOSErr   =20011"), std::string::npos);
}

TEST_F(Http, SuccessWritesTheFileAndEmptiesTheSlot) {
  script_server server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: test\r\n\r\nhello");
  // The first call creates the download; on loopback it may already finish it.
  EXPECT_EQ(download(3, server.host(), "/f.zip", dest()), 1);
  EXPECT_EQ(read_text(dest()), "hello");
  EXPECT_EQ(net_download(3), nullptr);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"file.zip"});  // no temporary left
  EXPECT_EQ(log_.text(), "");
}

TEST_F(Http, ResponsesThatSucceed) {
  const std::string big(300000, 'x');
  struct row {
    std::vector<std::string> parts;
    std::string body;
  };
  const std::vector<row> rows = {
      // The header block arriving in pieces, a split CR LF included.
      {{"HTTP/1.1 200 O", "K\r\nContent-Len", "gth: 3\r", "\n\r", "\nabc"}, "abc"},
      // An interim answer before the real one.
      {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"}, "hi"},
      // The first of two length headers counts; blanks and a sign are allowed.
      {{"HTTP/1.1 200 OK\r\nContent-Length:  +4\r\nContent-Length: 9\r\n\r\nabcd"}, "abcd"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, ""},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n", big.substr(0, 100000),
        big.substr(100000)},
       big},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.parts[0]);
    script_server server(r.parts, script_server::close_connection, 20);
    EXPECT_EQ(download(2, server.host(), "/f.zip", dest()), 1);
    EXPECT_EQ(read_text(dest()), r.body);
  }
}

TEST_F(Http, AtMostOneReceiveLimitPerCall) {
  const std::string body(1 << 20, 'b');
  script_server server("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + body);
  int64_t before = 0;
  int result = 0;
  for (int i = 0; i < 100000 && result == 0; ++i) {
    result = net_check(4, server.host(), "/big.zip", dest());
    if (const DownloadObject* d = net_download(4)) {
      EXPECT_LE(d->BytesWritten() - before, static_cast<int64_t>(net_receive_limit));
      before = d->BytesWritten();
    }
    if (result == 0) usleep(50);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read_text(dest()), body);
}

TEST_F(Http, FailuresAreReportedAndLeaveNoFile) {
  struct row {
    std::string answer;
    std::string response;  // the report's last line
    int complete;
  };
  const std::vector<row> rows = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", "Not Found (#404)", 1},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
       "Internal Server Error (#500)", 1},
      // A redirection without a Location cannot be followed.
      {"HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\n\r\n", "Moved Permanently (#301)",
       1},
      // A body longer than announced.
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcde", "OK (#200)", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.answer);
    log_capture log;
    write_text(dest(), "previous content");
    script_server server(r.answer, script_server::hold_open);
    EXPECT_EQ(download(5, server.host(), "/dir/f.zip", dest()), 2);
    EXPECT_EQ(log.text(),
              report(dest(), server.host(), "/dir/f.zip", 1, r.complete, 0, 3, 0, r.response));
    EXPECT_EQ(read_text(dest()), "previous content");  // never replaced by a failure
    EXPECT_EQ(folder_names(), std::vector<std::string>{"file.zip"});
    EXPECT_EQ(net_download(5), nullptr);
  }
}

TEST_F(Http, UnknownHostFailsAtTheFirstCall) {
  EXPECT_EQ(net_check(2, "no-such-host.invalid", "/v/f.zip", dest()), 2);
  EXPECT_EQ(log_.text(),
            "Translated server no-such-host.invalid to IP addy: 0.0.0.0 and port = 80\n" +
                report(dest(), "no-such-host.invalid", "/v/f.zip", 0, 0, 1, 0, 20011, " (#0)"));
  EXPECT_EQ(net_download(2), nullptr);
}

TEST_F(Http, RefusedConnectionIsReported) {
  int port = free_loopback_port();
  std::string server = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(download(2, server, "/f.zip", dest()), 2);
  EXPECT_EQ(log_.text(), report(dest(), server, "/f.zip", 1, 0, 0, 3, 0, " (#-1)"));
  EXPECT_TRUE(folder_names().empty());
}

TEST_F(Http, MissingDestinationFolderIsAnOsError) {
  script_server server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", script_server::hold_open);
  std::string target = files_.path + "missing/f.zip";
  EXPECT_EQ(download(2, server.host(), "/f.zip", target), 2);
  EXPECT_NE(log_.text().find("   IsErr      =1\n   GetStat    =3\n   GetOSErr   =2\n"),
            std::string::npos);
}

// Downloads that never complete end silently by time-out: 30 seconds of the
// program clock after the last activity (the creation, or the last body data).
TEST_F(Http, TimeOuts) {
  struct row {
    const char* what;
    std::vector<std::string> answer;
    bool activity_at_headers;  // the header block completes (last activity moves)
  };
  const std::vector<row> rows = {
      {"stalled server", {}, false},
      {"12-byte status line", {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"}, false},
      // Ended by the close, which never comes.
      {"no length header", {"HTTP/1.1 200 OK\r\n\r\nsome body"}, true},
      {"chunked, no last chunk",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log_capture log;
    frame_clock.now = 100.0;
    script_server server(r.answer, script_server::hold_open, 0, true);
    frame_clock.now = 100.0;
    EXPECT_EQ(net_check(2, server.host(), "/f.zip", dest()), 0);
    frame_clock.now = 110.0;
    server.release();
    EXPECT_EQ(download_until_idle(2, server.host(), "/f.zip", dest(), server), 0);
    double last = r.activity_at_headers ? 110.0 : 100.0;
    EXPECT_EQ(net_download(2)->LastActivity(), last);
    frame_clock.now = last + 30.0;
    EXPECT_EQ(net_check(2, server.host(), "/f.zip", dest()), 0);
    frame_clock.now = last + 30.01;
    EXPECT_EQ(net_check(2, server.host(), "/f.zip", dest()), 2);
    EXPECT_EQ(net_download(2), nullptr);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(folder_names().empty());
  }
}

// A byte limit fails a download the moment its announced length or its body
// passes it (reported with EFBIG), and nothing of it is left on disk.
TEST_F(Http, ByteLimit) {
  struct row {
    const char* what;
    std::string answer;
    int want;
  };
  const std::string over(2000, 'o');
  const std::vector<row> rows = {
      // Refused on the announcement alone, before the body arrives.
      {"announced far over", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000000\r\n\r\nab", 2},
      {"announced one over", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\nab", 2},
      {"no length, body passes", "HTTP/1.1 200 OK\r\n\r\n" + over, 2},
      {"exactly the limit",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + over.substr(0, 1000), 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log_capture log;
    write_text(dest(), "previous content");
    // The server holds the connection open and the program clock never moves,
    // so only the limit can end a download that fails here.
    script_server server(r.answer, script_server::hold_open);
    int result = 0;
    for (int i = 0; i < 20000 && result == 0; ++i) {
      result = net_check(3, server.host(), "/f.zip", dest(), 1000);
      if (result == 0) usleep(100);
    }
    EXPECT_EQ(result, r.want);
    EXPECT_EQ(net_download(3), nullptr);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"file.zip"});  // no partial file
    if (r.want == 1) {
      EXPECT_EQ(read_text(dest()), over.substr(0, 1000));
      continue;
    }
    EXPECT_EQ(read_text(dest()), "previous content");
    EXPECT_NE(log.text().find("   IsErr      =1\n   GetStat    =3\n   GetOSErr   =27\n"),
              std::string::npos)
        << log.text();
  }
}

// A server that trickles its body keeps the download alive only while it
// brings 1 KB per 30 seconds of the program clock: the time-out restarts
// after each further net_progress_bytes, not after each byte.
TEST_F(Http, TricklingServerTimesOut) {
  struct row {
    const char* what;
    size_t bytes_per_step;
    double seconds_per_step;
    int want;
    double at;  // the clock when net_check gives its verdict
  };
  const std::vector<row> rows = {
      {"one byte every 3 s", 1, 3.0, 2, 133.0},
      {"100 bytes every 5 s", 100, 5.0, 2, 135.0},
      {"300 bytes every 5 s", 300, 5.0, 1, 150.0},  // 1200 bytes every 20 s
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log_capture log;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    frame_clock.now = 100.0;
    net_state.slots[2] = std::make_unique<DownloadObject>(NetSocket::Adopt(fds[0]), "/f",
                                                          header_map{{"Host", "h"}}, dest());
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n";
    ASSERT_EQ(send(fds[1], head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    int result = net_check(2, "h", "/f", dest());
    const std::string chunk(r.bytes_per_step, 'c');
    while (result == 0 && frame_clock.now < 300.0) {
      frame_clock.now += r.seconds_per_step;
      ASSERT_EQ(send(fds[1], chunk.data(), chunk.size(), 0), static_cast<ssize_t>(chunk.size()));
      result = net_check(2, "h", "/f", dest());
    }
    EXPECT_EQ(result, r.want);
    EXPECT_DOUBLE_EQ(frame_clock.now, r.at);
    EXPECT_EQ(log.text(), "");  // a time-out is silent
    EXPECT_EQ(folder_names(),
              r.want == 1 ? std::vector<std::string>{"file.zip"} : std::vector<std::string>{});
    close(fds[1]);
    net_reset();
  }
}

TEST_F(Http, OversizedHeaderBlockIsAbandoned) {
  std::string junk = "HTTP/1.1 200 OK\r\n";
  while (junk.size() <= net_header_limit) junk += "X-Padding: " + std::string(100, 'p') + "\r\n";
  script_server server(junk, script_server::hold_open);
  EXPECT_EQ(download(2, server.host(), "/f.zip", dest()), 2);
  EXPECT_NE(log_.text().find("   response   =OK (#200)"), std::string::npos);
}

TEST_F(Http, ProgrammerErrorsEndTheProgram) {
  EXPECT_DEATH(stdout_to_stderr();
               net_check(6, "h", "/f", dest()), "Too many download objects requested!");
  EXPECT_DEATH(stdout_to_stderr();
               net_check(-1, "h", "/f", dest()), "Too many download objects requested!");
  EXPECT_DEATH(stdout_to_stderr(); net_check(0, "host/", "/f", dest()),
                                   "You have a dirchar at the end of the server name!");
  EXPECT_DEATH(stdout_to_stderr(); net_check(1, "host", "f.zip", dest()),
                                   "You do not have a dirchar at the beginning of the directory");
}

// Response bytes fed through a socket pair, one byte per step: the parser
// must cope with every split of the header block.
TEST_F(Http, ByteByByteThroughASocketPair) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  DownloadObject d(NetSocket::Adopt(fds[0]), "/a b", {{"Host", "h"}}, dest());
  d.Pump();
  char request[256];
  ssize_t n = recv(fds[1], request, sizeof request, 0);
  EXPECT_EQ(std::string(request, static_cast<size_t>(std::max<ssize_t>(n, 0))),
            "GET /a%20b HTTP/1.1\r\nHost: h\r\n\r\n");
  const std::string answer = "HTTP/1.0 200 Fine thanks\r\nX: a: b\r\nContent-Length: 3\r\n\r\nxyz";
  const size_t header_end = answer.find("\r\n\r\n") + 4;
  for (size_t i = 0; i < answer.size(); ++i) {
    ASSERT_EQ(send(fds[1], &answer[i], 1, 0), 1);
    d.Pump();
    if (i + 1 < answer.size()) {
      EXPECT_EQ(d.GetStat(), i + 1 < header_end ? 6 : 5) << i;
    }
  }
  EXPECT_TRUE(d.IsDone());
  EXPECT_TRUE(d.IsComplete());
  EXPECT_FALSE(d.IsErr());
  EXPECT_EQ(d.Status(), 200);
  EXPECT_EQ(d.Reason(), "Fine thanks");
  EXPECT_EQ(d.ResponseHeaders().at("X"), "a: b");
  EXPECT_EQ(d.Commit(), 0);
  EXPECT_EQ(read_text(dest()), "xyz");
  close(fds[1]);
}

// A length of more digits than 64 bits hold saturates; the short body that
// follows is an incomplete download, never an arithmetic overflow.
TEST_F(Http, HugeContentLengthSaturates) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  DownloadObject d(NetSocket::Adopt(fds[0]), "/f", {{"Host", "h"}}, dest());
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Length: 000009223372036854775807999999\r\n\r\nab";
  ASSERT_EQ(send(fds[1], answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
  shutdown(fds[1], SHUT_WR);
  for (int i = 0; i < 8 && !d.IsDone(); ++i) d.Pump();
  EXPECT_EQ(d.ContentLength(), INT64_MAX / 10);
  EXPECT_EQ(d.BytesWritten(), 2);
  EXPECT_FALSE(d.IsComplete());
  close(fds[1]);
}

}  // namespace
