#include "QKutils/GenC/qk_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <streambuf>

#include "QKutils/GenH/qk_string.h"

namespace {

// Whether path names a regular file, or nothing yet (it is then created).  A
// FIFO, a device or a folder of that name is never written: opening a FIFO
// to write would wait for a reader for ever.
bool is_regular_or_new(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// The log file behind a control_escaper: names from a DVD or a server may
// hold escape sequences, and the log is read on terminals.
class escaped_log_buf : public std::streambuf {
 public:
  bool open(const std::string& path) {
    close();
    return is_regular_or_new(path) && file_.open(path, std::ios::out | std::ios::trunc) != nullptr;
  }
  bool is_open() const { return file_.is_open(); }
  void close() {
    if (!file_.is_open()) return;
    std::string tail;
    escaper_.finish(tail);
    file_.sputn(tail.data(), static_cast<std::streamsize>(tail.size()));
    file_.close();
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    scratch_.clear();
    escaper_.append(std::string_view(data, static_cast<size_t>(size)), scratch_);
    const auto n = static_cast<std::streamsize>(scratch_.size());
    return file_.sputn(scratch_.data(), n) == n ? size : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override { return file_.pubsync(); }

 private:
  std::filebuf file_;
  control_escaper escaper_;
  std::string scratch_;
};

struct log_stream {
  escaped_log_buf buf;
  std::ostream out{&buf};
};

log_stream& log_file() {
  static log_stream log;  // failed (not open) until qk_log_open succeeds
  return log;
}

}  // namespace

std::ostream& qk_log() {
  log_stream& l = log_file();
  if (!l.buf.is_open()) l.out.setstate(std::ios::badbit);
  return l.out;
}

bool qk_log_open(const std::string& path) {
  log_stream& l = log_file();
  l.out.clear();
  const bool opened = l.buf.open(path);
  l.out << std::fixed;
  if (!opened) l.out.setstate(std::ios::badbit);
  return opened;
}

void qk_log_close() {
  log_stream& l = log_file();
  l.out.flush();
  l.buf.close();
  l.out.setstate(std::ios::badbit);
}
