// xmap: read-only whole-file mapping with a cursor and the tokenising
// operations every text format of the program is parsed with, plus the common
// file header (check_file reads it, ouf_open writes it).
//
// A missing or unreadable file is not an error here: exists() is false and
// check_file returns 0.  Only a regular file is ever opened: a FIFO, a device,
// a socket or a folder reads as missing (opened non-blocking, so that a FIFO
// never hangs the open).  A path holding "\" or ":", a path over 499 bytes, an
// unknown header kind or a binary read past the end are programmer errors and
// raise t_exit alerts: a caller holding a path from outside (the user, the
// settings, the mount table) asks xmap_path_problem first.  Mapping failures
// are logged (and alerted for out-of-memory).  Strings returned are copies;
// byte pointers live as long as the object.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>

enum file_kind { file_kind_binary = 10000, file_kind_text = 10001 };

class xmap {
 public:
  explicit xmap(const std::string& path);
  ~xmap();
  xmap(const xmap&) = delete;
  xmap& operator=(const xmap&) = delete;

  bool exists() const { return mapped_; }
  // Returns the version when it is one of `accepted` (a list ended by 0, or
  // the whole list), else 0.  With a type word the cursor ends on the first
  // body token.
  int check_file(int kind, std::initializer_list<int> accepted, const char* type_word,
                 std::string* comment_out = nullptr);
  void read_n_rev(void* dest, size_t n);

  bool at_end() const { return cur_ >= end_; }
  void skip_blanks();
  void skip_white();
  void skip_line();
  std::string read_word();
  std::string read_line();
  int read_int();
  bool match_word(const char* keyword);

  const char* begin() const { return begin_; }
  const char* cursor() const { return cur_; }
  const char* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  void set_cursor(const char* p) { cur_ = p; }

  std::string name;  // shown in the "Bad check_file type!" report
  int32_t swap = 0;  // a binary header announced big-endian order

 private:
  void release();

  const char* begin_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  bool mapped_ = false;
  int fd_ = -1;
};

// Why the mapped reader would refuse path with a t_exit report ("\" or ":" in
// it, or base_prefix + path over 499 bytes), or nullptr when it accepts it.
const char* xmap_path_problem(const std::string& path);

// Character classes of the tokenizer.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_line_end(char c) {
  return c == '\0' || c == '\r' || c == '\n';
}
inline bool is_separator(char c) {
  return is_blank(c) || is_line_end(c);
}

// The program's single shared output file.  ouf_open writes the header into
// a temporary file beside `path`; ouf_close puts the file in place atomically
// (fsynced first when durable).  A file still open when ouf_open is called
// again is closed first, durably, as by ouf_close.  Returns false (after its
// alert) when the file cannot be created.
bool ouf_open(const std::string& path, int kind, int version, const std::string& notice);
std::ostream& ouf();
// 0 or an error number; on failure the old file at path is untouched.
int ouf_close(bool durable);
