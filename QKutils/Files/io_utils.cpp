#include "QKutils/Files/io_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenH/qk_string.h"

ALERT_UNIT("QKutils/Files/io_utils");

std::string base_prefix;
bool case_fix_enabled = false;
thread_local error_site_t error_site;

// Read during static initialisation, before any thread exists: reading the
// umask means setting it, which must never happen while workers create files.
static const mode_t start_umask = [] {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}();

mode_t process_umask() {
  return start_umask;
}

// Finds the entry of folder whose name equals name without regard to case;
// an exact match wins over other spellings.
static bool find_entry_case(const std::string& folder, std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  std::string found;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    if (name == e->d_name) {
      found = name;
      any = true;
      break;
    }
    if (!any && strcasecmp(name.c_str(), e->d_name) == 0) {
      found = e->d_name;
      any = true;
    }
  }
  closedir(dir);
  if (any) name = found;
  return any;
}

// Where the components to fix begin: after the deepest folder of path that
// exists as spelt (each of its components then matches exactly, and an exact
// spelling wins anyway), or at the root.  A missing file in an existing folder
// costs one listing, not one per folder from the root.
static size_t spelt_prefix_end(const std::string& path) {
  const size_t root = path[0] == '/' ? 1 : 0;
  struct stat st;
  for (size_t pos = path.size() - 1; pos > 0;) {
    const size_t slash = path.rfind('/', pos - 1);
    if (slash == std::string::npos || slash + 1 <= root) break;
    if (stat(path.substr(0, slash + 1).c_str(), &st) == 0) return slash + 1;
    pos = slash;
  }
  return root;
}

void fix_path_case(std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) == 0) return;
  size_t start = spelt_prefix_end(path);
  while (start < path.size()) {
    size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    std::string folder = start == 0 ? "." : path.substr(0, start);
    std::string component = path.substr(start, stop - start);
    if (!component.empty()) {
      if (!find_entry_case(folder, component)) return;
      path.replace(start, component.size(), component);
    }
    start = stop + 1;
  }
}

static std::string strip_slash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

int make_folder(const std::string& folder) {
  if (mkdir(strip_slash(folder).c_str(), 0755) == 0) return 0;
  int err = errno;
  RECORD_ERROR_SITE(alert_unit_name);
  return err;
}

int delete_file(std::string& path) {
  path = base_prefix + path;
  if (path.empty()) return 2;
  int rc = ends_with(path, "/") ? rmdir(strip_slash(path).c_str()) : unlink(path.c_str());
  if (rc == 0) return 0;
  int err = errno;
  RECORD_ERROR_SITE(alert_unit_name);
  return err;
}

int rename_file(const std::string& folder, const std::string& old_name,
                const std::string& new_name) {
  const std::string from = folder + old_name, to = folder + new_name;
  int r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL) {  // a file system without the flag
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
    } else {
      r = rename(from.c_str(), to.c_str());
    }
  }
  if (r == 0) return 0;
  int err = errno;
  RECORD_ERROR_SITE(alert_unit_name);
  return err;
}

int extension_kind(const std::string& name) {
  static const struct {
    const char* ext;
    int kind;
  } table[] = {{".BMP", 2},  {".PNG", 2},  {".ACF", 3},  {".AFL", 4},  {".WPN", 5},  {".WAV", 6},
               {".OBJ", 7},  {".FDR", 8},  {".SIT", 9},  {".SMO", 10}, {".FMS", 11}, {".TRA", 13},
               {".CAR", 14}, {".SPA", 15}, {".REG", 16}, {".DSF", 17}, {".HGT", 18}, {".TXT", 19}};
  if (name.size() < 4) return -1;
  const char* tail = name.c_str() + name.size() - 4;
  for (const auto& row : table) {
    if (strcasecmp(tail, row.ext) == 0) return row.kind;
  }
  return -1;
}

static bool name_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

int list_folder(const std::string& folder, int filter, std::vector<std::string>& names,
                std::vector<int>& kinds) {
  names.clear();
  kinds.clear();
  std::string path = base_prefix + folder;
  if (path.size() > 1 && path.back() != '/') {
    ALERT(t_exit, "Working path does not appear to be a directory!",
          "This is not consistent with my labelling practices!",
          "I need to end all paths with the directory indicator!", path);
  }
  DIR* dir = opendir(path.empty() ? "." : path.c_str());
  if (!dir) return 0;
  std::vector<std::pair<std::string, int>> entries;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden entries
    struct stat st;
    if (stat((path + name).c_str(), &st) != 0) continue;
    int kind = S_ISDIR(st.st_mode) ? 1 : 0;
    int ext = extension_kind(name);
    if (ext >= 0) kind = ext;
    if (filter == list_folders && kind != 1) continue;
    entries.emplace_back(std::move(name), kind);
  }
  closedir(dir);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
  for (auto& [name, kind] : entries) {
    names.push_back(std::move(name));
    kinds.push_back(kind);
  }
  return static_cast<int>(names.size());
}

int open_regular_file(const std::string& path, struct stat* st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat own;
  struct stat* info = st ? st : &own;
  if (fstat(fd, info) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(info->st_mode)) {
    ::close(fd);
    errno = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

bool file_exists(const std::string& path) {
  // Any length is data here: fix_path_case works on paths of every length,
  // and a path the system cannot take simply does not exist.
  std::string full = base_prefix + path;
  if (case_fix_enabled) fix_path_case(full);
  struct stat st;
  return stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool read_line_pieces(const std::string& path,
                      const std::function<void(std::string_view, bool)>& piece_fn) {
  // Only a regular file is opened (non-blocking: a FIFO never hangs the
  // open); anything else cannot be opened, with errno telling why.
  const int fd = open_regular_file(path);
  if (fd < 0) return false;
  std::FILE* f = fdopen(fd, "r");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  char piece[line_piece_size];
  bool line_start = true;
  for (;;) {
    size_t n = 0;
    int c = 0;
    while (n + 1 < sizeof piece && (c = std::getc(f)) != EOF) {
      piece[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (n == 0) break;
    piece_fn(std::string_view(piece, n), line_start);
    line_start = piece[n - 1] == '\n';
    if (c == EOF) break;
  }
  std::fclose(f);
  return true;
}

int atomic_writer::open(const std::string& target) {
  discard();
  path_parts parts = split_last_component(target);
  std::string tmpl = parts.folder + temp_file_prefix + "XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    int err = errno;
    RECORD_ERROR_SITE(alert_unit_name);
    return err;
  }
  fchmod(fd, 0666 & ~process_umask());
  fd_ = fd;
  temp_ = tmpl;
  target_ = target;
  written_ = written_out_ = 0;
  return 0;
}

int atomic_writer::write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      RECORD_ERROR_SITE(alert_unit_name);
      return err;
    }
    p += n;
    size -= static_cast<size_t>(n);
    written_ += static_cast<uint64_t>(n);
  }
  // A large file starts its write-out as it goes, so that the disk works
  // while the rest is produced rather than all at the end.
  if (written_ - written_out_ >= writeout_step) {
    sync_file_range(fd_, static_cast<off_t>(written_out_),
                    static_cast<off_t>(written_ - written_out_), SYNC_FILE_RANGE_WRITE);
    written_out_ = written_;
  }
  return 0;
}

int atomic_writer::commit(bool durable) {
  int err = 0;
  if (durable && fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    RECORD_ERROR_SITE(alert_unit_name);
    unlink(temp_.c_str());
  }
  temp_.clear();
  return err;
}

int atomic_writer::hold(std::string& temp) {
  // Starting the write-out here spreads the disk's work over the run, so the
  // flush at its end has little left to wait for.
  sync_file_range(fd_, static_cast<off_t>(written_out_), 0, SYNC_FILE_RANGE_WRITE);
  const int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (err != 0) {
    RECORD_ERROR_SITE(alert_unit_name);
    unlink(temp_.c_str());
  } else {
    temp = temp_;
  }
  temp_.clear();
  return err;
}

void atomic_writer::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

int write_file_atomic(const std::string& target, const std::string& data, bool durable) {
  atomic_writer w;
  int err = w.open(target);
  if (err == 0) err = w.write(data.data(), data.size());
  if (err == 0) err = w.commit(durable);
  return err;
}

void sync_file_system(const std::string& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  ::close(fd);
}

bool on_optical_disc(const std::string& path) {
  constexpr long iso9660_magic = 0x9660, udf_magic = 0x15013346;
  struct statfs fs;
  if (statfs(path.empty() ? "." : path.c_str(), &fs) != 0) return false;
  return fs.f_type == iso9660_magic || fs.f_type == udf_magic;
}
