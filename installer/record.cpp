#include "installer/record.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string_view>
#include <vector>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/io_utils.h"

namespace {

constexpr int record_version = 2;
constexpr size_t max_record_bytes = 256u << 20;
// A file whose times are this close to the writing of the record may have
// changed again within the same clock tick: it is signed again.
constexpr int64_t racy_margin_ns = 1'000'000'000;

int64_t ns_of(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

// The whole file, or false when it is missing, not regular or too large.
bool read_small_file(const std::string& path, std::string& text) {
  struct stat st;
  const int fd = open_regular_file(path, &st);
  if (fd < 0) return false;
  bool ok = static_cast<uint64_t>(st.st_size) <= max_record_bytes;
  if (ok) text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (ok && got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n <= 0) ok = false;
    got += n > 0 ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  return ok;
}

// Splits off the next space-separated word of line.
std::string_view next_word(std::string_view& line) {
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  return word;
}

template <typename T>
bool parse_number(std::string_view word, T& value) {
  if (word.empty()) return false;
  const auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), value);
  return err == std::errc() && end == word.data() + word.size();
}

bool is_md5_text(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A path the installer can have written: below the destination, on one
// line, and short enough for the system (an uninstallation walks every
// folder above each file it removes).
bool recordable_path(std::string_view rel) {
  return relative_path_stays_inside(rel) && rel.size() < PATH_MAX &&
         rel.find_first_of("\r\n") == std::string_view::npos;
}

bool parse_origin(std::string_view word, record_origin& origin) {
  if (word == "product") {
    origin = record_origin::product;
  } else if (word == "other") {
    origin = record_origin::other;
  } else {
    return false;
  }
  return true;
}

const char* origin_word(record_origin origin) {
  return origin == record_origin::product ? "product" : "other";
}

// One FILE line's fields after the keyword; false when any is malformed.
bool parse_entry(std::string_view line, std::string& rel, record_entry& e) {
  file_stamp& s = e.stamp;
  if (!parse_number(next_word(line), s.size) || !parse_number(next_word(line), s.mtime_ns) ||
      !parse_number(next_word(line), s.ctime_ns) || !parse_number(next_word(line), s.device) ||
      !parse_number(next_word(line), s.inode)) {
    return false;
  }
  const std::string_view sig = next_word(line);
  if (!is_md5_text(sig) || !parse_origin(next_word(line), e.origin) || !recordable_path(line)) {
    return false;
  }
  e.md5.assign(sig);
  rel.assign(line);
  return true;
}

// Takes the next line of text, without its line end, off text; false at the
// end (a cut last line is not taken).
bool take_line(std::string_view& text, std::string_view& line) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return true;
}

// The five header lines, taken off text; false when they are not this
// version's header for destination.
bool take_header(std::string_view& text, const std::string& destination, int64_t& written_ns) {
  std::string_view l[5];
  for (std::string_view& line : l) {
    if (!take_line(text, line)) return false;
  }
  return l[0] == "I" && l[1] == std::to_string(record_version) + " version" && l[2] == "RECORD" &&
         l[3] == "DEST " + destination && l[4].substr(0, 8) == "WRITTEN " &&
         parse_number(l[4].substr(8), written_ns);
}

}  // namespace

bool stamp_of(const std::string& path, file_stamp& stamp) {
  struct stat st;
  if (::stat((base_prefix + path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = stamp_from(st);
  return true;
}

install_record install_record::load(const std::string& destination, size_t max_entries) {
  install_record record;
  std::string text;
  if (!read_small_file(base_prefix + destination + record_file_name, text)) return record;
  std::string_view rest = text;
  if (!take_header(rest, destination, record.written_ns_)) return install_record{};
  size_t file_lines = 0;
  for (std::string_view line; take_line(rest, line);) {
    if (line.substr(0, 5) != "FILE ") continue;
    // More entries than any installation has: too large, read as empty.
    if (++file_lines > max_entries) return install_record{};
    std::string rel;
    record_entry e;
    if (!parse_entry(line.substr(5), rel, e)) continue;
    const int64_t trusted_before = record.written_ns_ - racy_margin_ns;
    e.trusted = e.stamp.mtime_ns < trusted_before && e.stamp.ctime_ns < trusted_before;
    record.entries_[rel] = std::move(e);
  }
  return record;
}

std::string install_record::signature_for(const std::string& rel, const file_stamp& now) const {
  const auto it = entries_.find(rel);
  const bool vouched = it != entries_.end() && it->second.trusted && it->second.stamp == now;
  return vouched ? it->second.md5 : std::string();
}

bool install_record::worth_saving(const install_record& loaded) const {
  if (entries_.size() != loaded.entries_.size()) return true;
  const int64_t trusted_now = now_ns() - racy_margin_ns;
  for (const auto& [rel, e] : entries_) {
    const auto it = loaded.entries_.find(rel);
    if (it == loaded.entries_.end() || !it->second.same(e)) return true;
    const file_stamp& s = e.stamp;
    if (!it->second.trusted && s.mtime_ns < trusted_now && s.ctime_ns < trusted_now) return true;
  }
  return false;
}

const record_entry* install_record::find(const std::string& rel) const {
  const auto it = entries_.find(rel);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, record_entry>> install_record::sorted() const {
  std::vector<std::pair<std::string, record_entry>> all(entries_.begin(), entries_.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return all;
}

void install_record::note(const std::string& rel, const file_stamp& stamp, const std::string& md5,
                          record_origin origin) {
  if (recordable_path(rel) && is_md5_text(md5)) entries_[rel] = {stamp, md5, origin, true};
}

int install_record::save(const std::string& destination, int64_t written_ns) const {
  std::string text = "I\n" + std::to_string(record_version) + " version\nRECORD\nDEST " +
                     destination + "\nWRITTEN " +
                     std::to_string(written_ns != 0 ? written_ns : now_ns()) + "\n";
  for (const auto& [rel, e] : sorted()) {
    const file_stamp& s = e.stamp;
    text += "FILE " + std::to_string(s.size) + " " + std::to_string(s.mtime_ns) + " " +
            std::to_string(s.ctime_ns) + " " + std::to_string(s.device) + " " +
            std::to_string(s.inode) + " " + e.md5 + " " + origin_word(e.origin) + " " + rel + "\n";
  }
  return write_file_atomic(base_prefix + destination + record_file_name, text, true);
}
