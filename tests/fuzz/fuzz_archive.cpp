#include "tests/fuzz/fuzz_archive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "tests/fuzz/fuzz_support.h"

namespace {

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

void expect_only(const std::string& folder, const std::set<std::string>& wanted) {
  const std::set<std::string> found = names_in(folder);
  for (const std::string& n : found) {
    if (!wanted.count(n)) fuzz_finding("a member escaped its folder: " + folder + n);
  }
}

}  // namespace

int fuzz_one_archive(const uint8_t* data, size_t size, const char* archive_name, expand_fn expand) {
  install_fuzz_hooks();
  const std::string level1 = scratch_folder() + "a/";
  const std::string level2 = level1 + "b/";
  const std::string out = level2 + "out/";
  remove_tree(level1);
  ::mkdir(level1.c_str(), 0700);
  ::mkdir(level2.c_str(), 0700);
  ::mkdir(out.c_str(), 0700);
  const std::string archive = write_input(data, size, std::string("a/b/") + archive_name);
  run_guarded([&] { expand({archive, out, ""}); });
  expect_only(scratch_folder(), {"a"});
  expect_only(level1, {"b"});
  expect_only(level2, {archive_name, "out"});
  return 0;
}
