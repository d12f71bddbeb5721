/*
 * Wraps standard output and standard error in stdio cookie streams whose write callback runs each
 * block of bytes through the stream's control_escaper and writes the result to the descriptor. The
 * escaper sits in a static escaped_output, so its state carries over from one write to the next,
 * and the close callback flushes whatever it still holds.
 */
#include "QKutils/GenC/qk_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "QKutils/GenH/qk_string.h"

namespace {

struct escaped_output {
  int fd;
  control_escaper escaper;
};

// Loops until every byte is written and retries on EINTR. A zero-byte write counts as failure, so
// a descriptor that accepts nothing cannot make the loop spin.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

ssize_t write_escaped(void* cookie, const char* data, size_t size) {
  auto* out = static_cast<escaped_output*>(cookie);
  std::string bytes;
  out->escaper.append(std::string_view(data, size), bytes);
  // Reports the caller's size rather than the escaped length, because stdio counts the bytes it
  // handed over and would write again on a mismatch.
  return write_all(out->fd, bytes) ? static_cast<ssize_t>(size) : 0;  // 0: an error
}

int close_escaped(void* cookie) {
  auto* out = static_cast<escaped_output*>(cookie);
  std::string bytes;
  // finish emits whatever the escaper still holds from an incomplete sequence.
  out->escaper.finish(bytes);
  write_all(out->fd, bytes);
  return 0;  // the descriptor stays open: it is the process's own
}

// The two streams' states live as long as the process: the streams are
// flushed at exit but never closed.
escaped_output standard_output{STDOUT_FILENO, {}};
escaped_output standard_error{STDERR_FILENO, {}};

FILE* escaped_stream(escaped_output& out, int buffering) {
  cookie_io_functions_t io{};
  io.write = write_escaped;
  io.close = close_escaped;
  FILE* stream = fopencookie(&out, "w", io);
  // Unbuffered streams get a size of 0, and the others get BUFSIZ.
  if (stream != nullptr) setvbuf(stream, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace

void escape_terminal_output() {
  static bool done = false;
  if (done) return;
  done = true;
  // Flushing first sends bytes already buffered in the old streams out before the swap, so they
  // are not lost.
  std::fflush(stdout);
  std::fflush(stderr);
  if (FILE* s = escaped_stream(standard_output, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF)) {
    stdout = s;
  }
  if (FILE* s = escaped_stream(standard_error, _IONBF)) stderr = s;
}
