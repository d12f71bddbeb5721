// The download client with the answers servers give today, against scripted
// servers on 127.0.0.1: chunked and close-delimited bodies, connections that
// end early, redirections (and where a Location leads), and resumed
// downloads with Range and If-Range.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "test_http_support.h"
#include "test_util.h"

namespace {

class HttpBodies : public net_test {
 protected:
  HttpBodies() : net_test(100.0) {}
  std::string dest(const std::string& name = "file.zip") { return files_.path + name; }
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(files_.path)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Calls net_check for a resumable download until it ends.
  int resumable(const std::string& server) {
    int result = 0;
    for (int i = 0; i < 20000; ++i) {
      if ((result = net_check(2, server, "/f.zip", dest(), 0, true)) != 0) break;
      usleep(100);
    }
    return result;
  }

  log_capture log_;
  temp_dir files_;
};

// Bodies without a length: chunked (any chunk split, extensions, trailers)
// and ended by the close; the server holds the connection open after a
// chunked body, so only the last chunk can end it.
TEST_F(HttpBodies, ChunkedAndCloseDelimitedBodies) {
  struct row {
    const char* what;
    std::vector<std::string> parts;
    script_server::after_answer after;
    std::string body;
  };
  const std::string big(200000, 'z');
  const std::vector<row> rows = {
      {"chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
        "world\r\n0\r\n\r\n"},
       script_server::hold_open,
       "hello world"},
      {"chunked in pieces, extension, trailer, upper-case hex",
       {"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nA;name=x\r", "\n0123456789",
        "\r\n1\r\n!\r", "\n0\r\nX-Trailer: t\r\n\r\n"},
       script_server::hold_open,
       "0123456789!"},
      {"large chunk",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n30d40\r\n", big, "\r\n0\r\n\r\n"},
       script_server::hold_open,
       big},
      {"chunked wins over a length",
       {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: "
        "chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"},
       script_server::hold_open,
       "ab"},
      {"ended by the close",
       {"HTTP/1.1 200 OK\r\n\r\nsome ", "body"},
       script_server::close_connection,
       "some body"},
      {"empty, ended by the close",
       {"HTTP/1.1 200 OK\r\n\r\n"},
       script_server::close_connection,
       ""},
      {"lower-case length header",
       {"HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok"},
       script_server::hold_open,
       "ok"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    script_server server(r.parts, r.after, 10);
    EXPECT_EQ(download(2, server.host(), "/f.zip", dest()), 1);
    EXPECT_TRUE(read_text(dest()) == r.body);
    std::filesystem::remove(dest());
  }
  EXPECT_EQ(log_.text(), "");
}

// Broken bodies fail at once, with the report, instead of waiting for the
// time-out; the program clock never moves here.
TEST_F(HttpBodies, BrokenBodiesFailAtOnce) {
  struct row {
    const char* what;
    std::string answer;
    script_server::after_answer after;
    std::string problem;  // net_failure_text ends with it
  };
  const std::vector<row> rows = {
      {"closed before the status line", "", script_server::close_connection,
       "the connection was refused or ended without an answer"},
      {"closed before the length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd",
       script_server::close_connection, "the connection ended before the whole file arrived"},
      {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc",
       script_server::close_connection, "the connection ended before the whole file arrived"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n",
       script_server::hold_open, "a chunked body with a bad chunk size"},
      {"chunk longer than its size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       script_server::hold_open, "a chunked body whose chunk is longer than its size"},
      {"chunk size overflow",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n",
       script_server::hold_open, "a chunked body with a bad chunk size"},
      {"endless chunk-size line",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(5000, ' '),
       script_server::hold_open, "a chunked body with a line of more than 4096 bytes"},
      {"a body longer than its length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcde",
       script_server::hold_open, "the file is larger than it should be"},
      {"a part of the file when all of it was asked for",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/10\r\nContent-Length: "
       "2\r\n\r\nab",
       script_server::hold_open, "a partial answer to a request for the whole file"},
      // What the server says reaches the user's terminal with its control
      // bytes made harmless, and cut short.
      {"control bytes in the reason",
       "HTTP/1.1 404 \x1b]0;title\x07\x1b[2JGone\r\nContent-Length: 0\r\n\r\n",
       script_server::close_connection, "the server answered 404 ?]0;title??[2JGone"},
      {"control bytes in a refused Location",
       "HTTP/1.1 302 Found\r\nLocation: gopher:\x1b[31m" + std::string(300, 'x') + "\r\n\r\n",
       script_server::hold_open,
       "a redirection that is refused: gopher:?[31m" + std::string(188, 'x') + "..."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log_capture log;
    script_server server(r.answer, r.after);
    EXPECT_EQ(download(2, server.host(), "/f.zip", dest()), 2);
    EXPECT_NE(log.text().find("HTTP Error for " + dest()), std::string::npos);
    const std::string& why = net_failure_text(2);
    EXPECT_EQ(why, "http://" + server.host() + "/f.zip: " + r.problem);
    EXPECT_TRUE(folder_names().empty());
  }
}

TEST_F(HttpBodies, WhereALocationLeads) {
  net_target plain{false, "a.example", 8080, "/dir/file.zip?x=1"};
  net_target secure{true, "s.example", 443, "/d/f.zip"};
  struct row {
    const net_target* from;
    const char* location;
    const char* want;  // origin + path, or null: refused
  };
  const std::vector<row> rows = {
      {&plain, "/other/x.zip", "http://a.example:8080/other/x.zip"},
      {&plain, "y.zip", "http://a.example:8080/dir/y.zip"},
      {&plain, "sub/y.zip?q#frag", "http://a.example:8080/dir/sub/y.zip?q"},
      {&plain, "http://b.example/z.zip", "http://b.example/z.zip"},
      {&plain, "HTTPS://b.example:8443/z.zip", "https://b.example:8443/z.zip"},
      {&plain, "https://b.example", "https://b.example/"},
      {&plain, "https://b.example?x", "https://b.example/?x"},
      {&plain, "//c.example:81/a b.zip", "http://c.example:81/a%20b.zip"},
      {&plain, "  /spaced  ", "http://a.example:8080/spaced"},
      {&secure, "https://t.example/f.zip", "https://t.example/f.zip"},
      {&secure, "/here.zip", "https://s.example/here.zip"},
      {&secure, "//u.example/f.zip", "https://u.example/f.zip"},
      // Never from HTTPS back to HTTP; no other schemes, user names or bad hosts.
      {&secure, "http://t.example/f.zip", nullptr},
      {&plain, "ftp://b.example/z.zip", nullptr},
      {&plain, "file:/etc/passwd", nullptr},
      {&plain, "http://user@b.example/z.zip", nullptr},
      {&plain, "http://b.example:0/z.zip", nullptr},
      {&plain, "http://[::1]/z.zip", nullptr},
      {&plain, "http:///z.zip", nullptr},
      {&plain, "", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.location);
    net_target to;
    const bool ok = net_resolve_location(*r.from, r.location, to);
    EXPECT_EQ(ok, r.want != nullptr);
    if (ok && r.want) {
      EXPECT_EQ(to.origin() + to.path, r.want);
    }
  }
}

// A redirection to another server is followed; the body of the redirection
// is never kept, and the Host header names the new server.
TEST_F(HttpBodies, FollowsARedirectionToAnotherServer) {
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    script_server target("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nmoved");
    script_server first("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: http://" +
                            target.host() + "/new%20place/f.zip\r\nContent-Length: 6\r\n\r\nignore",
                        script_server::hold_open);
    EXPECT_EQ(download(2, first.host(), "/old/f.zip", dest()), 1);
    EXPECT_EQ(read_text(dest()), "moved");
    const std::string request = target.request();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /new%20place/f.zip HTTP/1.1");
    EXPECT_NE(request.find("Host: " + target.host() + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(log_.text(), "");
}

// Redirections end: a refused Location, a sixth hop, or a redirection
// without a Location fail with the report and its problem line.
TEST_F(HttpBodies, RefusedRedirections) {
  {
    script_server server("HTTP/1.1 302 Found\r\nLocation: ftp://x/y\r\n\r\n",
                         script_server::hold_open);
    EXPECT_EQ(download(2, server.host(), "/f.zip", dest()), 2);
    EXPECT_NE(log_.text().find("   problem    =a redirection that is refused: ftp://x/y\n"
                               "   response   =Found (#302)\n"),
              std::string::npos)
        << log_.text();
  }
  // Six servers, each sending the client to the next: five hops are taken
  // and the sixth redirection is refused.
  std::vector<std::unique_ptr<script_server>> chain;
  std::string next = "http://127.0.0.1:1/never";
  for (int i = 0; i < 6; ++i) {
    chain.push_back(std::make_unique<script_server>(
        "HTTP/1.1 307 Temporary\r\nLocation: " + next + "\r\n\r\n", script_server::hold_open));
    next = "http://" + chain.back()->host() + "/hop" + std::to_string(i);
  }
  log_capture log;
  EXPECT_EQ(download(3, chain.back()->host(), "/start", dest()), 2);
  EXPECT_NE(log.text().find("   problem    =more than 5 redirections\n"), std::string::npos);
  EXPECT_NE(chain[0]->request(), "");  // the last server was asked
  EXPECT_TRUE(folder_names().empty());
}

// A resumable download continues its partial file with Range and If-Range;
// a 200 restarts it; a range that does not continue the file, or a 416,
// discards it; a broken connection keeps what arrived, with the server's
// validator.
TEST_F(HttpBodies, ResumedDownloads) {
  const std::string part = dest() + ".part", tag = dest() + ".tag";
  struct row {
    const char* what;
    std::string answer;
    int want;
    std::string file;  // dest after success, or the partial file after failure
  };
  const std::vector<row> rows = {
      {"continued",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 6-10/11\r\nContent-Length: 5\r\n"
       "ETag: \"v1\"\r\n\r\nworld",
       1, "hello world"},
      {"restarted by a 200", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nETag: \"v2\"\r\n\r\nnew one",
       1, "new one"},
      {"a range elsewhere",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 3-10/11\r\nContent-Length: "
       "8\r\n\r\nlo world",
       2, ""},
      // The partial file reaches the end or passes it: the next try starts over.
      {"range not satisfiable",
       "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", 2, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_text(part, "hello ");
    write_text(tag, "\"v1\"");
    script_server server(r.answer, script_server::hold_open);
    EXPECT_EQ(resumable(server.host()), r.want);
    const std::string request = server.request();
    EXPECT_NE(request.find("\r\nIf-Range: \"v1\"\r\nRange: bytes=6-\r\n"), std::string::npos)
        << request;
    if (r.want == 1) {
      EXPECT_EQ(read_text(dest()), r.file);
      EXPECT_EQ(folder_names(), std::vector<std::string>{"file.zip"});  // no partial, no tag
      std::filesystem::remove(dest());
    } else {
      EXPECT_TRUE(folder_names().empty());
    }
  }
  // Broken off: the partial file and the validator stay for the next run.
  script_server broken(
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nLast-Modified: Sat, 1 Jan 2000\r\n\r\nabcd");
  EXPECT_EQ(resumable(broken.host()), 2);
  EXPECT_EQ(read_text(part), "abcd");
  EXPECT_EQ(read_text(tag), "Sat, 1 Jan 2000");
  // Without a validator nothing is resumed: the next request asks for all.
  std::filesystem::remove(tag);
  script_server whole("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nxyz");
  EXPECT_EQ(resumable(whole.host()), 1);
  EXPECT_EQ(whole.request().find("Range:"), std::string::npos);
  EXPECT_EQ(read_text(dest()), "xyz");
  // A FIFO where the partial file goes fails the download; nothing waits on it.
  std::filesystem::remove(dest());
  ASSERT_EQ(mkfifo(part.c_str(), 0600), 0);
  script_server fifo("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nxyz");
  EXPECT_EQ(resumable(fifo.host()), 2);
  EXPECT_FALSE(std::filesystem::exists(dest()));
}

}  // namespace
