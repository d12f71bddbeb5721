// Test helpers: a temporary folder removed at the end of the test, and small
// file utilities for building trees in it.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline int remove_tree_entry(const char* path, const struct stat*, int, FTW*) {
  return std::remove(path);
}

class temp_tree {
 public:
  temp_tree() {
    char tmpl[] = "/tmp/vx-test-XXXXXX";
    root_ = std::string(mkdtemp(tmpl)) + "/";
  }
  ~temp_tree() { nftw(root_.c_str(), remove_tree_entry, 16, FTW_DEPTH | FTW_PHYS); }
  temp_tree(const temp_tree&) = delete;
  temp_tree& operator=(const temp_tree&) = delete;

  // root ends in "/".
  const std::string& root() const { return root_; }
  std::string operator/(const std::string& rel) const { return root_ + rel; }

 private:
  std::string root_;
};

// Writes text to path, creating the folders above it.
inline void put_file(const std::string& path, const std::string& text) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string get_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists_no_follow(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Number of entries of folder whose names start with prefix.
inline int count_named(const std::string& folder, const std::string& prefix) {
  int n = 0;
  auto count = [&](const std::string& f, auto& self) -> void {
    DIR* d = opendir(f.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (name.compare(0, prefix.size(), prefix) == 0) ++n;
      if (e->d_type == DT_DIR) self(f + name + "/", self);
    }
    closedir(d);
  };
  count(folder, count);
  return n;
}
