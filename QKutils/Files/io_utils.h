// The file layer: path conventions, the base-folder prefix, case-insensitive
// path resolution, the small disk operations of the installer, and the one
// way a file is replaced (atomic_writer).
//
// Paths use "/" only; a folder path ends in "/", a file path never does.
// Disk operations return 0 or the operating system's error number and record
// error_site on failure; a folder path without its "/" given to list_folder is
// a programmer error and raises a t_exit alert.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern std::string base_prefix;  // empty for the whole run
extern bool case_fix_enabled;    // set by find_own_folder

// Where the last failure of this thread happened; only feeds log lines.
struct error_site_t {
  const char* unit = "";
  int line = 0;
};
extern thread_local error_site_t error_site;
#define RECORD_ERROR_SITE(unit_name) (error_site = error_site_t{unit_name, __LINE__})

// Makes a path that differs from the disk only in letter case name the
// existing file; components that match nothing are left as they are.
void fix_path_case(std::string& path);

int make_folder(const std::string& folder);  // one level, mode 755; 17 when it exists
// Replaces path by base_prefix + path; a path ending in "/" removes an empty
// folder, any other path unlinks a file.  An empty path gives 2.
int delete_file(std::string& path);
// Renames folder + old_name to folder + new_name, never over an existing
// entry of the new name (an empty folder or a link would silently go):
// EEXIST then.
int rename_file(const std::string& folder, const std::string& old_name,
                const std::string& new_name);

enum list_filter { list_all = 0, list_folders = 1 };
// Lists folder (ending in "/") sorted case-insensitively; hidden entries are
// dropped.  Kind 1 is a folder, 0 a plain entry, 2..19 a known extension.
int list_folder(const std::string& folder, int filter, std::vector<std::string>& names,
                std::vector<int>& kinds);
int extension_kind(const std::string& name);

bool file_exists(const std::string& path);

// Opens path for reading when it names a regular file: O_RDONLY, O_NONBLOCK
// (opening a FIFO never waits for a writer) and O_CLOEXEC, then fstat.  The
// descriptor (its status in *st when given), or -1 with errno set: the open's
// own error, EISDIR for a folder, EINVAL for any other file that is not
// regular.  Nothing is reported.  The mapped reader, file signatures, the
// line reader (read_line_pieces) and the mount-table walk open through it.
int open_regular_file(const std::string& path, struct stat* st = nullptr);

// The user's umask as it was when the program started.
mode_t process_umask();

// Reads a text file through a buffer of line_piece_size bytes: a line of up
// to 511 bytes (its "\n" included) arrives whole, a longer one in pieces of at
// most 511 bytes.  piece_fn gets each piece's exact bytes and whether the piece
// begins a line, so that a caller judges a line by its first piece only and
// never mistakes the middle of a long line for the start of one.  False, with
// errno from the open, when the file cannot be opened.
inline constexpr size_t line_piece_size = 512;
bool read_line_pieces(const std::string& path,
                      const std::function<void(std::string_view piece, bool line_start)>& piece_fn);

// Temporary files of atomic_writer start with this; a later run may remove
// any it finds, since they are never a finished file.
inline constexpr const char* temp_file_prefix = ".vxtmp-";
// Exactly the names the writer makes: the prefix and mkstemp's six letters
// or digits.  Nothing else is ever swept as a leftover.
inline bool is_temp_file_name(std::string_view name) {
  const std::string_view prefix = temp_file_prefix;
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Replaces a file without ever leaving it half-written: the data goes to a
// temporary file in the target's folder, which is renamed over the target
// only on commit.  Destroying an uncommitted writer removes the temporary.
// The disk's write-out of a large file starts every few megabytes as it is
// written (without waiting for it), so a flush at the end finds little left.
class atomic_writer {
 public:
  atomic_writer() = default;
  atomic_writer(const atomic_writer&) = delete;
  atomic_writer& operator=(const atomic_writer&) = delete;
  ~atomic_writer() { discard(); }

  int open(const std::string& target);       // 0 or errno
  int write(const void* data, size_t size);  // 0 or errno (ENOSPC for a short write)
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_; }
  // fsyncs first when durable; closes and renames over the target.  0 or errno;
  // on failure the temporary is removed and the target is untouched.
  int commit(bool durable);
  // Closes the finished temporary without renaming it and hands its name to
  // the caller, who renames it over the target later (or removes it); the
  // disk's write-out of its data starts now.  0, or errno with the temporary
  // removed.
  int hold(std::string& temp);
  void discard();

 private:
  static constexpr uint64_t writeout_step = 8 << 20;
  int fd_ = -1;
  std::string temp_;
  std::string target_;
  uint64_t written_ = 0;      // bytes written so far
  uint64_t written_out_ = 0;  // of which the disk's write-out has been started
};

// Writes a whole file through atomic_writer.
int write_file_atomic(const std::string& target, const std::string& data, bool durable);

// Flushes the file system that holds path to disk (one call at the end of a run).
void sync_file_system(const std::string& path);

// Whether path lies on an optical disc's file system (ISO 9660 or UDF), where
// reads are slow to seek and best done one at a time.  False when it cannot
// be told.
bool on_optical_disc(const std::string& path);
