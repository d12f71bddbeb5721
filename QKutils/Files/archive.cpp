#include "QKutils/Files/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"

static const char* const archive_unit = "QKutils/Files/archive";

namespace {

constexpr size_t chunk_size = 256 * 1024;
constexpr size_t max_member_name = 255;  // the format's member-name buffer holds 255 bytes
constexpr size_t max_link_target = 4096;
// An entry's archive holds one file; the manifest's one.  A listing far
// longer is refused before it costs time or memory.
constexpr size_t max_members = 4096;

// Records the failure site (this unit and the caller's line) and gives code.
int fail_at(int code, int line) {
  error_site = error_site_t{archive_unit, line};
  return code;
}
#define FAIL(code) fail_at((code), __LINE__)

bool is_macosx(const std::string& name) {
  return name.compare(0, 8, "__MACOSX") == 0;
}

std::string site_text() {
  return std::string(error_site.unit) + " line = " + std::to_string(error_site.line);
}

// A zip member's DOS date, taken as local time.
time_t member_time(const tm_unz& d) {
  std::tm t{};
  t.tm_sec = static_cast<int>(d.tm_sec);
  t.tm_min = static_cast<int>(d.tm_min);
  t.tm_hour = static_cast<int>(d.tm_hour);
  t.tm_mday = static_cast<int>(d.tm_mday);
  t.tm_mon = static_cast<int>(d.tm_mon);
  t.tm_year = static_cast<int>(d.tm_year) - 1900;
  t.tm_isdst = -1;
  // mktime reads and may reload the process's time zone: one thread at a time.
  static std::mutex zone_lock;
  const std::lock_guard<std::mutex> hold(zone_lock);
  return std::mktime(&t);
}

// The Unix mode a zip member carries in the high half of its external
// attributes (0 when it was made elsewhere).
unsigned unix_mode(const unz_file_info64& info) {
  return static_cast<unsigned>(info.external_fa >> 16);
}

bool is_link_member(const unz_file_info64& info) {
  return (unix_mode(info) & S_IFMT) == S_IFLNK;
}

// An installed file is 0644, or 0755 when the archive marks it executable,
// less the user's umask: never setuid, setgid, sticky or writable by others.
mode_t installed_mode(bool executable) {
  return (executable ? 0755 : 0644) & ~process_umask();
}

// Mode bits and times of a zip member, set on the open temporary file.
int apply_attributes(int fd, const unz_file_info64& info) {
  fchmod(fd, installed_mode((unix_mode(info) & 0111) != 0));
  if (info.external_fa == 0) return 0;
  const time_t when = member_time(info.tmu_date);
  const timespec times[2] = {{when, 0}, {when, 0}};
  if (futimens(fd, times) != 0) return FAIL(-1);
  return 0;
}

// What one expansion carries from member to member.
struct expansion {
  const expand_job& job;
  expand_outcome& out;
  std::vector<char> buffer = std::vector<char>(chunk_size);
  uint64_t written = 0;  // content bytes of every member so far

  // Counts n more bytes; false once the archive passes its bound.
  bool take(size_t n) {
    written += n;
    return job.max_size == 0 || written <= job.max_size;
  }
  // Tells the job's watcher, if any, about the bytes written so far.
  void report() const {
    if (job.on_written) job.on_written(written);
  }
};

// Puts a written member in place, or holds it for the caller; 0 or a code.
int finish_member(atomic_writer& writer, const std::string& dest, expansion& x) {
  if (!x.job.hold) {
    const int err = writer.commit(false);
    return err == 0 ? 0 : FAIL(err);
  }
  std::string temp;
  const int err = writer.hold(temp);
  if (err != 0) return FAIL(err);
  x.out.held.push_back({temp, dest, false});
  return 0;
}

// Reads the rest of the current member into writer (and md5); 0 or a code.
int stream_member(unzFile zip, uint64_t size, atomic_writer& writer, md5_stream& md5,
                  expansion& x) {
  uint64_t total = 0;
  for (;;) {
    int n = unzReadCurrentFile(zip, x.buffer.data(), static_cast<unsigned>(x.buffer.size()));
    if (n < 0) return FAIL(n);
    if (n == 0) break;
    if (!x.take(static_cast<size_t>(n))) return FAIL(err_member_too_large);
    md5.update(x.buffer.data(), static_cast<size_t>(n));
    int err = writer.write(x.buffer.data(), static_cast<size_t>(n));
    if (err != 0) return FAIL(err);
    x.report();
    total += static_cast<uint64_t>(n);
  }
  if (total < size) return FAIL(err_zip_read);
  return 0;
}

int zip_file_steps(unzFile zip, const std::string& dest, const unz_file_info64& info,
                   expansion& x) {
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) return FAIL(err);
  atomic_writer writer;
  md5_stream md5;
  err = writer.open(dest);
  if (err == 0) err = stream_member(zip, info.uncompressed_size, writer, md5, x);
  int close_err = unzCloseCurrentFile(zip);  // checks the CRC
  if (err != 0) return err;
  if (close_err != UNZ_OK) return FAIL(close_err);
  if (!x.job.want_signature.empty() && md5.finish() != x.job.want_signature) {
    return FAIL(err_signature_mismatch);
  }
  err = apply_attributes(writer.fd(), info);
  if (err != 0) return err;
  return finish_member(writer, dest, x);
}

int read_link_target(unzFile zip, std::string& target, std::vector<char>& buffer) {
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) return FAIL(err);
  int n;
  while ((n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    target.append(buffer.data(), static_cast<size_t>(n));
    if (target.size() > max_link_target) break;
  }
  int close_err = unzCloseCurrentFile(zip);
  if (n < 0) return FAIL(n);
  if (target.size() > max_link_target) return FAIL(ENAMETOOLONG);
  if (close_err != UNZ_OK) return FAIL(close_err);
  return 0;
}

// Makes a link to target under a fresh temporary name in dest's folder;
// 0 and the name in temp, or an error number.
int make_temp_link(const std::string& target, const std::string& dest, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = split_last_component(dest).folder + temp_file_prefix + "XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return FAIL(errno);
    ::close(fd);
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) == 0) return 0;
    if (errno != EEXIST) return FAIL(errno);
  }
  return FAIL(EEXIST);
}

// Puts a link in place: made under a temporary name and renamed over dest,
// so an existing file or link there is replaced in one step and never
// written through.  With a wanted signature the link must read as that
// content; when it does not yet (its target comes later in the work), the
// link stays under its temporary name in out.pending_link for the caller.
int place_symlink(const std::string& target, const std::string& dest, expansion& x) {
  std::string temp;
  int err = make_temp_link(target, dest, temp);
  if (err != 0) return err;
  if (x.job.hold) {  // what it reads is judged when it is put in place
    x.out.held.push_back({temp, dest, true});
    return 0;
  }
  if (!x.job.want_signature.empty() && !link_reads_signature(temp, x.job.want_signature)) {
    x.out.pending_link = temp;
    return 0;
  }
  if (rename(temp.c_str(), dest.c_str()) != 0) {
    err = errno;
    unlink(temp.c_str());
    return FAIL(err);
  }
  return 0;
}

// Reads the current member's information and full name.  A name longer than
// max_member_name is refused whole (ENAMETOOLONG), never cut to fit.
int member_info(unzFile zip, unz_file_info64& info, std::string& name) {
  char buf[1024];
  int err = unzGetCurrentFileInfo64(zip, &info, buf, sizeof buf, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  if (info.size_filename > max_member_name) return FAIL(ENAMETOOLONG);
  name.assign(buf, info.size_filename);
  return UNZ_OK;
}

// Where the current member's compressed data lies in the archive.
struct data_span {
  uint64_t start, end;
};

int member_span(unzFile zip, const unz_file_info64& info, data_span& span) {
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) return FAIL(err);
  span.start = unzGetCurrentFileZStreamPos64(zip);
  span.end = span.start + info.compressed_size;
  unzCloseCurrentFile(zip);  // nothing was read: no CRC to check
  return 0;
}

// Two members whose data overlap make a small archive expand many times over.
bool spans_overlap(std::vector<data_span>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const data_span& a, const data_span& b) { return a.start < b.start; });
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].start < spans[i - 1].end) return true;
  }
  return false;
}

// Judges a member of the listing against the job: 0 or the refusal.
int judge_listed_member(const expand_job& job, const std::string& name, const unz_file_info64& info,
                        uint64_t& total, int& wanted) {
  if (is_macosx(name)) return 0;
  if (!job.want_name.empty()) {
    if (name != job.want_name) return FAIL(err_archive_contents);
    ++wanted;
  }
  total += info.uncompressed_size;
  if (job.max_size != 0 && total > job.max_size) return FAIL(err_member_too_large);
  return 0;
}

// Reads the whole listing before anything is written: duplicate names,
// overlapping data, an announced size over the bound, and (for an entry's
// archive) any member but the entry's file refuse the archive.
int scan_zip(unzFile zip, const expand_job& job, std::string& log) {
  std::set<std::string> names;
  std::vector<data_span> spans;
  uint64_t total = 0;
  int wanted = 0;
  int err = unzGoToFirstFile(zip);
  for (; err == UNZ_OK; err = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    std::string name;
    err = member_info(zip, info, name);
    if (err != UNZ_OK) {
      log += "unzGetCurrentFileInfo err != UNZ_OK! err=" + std::to_string(err) + "\n";
      return err;
    }
    if (!names.insert(name).second || names.size() > max_members) {
      return FAIL(err_archive_contents);
    }
    err = judge_listed_member(job, name, info, total, wanted);
    data_span span{};
    if (err == 0) err = member_span(zip, info, span);
    if (err != 0) return err;
    spans.push_back(span);
  }
  if (err != UNZ_END_OF_LIST_OF_FILE) return FAIL(err);
  if (!job.want_name.empty() && wanted != 1) return FAIL(err_archive_contents);
  if (spans_overlap(spans)) return FAIL(err_archive_contents);
  return 0;
}

int zip_to_link(unzFile zip, const std::string& dest, expansion& x) {
  std::string target;
  int err = read_link_target(zip, target, x.buffer);
  if (err != 0) return err;
  const std::string root = x.job.root.empty() ? x.job.out_folder : base_prefix + x.job.root;
  if (!link_target_stays_inside(root, dest, target)) return FAIL(err_link_outside);
  return place_symlink(target, dest, x);
}

int zip_member(unzFile zip, expansion& x, const unz_file_info64& info, const std::string& name) {
  const expand_job& job = x.job;
  int err = check_member_path(job.out_folder, name);
  if (err != 0 || is_macosx(name)) return err;
  const std::string dest = job.out_folder + name;
  if (ends_with(name, "/")) {
    err = make_folder(dest);
    return err == EEXIST ? 0 : err;
  }
  if (is_link_member(info)) {
    err = zip_to_link(zip, dest, x);
    if (err != 0) {
      x.out.log += "Zip to symlink failed with error " + std::to_string(err) +
                   ". file = " + site_text() + ". inFile=" + dest + ".\n";
    }
    return err;
  }
  err = zip_file_steps(zip, dest, info, x);
  if (err != 0) {
    x.out.log += "Zip to file failed with error " + std::to_string(err) +
                 ". file = " + site_text() + ". inFile=" + dest + ".\n";
  }
  return err;
}

int zip_members(unzFile zip, expansion& x) {
  int err = scan_zip(zip, x.job, x.out.log);
  if (err != 0) return err;
  err = unzGoToFirstFile(zip);
  for (bool first = true; err == UNZ_OK; first = false) {
    unz_file_info64 info{};
    std::string name;
    err = member_info(zip, info, name);
    if (err != UNZ_OK) {
      x.out.log += "unzGetCurrentFileInfo err != UNZ_OK! err=" + std::to_string(err) + "\n";
      break;
    }
    if (first) x.out.first_name = name;
    err = zip_member(zip, x, info, name);
    if (err != 0) {
      x.out.log += "UNZIP zip_to_file failed with err=" + std::to_string(err) + "\n";
      return err;
    }
    err = unzGoToNextFile(zip);
  }
  return err == UNZ_END_OF_LIST_OF_FILE ? 0 : err;
}

// The OS error of a failed open_regular_file, or 20019 for a file that is
// there but is not a regular file.
int open_failure() {
  return errno == EISDIR || errno == EINVAL ? err_not_regular : errno;
}

// minizip's file opening, limited to regular files (see open_regular_file).
voidpf open_zip_file(voidpf, const void* path, int) {
  const int fd = open_regular_file(static_cast<const char*>(path));
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}

unzFile open_zip(const std::string& path) {
  zlib_filefunc64_def funcs;
  fill_fopen64_filefunc(&funcs);
  funcs.zopen64_file = open_zip_file;
  return unzOpen2_64(path.c_str(), &funcs);
}

// libarchive's view of the opened 7z file.
struct file_source {
  int fd = -1;
  std::vector<char> buffer = std::vector<char>(chunk_size);
};

la_ssize_t source_read(archive*, void* data, const void** block) {
  file_source* src = static_cast<file_source*>(data);
  ssize_t n;
  do {
    n = read(src->fd, src->buffer.data(), src->buffer.size());
  } while (n < 0 && errno == EINTR);
  *block = src->buffer.data();
  return n < 0 ? ARCHIVE_FATAL : n;
}

la_int64_t source_seek(archive*, void* data, la_int64_t offset, int whence) {
  off_t r = lseek(static_cast<file_source*>(data)->fd, offset, whence);
  return r < 0 ? ARCHIVE_FATAL : r;
}

// Unpacks the current 7z entry into writer, which the caller commits.
int entry_7z_to_writer(archive* a, const std::string& dest, atomic_writer& writer, expansion& x) {
  int err = writer.open(dest);
  if (err != 0) return FAIL(err);
  md5_stream md5;
  la_ssize_t n;
  while ((n = archive_read_data(a, x.buffer.data(), x.buffer.size())) > 0) {
    if (!x.take(static_cast<size_t>(n))) return FAIL(err_member_too_large);
    md5.update(x.buffer.data(), static_cast<size_t>(n));
    err = writer.write(x.buffer.data(), static_cast<size_t>(n));
    if (err != 0) return FAIL(err);
    x.report();
  }
  if (n < 0) return FAIL(static_cast<int>(n));
  if (!x.job.want_signature.empty() && md5.finish() != x.job.want_signature) {
    return FAIL(err_signature_mismatch);
  }
  fchmod(writer.fd(), installed_mode(false));
  return 0;
}

// Judges a 7z entry against the job: 0 to unpack it, or the refusal.  Only
// plain files are unpacked; an entry's archive holds its file alone.
int judge_7z_entry(archive_entry* entry, const expand_job& job, bool seen, std::string& name) {
  const char* raw = archive_entry_pathname_utf8(entry);  // as the manifest spells it
  if (raw == nullptr) return FAIL(err_zip_open);
  name = raw;
  if (archive_entry_filetype(entry) != AE_IFREG) return FAIL(err_archive_contents);
  if (!job.want_name.empty() && (seen || name != job.want_name)) {
    return FAIL(err_archive_contents);
  }
  if (job.max_size != 0 && archive_entry_size_is_set(entry) &&
      static_cast<uint64_t>(archive_entry_size(entry)) > job.max_size) {
    return FAIL(err_member_too_large);
  }
  return check_member_path(job.out_folder, name);
}

// An entry's archive keeps its file in the temporary until the index shows
// nothing else follows; other archives put each entry in place at once.
int entries_7z(archive* a, expansion& x) {
  const expand_job& job = x.job;
  atomic_writer held;
  std::string last;  // the held entry's destination
  bool seen = false;
  archive_entry* entry = nullptr;
  for (size_t count = 0;; ++count) {
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return FAIL(count == 0 ? err_zip_open : r);
    if (count >= max_members) return FAIL(err_archive_contents);
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    std::string name;
    int err = judge_7z_entry(entry, job, seen, name);
    if (err == 0) err = entry_7z_to_writer(a, job.out_folder + name, held, x);
    if (err == 0 && job.want_name.empty()) err = finish_member(held, job.out_folder + name, x);
    if (err != 0) return err;
    seen = true;
    last = job.out_folder + name;
  }
  if (job.want_name.empty()) return 0;
  if (!seen) return FAIL(err_archive_contents);
  return finish_member(held, last, x);
}

}  // namespace

bool link_reads_signature(const std::string& link, const std::string& want_signature) {
  const int fd = open_regular_file(link);
  if (fd < 0) return false;
  md5_stream md5;
  std::vector<char> buffer(chunk_size);
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
    md5.update(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return n == 0 && md5.finish() == want_signature;
}

bool link_target_stays_inside(const std::string& root, const std::string& link_path,
                              std::string_view target) {
  if (target.empty() || target[0] == '/' || target.find('\0') != std::string_view::npos) {
    return false;
  }
  if (link_path.compare(0, root.size(), root) != 0) return false;
  // The folders between the root and the link must be real folders, so that
  // ".." climbs exactly the folders the path names; "" and "." name none.
  const std::string_view rel = std::string_view(link_path).substr(root.size());
  int depth = 0;
  for (size_t start = 0, slash = rel.find('/'); slash != std::string_view::npos;
       start = slash + 1, slash = rel.find('/', start)) {
    struct stat st;
    const std::string folder = root + std::string(rel.substr(0, slash));
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    const std::string_view part = rel.substr(start, slash - start);
    if (!part.empty() && part != ".") ++depth;
  }
  // Up at most depth levels first, then only down.
  int ups = 0;
  bool down = false;
  for (size_t start = 0; start <= target.size();) {
    size_t slash = target.find('/', start);
    if (slash == std::string_view::npos) slash = target.size();
    const std::string_view part = target.substr(start, slash - start);
    if (part == "..") {
      if (down) return false;
      ++ups;
    } else if (!part.empty() && part != ".") {
      down = true;
    }
    start = slash + 1;
  }
  return ups <= depth;
}

bool relative_path_stays_inside(std::string_view name) {
  if (name.empty() || name[0] == '/') return false;
  // The disk would see the name cut at a zero byte: not the name checked here.
  if (name.find('\0') != std::string_view::npos) return false;
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return false;  // npos - start: to the end
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

int check_member_path(const std::string& out_folder, std::string_view name) {
  if (!relative_path_stays_inside(name)) return FAIL(err_member_outside);
  // Every folder on the way, checked without its "/", which would follow a link.
  for (size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string path = out_folder + std::string(name.substr(0, slash));
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return FAIL(err_member_outside);
  }
  return 0;
}

expand_outcome expand_archive_zip(const expand_job& job) {
  expand_outcome out;
  const std::string zip_path = base_prefix + job.archive;
  expand_job prefixed = job;
  prefixed.out_folder = base_prefix + job.out_folder;
  unzFile zip = open_zip(zip_path);
  if (zip == nullptr) {
    out.log =
        "OK I am about to report that I could not open a zip file for extraction!\n"
        "That incoming file is " +
        zip_path + "\nIn c-form, it is " + zip_path + "\nThe size is " +
        std::to_string(zip_path.size()) + "\n";
    out.result = FAIL(err_zip_open);
    return out;
  }
  expansion x{prefixed, out};
  out.result = zip_members(zip, x);
  unzClose(zip);
  if (out.result != 0) {
    out.log += "Zip to file failed with error err = " + std::to_string(out.result) +
               ". file = " + site_text() + ". zip_file=" + zip_path +
               ", out_directory=" + prefixed.out_folder + ".\n";
  }
  return out;
}

utf8_names_scope::utf8_names_scope() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 != locale_t{}) old_ = uselocale(utf8);
}

utf8_names_scope::~utf8_names_scope() {
  if (old_ != nullptr) uselocale(old_);
}

expand_outcome expand_archive_7z(const expand_job& job) {
  const utf8_names_scope names;
  expand_outcome out;
  file_source src;
  src.fd = open_regular_file(job.archive);
  if (src.fd < 0) {
    out.result = FAIL(open_failure());
    return out;
  }
  archive* a = archive_read_new();
  archive_read_support_format_7zip(a);
  archive_read_set_read_callback(a, source_read);
  archive_read_set_seek_callback(a, source_seek);
  archive_read_set_callback_data(a, &src);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    out.result = FAIL(err_zip_open);
  } else {
    expansion x{job, out};
    out.result = entries_7z(a, x);
  }
  archive_read_free(a);
  ::close(src.fd);
  return out;
}

expand_outcome expand_archive(const expand_job& job) {
  return ends_with(job.archive, ".7z") ? expand_archive_7z(job) : expand_archive_zip(job);
}

int expand_zip(const std::string& zip_path, const std::string& out_folder, std::string* first_name,
               uint64_t max_size) {
  expand_job job;
  job.archive = zip_path;
  job.out_folder = out_folder;
  job.max_size = max_size;
  expand_outcome out = expand_archive_zip(job);
  qk_log() << out.log;
  if (first_name) *first_name = out.first_name;
  return out.result;
}

int expand_7z(const std::string& archive_path, const std::string& out_folder) {
  expand_job job;
  job.archive = archive_path;
  job.out_folder = out_folder;
  expand_outcome out = expand_archive_7z(job);
  qk_log() << out.log;
  return out.result;
}

int commit_held(const expand_job& job, expand_outcome& out) {
  int err = 0;
  for (const held_member& h : out.held) {
    if (err != 0) {
      unlink(h.temp.c_str());
      continue;
    }
    if (h.link && !job.want_signature.empty() &&
        !link_reads_signature(h.temp, job.want_signature)) {
      out.pending_link = h.temp;
      continue;
    }
    if (rename(h.temp.c_str(), h.destination.c_str()) == 0) continue;
    err = FAIL(errno);
    unlink(h.temp.c_str());
    if (out.result != 0) continue;
    out.result = err;
    if (ends_with(job.archive, ".7z")) continue;  // 7z expansion logs nothing
    out.log += std::string(h.link ? "Zip to symlink" : "Zip to file") + " failed with error " +
               std::to_string(err) + ". file = " + site_text() + ". inFile=" + h.destination +
               ".\nUNZIP zip_to_file failed with err=" + std::to_string(err) +
               "\nZip to file failed with error err = " + std::to_string(err) +
               ". file = " + site_text() + ". zip_file=" + base_prefix + job.archive +
               ", out_directory=" + base_prefix + job.out_folder + ".\n";
  }
  out.held.clear();
  return err;
}

void discard_held(expand_outcome& out) {
  for (const held_member& h : out.held) unlink(h.temp.c_str());
  out.held.clear();
  if (!out.pending_link.empty()) unlink(out.pending_link.c_str());
  out.pending_link.clear();
}

uint64_t size_limit_from_kb(double kb) {
  constexpr double max_kb = 1e12;  // a petabyte: more than any product file
  if (!(kb > 0)) kb = 0;
  if (kb > max_kb) kb = max_kb;
  return static_cast<uint64_t>(kb + 1) * 1024;
}
