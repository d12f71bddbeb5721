/*
 * Runs one fuzz input through an archive expander twice under run_guarded: once plainly, then as
 * an entry's archive wanting a single member named f of at most 1 MiB. Beforehand it clears and
 * rebuilds the a/b/out chain below the scratch folder and writes the input into a/b/. Afterwards,
 * each level must hold only its known names. Every link in out must lead inside out.
 */
#include "tests/fuzz/fuzz_archive.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  // When opendir fails the set stays empty, so a missing folder counts as holding nothing.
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
    // Only extra names are reported; a wanted name that is absent is not a finding.
    if (!wanted.count(n)) fuzz_finding("a member escaped its folder: " + folder + n);
  }
}

// Where target leads from folder, by name alone; empty when it climbs above
// the top of folder's path.
std::string lexical_join(const std::string& folder, const std::string& target) {
  std::vector<std::string> parts;
  // A relative target is appended to folder, which therefore ends in a slash.
  const std::string whole = target[0] == '/' ? target : folder + target;
  size_t start = 0;
  // Using <= lets the piece after the last slash count; "/t/x/../y" yields parts t and y, so
  // "/t/y/".
  while (start <= whole.size()) {
    size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& p : parts) joined += "/" + p;
  // The trailing slash makes the prefix test exact: top "/t/out/" does not match "/t/outside/".
  return joined + "/";
}

// Every link below folder leads inside top, by name and, where it resolves,
// on disk.
void expect_links_inside(const std::string& folder, const std::string& top, int depth = 0) {
  // Recursion stops sixteen folders down.
  if (depth > 16) return;
  for (const std::string& n : names_in(folder)) {
    const std::string path = folder + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    // lstat does not follow links, so a link to a folder is checked but not descended.
    if (S_ISDIR(st.st_mode)) expect_links_inside(path + "/", top, depth + 1);
    if (!S_ISLNK(st.st_mode)) continue;
    char target[4097];
    const ssize_t len = ::readlink(path.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    const std::string joined = lexical_join(folder, std::string(target, static_cast<size_t>(len)));
    if (joined.compare(0, top.size(), top) != 0) fuzz_finding("a link leads out: " + path);
    char resolved[PATH_MAX];
    // A dangling link fails realpath and gets only the lexical check above.
    if (::realpath(path.c_str(), resolved) != nullptr &&
        (std::string(resolved) + "/").compare(0, top.size(), top) != 0) {
      fuzz_finding("a link resolves outside: " + path);
    }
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
  // The same input as an entry's archive: one member of a known name, bounded.
  expand_job bound(archive, out, "");
  bound.want_name = "f";
  bound.max_size = 1 << 20;
  run_guarded([&] { expand(bound); });
  expect_only(scratch_folder(), {"a"});
  expect_only(level1, {"b"});
  // archive_name is the input that write_input placed beside out.
  expect_only(level2, {archive_name, "out"});
  expect_links_inside(out, out);
  return 0;
}
