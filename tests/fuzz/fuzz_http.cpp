// The download client's response parsing: the input is the whole response,
// fed through a socket pair into one download in pieces whose sizes the input
// itself chooses, then the connection closes.  The input's first bytes also
// choose a byte limit and a resumed download (Content-Range, the partial
// file); a Location in the answer is resolved as a redirection would be.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "QKutils/OOPS_cpp/http.h"
#include "QKutils/OOPS_cpp/net_socket.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Sends bytes to the client; the socket buffer of a pair is far larger than
// the inputs libFuzzer makes, so a blocking send cannot stall.
void send_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

void drain(int fd) {
  char request[4096];
  while (::recv(fd, request, sizeof request, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fuzz_finding("socketpair");
  const std::string dest = scratch_folder() + "download";
  run_guarded([&] {
    DownloadObject d(NetSocket::Adopt(fds[0]), "/dir/file.zip", {{"Host", "h"}}, dest);
    // The second byte decides whether the download has a byte limit, the
    // last whether it resumes a partial file of 5 bytes.
    const uint64_t limit = size > 1 && (data[1] & 1) ? 300 : 0;
    const bool resumed = size > 0 && (data[size - 1] & 2);
    d.SetByteLimit(limit);
    if (resumed) {
      write_file_atomic(dest + ".part", "01234", false);
      d.SetResumable({5, "\"v\""});
    }
    d.Pump();
    drain(fds[1]);
    // The first byte picks the piece size, so that splits of the header block vary.
    const size_t piece = size > 0 ? 1 + data[0] % 97 : 1;
    for (size_t at = 0; at < size && !d.IsErr(); at += piece) {
      send_all(fds[1], data + at, std::min(piece, size - at));
      d.Pump();
    }
    ::shutdown(fds[1], SHUT_WR);
    for (int i = 0; i < 64 && !d.IsDone() && !d.IsErr(); ++i) d.Pump();
    if (limit != 0 && d.ResumedFrom() + d.BytesWritten() > static_cast<int64_t>(limit)) {
      fuzz_finding("a download passed its byte limit");
    }
    if (d.ResumedFrom() != 0 && d.ResumedFrom() != 5) fuzz_finding("resumed at another offset");
    if (const std::string* location = d.Header("Location")) {
      const net_target from{true, "h", 443, "/dir/file.zip"};
      net_target to;
      if (net_resolve_location(from, *location, to) &&
          (!to.tls || to.host.empty() || to.path.empty() || to.path[0] != '/' ||
           to.path.find_first_of(" \r\n") != std::string::npos)) {
        fuzz_finding("a redirection leads to a bad target");
      }
    }
    if (d.IsComplete() && !d.IsErr() && d.Commit() == 0 && ::access(dest.c_str(), F_OK) != 0) {
      fuzz_finding("a committed download left no file");
    }
  });
  ::close(fds[1]);
  ::unlink(dest.c_str());
  net_forget_partial(dest);
  return 0;
}
