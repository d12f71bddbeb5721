/*
 * Reads files through a read-only memory map and writes them through one shared output buffer. An
 * xmap opens a regular file under base_prefix and maps it. The skip, read and match calls then
 * move the cursor cur_ between begin_ and end_. check_file rewinds that cursor and checks the
 * header (byte-order letter, version, optional type word) before the data is read. Output runs
 * ouf_open, then writes to ouf(), then ouf_close, which hands the buffered body to an
 * atomic_writer; only one output file is open at a time.
 */
#include "QKutils/OOPS_cpp/xmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"

ALERT_UNIT("QKutils/OOPS_cpp/xmap");
// Zero-length files point at this byte, so begin_ == end_ but neither is null, and check_file sees
// them as mapped and empty.
static const char empty_file[1] = {0};
static constexpr size_t xmap_path_limit = 499;

// Applies the same two checks as the constructor but returns the reason instead of alerting; the
// length limit counts base_prefix too.
const char* xmap_path_problem(const std::string& path) {
  if (path.find_first_of("\\:") != std::string::npos) return "it holds a \"\\\" or a \":\"";
  if (base_prefix.size() + path.size() > xmap_path_limit) return "it is longer than 499 bytes";
  return nullptr;
}

xmap::xmap(const std::string& path) {
  if (path.find_first_of("\\:") != std::string::npos) {
    ALERT(t_exit, "OOPS!", "I got a bad dirchar! I only want '/'!",
          "The path in question is:", path);
  }
  std::string full = base_prefix + path;
  if (full.size() > xmap_path_limit) {
    ALERT(t_exit, "String too long!", full, "", "");
  }
  if (case_fix_enabled) fix_path_case(full);
  release();

  // Anything but a regular file (a FIFO would block the open and every read,
  // a folder cannot be mapped) reads as missing.
  struct stat st;
  const int fd = open_regular_file(full, &st);
  if (fd < 0) return;
  fd_ = fd;
  const off_t size = st.st_size;
  // mmap rejects a zero length, so an empty file is marked mapped with an empty range; a negative
  // size leaves it unmapped, with fd_ still open until release.
  if (size <= 0) {
    if (size == 0) {
      begin_ = cur_ = end_ = empty_file;
      mapped_ = true;
    }
    return;
  }
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    int err = errno;
    qk_log() << "Mem file error.  Err=" << err << ", file=" << full << "\n";
    if (err == ENOMEM) ALERT(t_alert, "mmap() out of memory", "", "", "");
    return;
  }
  if (p == nullptr) {
    ALERT(t_alert, "mmap() returned null", "", "", "");
    return;
  }
  map_ = p;
  map_size_ = static_cast<size_t>(size);
  begin_ = cur_ = static_cast<const char*>(p);
  end_ = begin_ + size;
  mapped_ = true;
}

xmap::~xmap() {
  release();
}

// Every field is reset, so a second call, such as the destructor after an explicit release, unmaps
// and closes nothing.
void xmap::release() {
  if (map_) munmap(map_, map_size_);
  if (fd_ >= 0) ::close(fd_);
  map_ = nullptr;
  map_size_ = 0;
  fd_ = -1;
  begin_ = cur_ = end_ = nullptr;
  mapped_ = false;
}

void xmap::skip_blanks() {
  while (cur_ < end_ && is_blank(*cur_)) ++cur_;
}

void xmap::skip_white() {
  while (cur_ < end_ && is_separator(*cur_)) ++cur_;
}

void xmap::skip_line() {
  while (cur_ < end_ && !is_line_end(*cur_)) ++cur_;
  skip_white();
}

// Ends before the next separator without consuming it; at a separator or at end the result is
// empty.
std::string xmap::read_word() {
  skip_blanks();
  const char* start = cur_;
  while (cur_ < end_ && !is_separator(*cur_)) ++cur_;
  return std::string(start, cur_);
}

std::string xmap::read_line() {
  skip_blanks();
  const char* start = cur_;
  while (cur_ < end_ && !is_line_end(*cur_)) ++cur_;
  return std::string(start, cur_);
}

// Worked case: "-12" sets sign -1, folds 1 then 12, and returns -12. A '-' at the very end of the
// data returns 0.
int xmap::read_int() {
  skip_blanks();
  int sign = 1;
  if (cur_ < end_ && *cur_ == '-') {
    sign = -1;
    ++cur_;
    if (cur_ >= end_) return 0;
  }
  if (cur_ < end_ && *cur_ == '+') {
    sign = 1;
    ++cur_;
  }
  // Bytes are folded in unchecked, as the format has always read them; the
  // arithmetic wraps instead of overflowing.
  uint32_t value = 0;
  while (cur_ < end_ && !is_separator(*cur_)) {
    value = value * 10u + static_cast<uint32_t>(static_cast<unsigned char>(*cur_) - '0');
    ++cur_;
  }
  // The sign becomes 0xFFFFFFFF for -1, so the unsigned product is the two's-complement negation
  // modulo 2^32.
  return static_cast<int>(static_cast<uint32_t>(sign) * value);
}

// Only a whole word matches: "ver" does not match "version". On failure the cursor returns to just
// after the skipped blanks, not to where it was before them.
bool xmap::match_word(const char* keyword) {
  skip_blanks();
  const char* start = cur_;
  size_t n = std::strlen(keyword);
  if (static_cast<size_t>(end_ - cur_) >= n && std::memcmp(cur_, keyword, n) == 0 &&
      (cur_ + n == end_ || is_separator(cur_[n]))) {
    cur_ += n;
    return true;
  }
  cur_ = start;
  return false;
}

// Exits on a read past end_. With swap set, each whole 4-byte group is reversed; any trailing
// bytes when n is not a multiple of 4 stay as read.
void xmap::read_n_rev(void* dest, size_t n) {
  if (cur_ + n > end_ || cur_ == nullptr) {
    ALERT(t_exit, "Invalid read_n_rev read!", "", "", "");
  }
  auto* out = static_cast<unsigned char*>(dest);
  std::memcpy(out, cur_, n);
  cur_ += n;
  if (swap) {
    for (size_t w = 0; w + 4 <= n; w += 4) {
      std::swap(out[w], out[w + 3]);
      std::swap(out[w + 1], out[w + 2]);
    }
  }
}

// A 0 in the list ends it, so {3, 0, 5} accepts only 3 and version 0 is never accepted.
static bool version_accepted(int version, std::initializer_list<int> accepted) {
  for (int v : accepted) {
    if (v == 0) return false;
    if (v == version) return true;
  }
  return false;
}

// Returns the version or 0. A binary file starts with 'a' (swap on) or 'i' (swap off) and then
// four version bytes. A text file's first line must start with 'A' or 'I'; the version and a
// comment line follow. If type_word is given it must come next, and its line is skipped.
int xmap::check_file(int kind, std::initializer_list<int> accepted, const char* type_word,
                     std::string* comment_out) {
  if (kind != file_kind_binary && kind != file_kind_text) {
    ALERT(t_exit, "Bad check_file type!", name, "", "");
  }
  if (!mapped_ || begin_ == end_) return 0;
  cur_ = begin_;
  int version = 0;
  if (kind == file_kind_binary) {
    if (*cur_ == 'a') {
      swap = 1;
    } else if (*cur_ == 'i') {
      swap = 0;
    } else {
      return 0;
    }
    ++cur_;
    if (end_ - cur_ >= 4) {
      read_n_rev(&version, 4);
    } else {
      // With fewer than four bytes the version stays 0, which version_accepted rejects.
      cur_ = end_;
    }
  } else {
    char first = *cur_;
    while (cur_ < end_ && !is_line_end(*cur_)) ++cur_;
    skip_white();
    if (first != 'A' && first != 'I') return 0;
    version = read_int();
    std::string comment = read_line();
    if (comment_out) *comment_out = comment;
    skip_white();
  }
  if (!version_accepted(version, accepted)) return 0;
  if (type_word == nullptr) return version;
  if (!match_word(type_word)) return 0;
  skip_line();
  return version;
}

namespace {
struct output_file {
  atomic_writer writer;
  std::ostringstream body;
  bool open = false;
};
// One function-local buffer is shared by every caller of ouf_open, ouf and ouf_close.
output_file& shared_output() {
  static output_file out;
  return out;
}
}  // namespace

bool ouf_open(const std::string& path, int kind, int version, const std::string& notice) {
  if (kind != file_kind_binary && kind != file_kind_text) {
    ALERT(t_exit, "Bad ouf_open type!", path, "", "");
  }
  std::string full = base_prefix + path;
  // Lowercases only the last three characters, e.g. "data/MAP.TXT" becomes "data/MAP.txt".
  if (full.size() > 3) {
    for (size_t i = full.size() - 3; i < full.size(); ++i) {
      if (full[i] >= 'A' && full[i] <= 'Z') full[i] = static_cast<char>(full[i] - 'A' + 'a');
    }
  }
  if (full.size() > xmap_path_limit) {
    ALERT(t_exit, "String too long!", path, "", "");
  }
  output_file& out = shared_output();
  if (out.open) ouf_close(true);  // the previous file is finished, not dropped
  out.writer.discard();
  int err = out.writer.open(full);
  if (err != 0) {
    // On a first failure the parent folder, with its trailing slash, is created and the open is
    // tried once more.
    size_t slash = full.rfind('/');
    if (slash != std::string::npos) make_folder(full.substr(0, slash + 1));
    err = out.writer.open(full);
  }
  out.body.str("");
  out.body.clear();
  if (err != 0) {
    // A bad stream ignores output, so writes through ouf() after a failed open are dropped.
    out.body.setstate(std::ios::badbit);
    ALERT(t_alert,
          "I could not save the file! Could the directory that the file sits in be missing? "
          "Or flagged as READ-ONLY by the operating system? (Windows machines typically do "
          "this).",
          full,
          "Could the file be flagged as read-only? This happens in Windows if you copy it "
          "from a CD!",
          "Try putting this app in the background and then flag the file as NOT read-only, "
          "or creating the folder listed in the path above.");
    return false;
  }
  out.open = true;
  // Binary header example: version 2 writes 'i', 2, 0, 0, 0 (low byte first). Text writes "I\n2
  // version" with the notice appended directly after it, then a newline.
  if (kind == file_kind_binary) {
    out.body << 'i';
    for (int i = 0; i < 4; ++i) out.body << static_cast<char>((version >> (8 * i)) & 0xff);
  } else {
    out.body << "I\n" << version << " version";
    if (notice != "no-copyright-string") out.body << notice;
    out.body << "\n";
  }
  return true;
}

std::ostream& ouf() {
  return shared_output().body;
}

// Returns EBADF when nothing is open, otherwise the write or commit error (0 on success); either
// way the writer and buffer are cleared.
int ouf_close(bool durable) {
  output_file& out = shared_output();
  if (!out.open) return EBADF;
  out.open = false;
  std::string data = out.body.str();
  int err = out.writer.write(data.data(), data.size());
  if (err == 0) err = out.writer.commit(durable);
  out.writer.discard();
  out.body.str("");
  return err;
}
