// Writing zip and 7z archives: the DVD maker's archives and the tests'
// fixtures.  A member's content comes from memory or streams from a file on
// disk in chunks.  Zip members keep their Unix mode and modification time (the
// archive is marked as made on Unix); 7z members keep name and content.
//
// Functions return 0 or an error number (the OS's, or the library's code).
#pragma once

#include <ctime>
#include <string>
#include <vector>

enum class member_kind { file, folder, link };

struct member_spec {
  std::string name;    // as stored; folders end in "/"
  std::string data;    // content (or link target) when source is empty
  std::string source;  // a file whose content is streamed instead
  member_kind kind = member_kind::file;
  unsigned mode = 0644;         // Unix permission bits
  time_t mtime = 0;             // 0: now
  bool unix_attributes = true;  // false: external attributes 0
  bool stored = false;          // no compression (tests flip bytes in stored data)
};

int write_zip(const std::string& path, const std::vector<member_spec>& members);
int write_7z(const std::string& path, const std::vector<member_spec>& members);
