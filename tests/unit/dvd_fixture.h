// Test helpers for the engine: product trees written from tables, DVDs made
// with the DVD maker, and the installer's process-wide state pointed at them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "QKutils/OOPS_cpp/dvd.h"
#include "installer/examine.h"
#include "installer/manifest.h"
#include "installer/questions.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "installer/work.h"
#include "temp_tree.h"
#include "tools/mkdvd/dvd_maker.h"

// relative path -> content; a content starting with "->" makes a link.
using product_tree = std::map<std::string, std::string>;

inline void write_tree(const std::string& root, const product_tree& files) {
  for (const auto& [rel, content] : files) {
    if (content.compare(0, 2, "->") == 0) {
      put_file(root + rel + ".dummy", "");
      std::remove((root + rel + ".dummy").c_str());
      symlink(content.substr(2).c_str(), (root + rel).c_str());
    } else {
      put_file(root + rel, content);
    }
  }
}

// Makes t/dvd/ from the versions (oldest first), product folder "Volarix 10".
inline void make_test_dvd(const temp_tree& t, const std::vector<product_tree>& versions,
                          const std::vector<platform_rule>& rules = {}) {
  dvd_options o;
  o.out = t / "dvd";
  o.name = "Volarix 10";
  o.rules = rules;
  o.force = true;
  for (size_t i = 0; i < versions.size(); ++i) {
    std::string name = "v";  // appended: g++ 12 misjudges a prefix insert here
    name += std::to_string(i);
    const std::string root = t / name;
    mkdir(root.c_str(), 0755);
    write_tree(root + "/", versions[i]);
    o.versions.push_back(root);
  }
  std::string message;
  ASSERT_EQ(make_dvd(o, message), 0) << message;
}

// Points the installer at t/dvd/ and the destination t/dest/, resets its
// state, and reads the manifest (which examines the destination).
inline int load_test_dvd(const temp_tree& t) {
  reset_installer_state();
  reset_settings();
  platform_files_changed = false;
  all_done = false;
  modified_question_hook = nullptr;
  dvd_path = t / "dvd/";
  dest_dir_path = t / "dest/";
  temp_folder = t / "tmp/";
  mkdir(temp_folder.c_str(), 0755);
  if (!read_dvd_version()) return -1;
  if (expand_zip(dvd_path + version_name + "/directory.txt.zip", temp_folder) != 0) return -2;
  return read_manifest(temp_folder + "directory.txt", "test");
}

// The history whose current entry's path ends with rel.
inline int history_of(const std::string& rel) {
  for (size_t i = 0; i < work_list.size(); ++i) {
    const std::string& p = work_list[i].back().path;
    if (p.size() >= rel.size() && p.compare(p.size() - rel.size(), rel.size(), rel) == 0 &&
        (p.size() == rel.size() || p[p.size() - rel.size() - 1] == '/')) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
