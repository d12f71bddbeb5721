#include "installer/destination.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/picker.h"
#include "installer/manifest.h"
#include "installer/state.h"

ALERT_UNIT("utils");

namespace {

bool folder_failed(int r) {
  return r != 0 && r != EEXIST;
}

// /a, /a/b, /a/b/c for /a/b/c/; stops at the first failure.
void make_destination_chain() {
  const std::string whole = dest_dir_path.substr(0, dest_dir_path.size() - 1);
  for (size_t i = 1; i <= whole.size(); ++i) {
    if (i < whole.size() && whole[i] != '/') continue;
    const std::string prefix = whole.substr(0, i);
    const int r = make_folder(prefix);
    if (folder_failed(r)) {
      report_folder_error(prefix, r);
      return;
    }
  }
}

// The folder of every file the installation puts in place, relative.  Only
// those: the folders above them are walked (walk_folders), never stored, so
// that a path of many folders costs no more memory than its own text.
std::set<std::string> manifest_folders() {
  std::set<std::string> folders;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (e.sig_want == "GONE" || !entry_applies(i, last, e.kind_code)) continue;
    const size_t first = e.path.find('/');
    const std::string_view rel = first == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(e.path).substr(first + 1);
    const size_t cut = rel.rfind('/');
    if (cut != std::string_view::npos && cut > 0) folders.emplace(rel.substr(0, cut));
  }
  return folders;
}

// Calls fn with each folder of folders and each folder above them, a folder
// before those inside it, skipping the ones the previous folder's walk gave;
// stops when fn returns false.  A walk ends at the first folder whose path
// is too long for the system.
template <typename F>
void walk_folders(const std::set<std::string>& folders, F&& fn) {
  std::string_view previous;
  for (const std::string& folder : folders) {
    const size_t common = static_cast<size_t>(
        std::mismatch(folder.begin(), folder.end(), previous.begin(), previous.end()).first -
        folder.begin());
    for (size_t cut = folder.find('/');; cut = folder.find('/', cut + 1)) {
      const size_t n = cut == std::string::npos ? folder.size() : cut;
      if (dest_dir_path.size() + n >= PATH_MAX) break;
      const bool walked = n <= common && (n == previous.size() || previous[n] == '/');
      if (n > 0 && !walked && !fn(folder.substr(0, n))) return;
      if (cut == std::string::npos) break;
    }
    previous = folder;
  }
}

}  // namespace

bool is_existing_install() {
  std::vector<std::string> names;
  std::vector<int> kinds;
  if (list_folder(dest_dir_path, list_all, names, kinds) == 0) return false;
  static const char* const words[4] = {"Airfoils", "Instructions", "Output", "Resources"};
  bool found[4] = {false, false, false, false};
  for (size_t i = 0; i < names.size(); ++i) {
    if (kinds[i] != 1) continue;
    for (int w = 0; w < 4; ++w) found[w] = found[w] || names[i].find(words[w]) != std::string::npos;
  }
  return found[0] && found[1] && found[2] && found[3];
}

void make_install_folders() {
  note_destination_owner();
  if (!dest_dir_path.empty()) make_destination_chain();
  const std::set<std::string> folders = manifest_folders();
  walk_folders(folders, [](const std::string& rel) {
    const int r = make_folder(dest_dir_path + rel);
    if (folder_failed(r)) report_folder_error(dest_dir_path + rel, r);
    return !folder_failed(r);
  });
  for (const char* rel : fixed_install_folders) {
    const int r = make_folder(dest_dir_path + rel);
    if (folder_failed(r)) report_folder_error(dest_dir_path + rel, r);
  }
  remove_leftover_temp_files(dest_dir_path);
  walk_folders(folders, [](const std::string& rel) {
    remove_leftover_temp_files(dest_dir_path + rel + "/");
    return true;
  });
}

void (*folder_error_hook)(const std::string& path, int error) = nullptr;

void report_folder_error(const std::string& path, int error) {
  if (folder_error_hook) {
    folder_error_hook(path, error);
    return;
  }
  // Users quote "utils 177": a folder of the destination could not be made.
  ALERT_AT("utils", 177, t_alert,
           "I am unable to install or update Volarix. An error occurred while creating new "
           "folders. Make sure you are installing to a directory that you have access to!",
           "Error: " + error_text(error), "Install Location: " + dest_dir_path,
           "Install Path:" + path);
}

std::string as_folder_path(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

std::string destination_problem(const std::string& path) {
  if (path.empty()) return "it names no folder";
  if (path.size() >= PATH_MAX) {
    return "it is " + std::to_string(path.size()) + " bytes long, and the system takes at most " +
           std::to_string(PATH_MAX - 1);
  }
  size_t start = 0;
  while (start < path.size()) {
    size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    if (stop - start > NAME_MAX) {
      return "a folder name in it is " + std::to_string(stop - start) +
             " bytes long, and the system takes at most " + std::to_string(NAME_MAX);
    }
    start = stop + 1;
  }
  return {};
}

void take_picked_folder(const std::string& picked) {
  dest_dir_path = as_folder_path(picked);
  // A folder that holds no installation gets a product folder inside it,
  // named by the DVD only when that name is one plain folder name.
  if (!is_existing_install()) {
    const bool plain = version_name != not_yet_scanned && is_plain_folder_name(version_name);
    dest_dir_path += (plain ? version_name : std::string("Volarix 9")) + "/";
  }
}

bool pick_destination() {
  for (;;) {
    char buffer[picker_buffer_size] = {};
    dest_dir_path.copy(buffer, picker_buffer_size - 1);
    if (!pick_folder("Pick a folder to install Volarix to! Be sure to pick your existing folder "
                     "if you already have one!",
                     "This is my Volarix destination", dest_dir_path, buffer)) {
      return false;
    }
    const std::string before = dest_dir_path;
    take_picked_folder(buffer);
    const std::string problem = destination_problem(dest_dir_path);
    if (problem.empty()) return true;
    report_destination_problem(dest_dir_path, problem);
    dest_dir_path = before;  // and the user picks again
  }
}

namespace {

// The path as an alert shows it: a folder name too long for one line of the
// panel (the wrapping cannot break it) is cut in its middle.
std::string shown_path(const std::string& path) {
  constexpr size_t longest = 40, kept = 16;
  std::string shown;
  size_t start = 0;
  while (start <= path.size()) {
    size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    const std::string name = path.substr(start, stop - start);
    shown += name.size() > longest ? name.substr(0, kept) + "..." + name.substr(name.size() - kept)
                                   : name;
    if (stop < path.size()) shown += '/';
    start = stop + 1;
  }
  return shown;
}

}  // namespace

void report_destination_problem(const std::string& path, const std::string& problem) {
  qk_log() << "I cannot install into " << path << ": " << problem << ".\n";
  ALERT(t_alert, "I cannot install Volarix into this folder!", shown_path(path),
        "The reason: " + problem + ".", "Please pick another folder.");
}

bool destination_renamable = false;

void note_destination_owner() {
  struct stat st;
  destination_renamable = is_existing_install() || lstat(dest_dir_path.c_str(), &st) != 0;
}

void remove_leftover_temp_files(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> leftovers;
  while (dirent* d = readdir(dir)) {
    if (is_temp_file_name(d->d_name)) leftovers.push_back(d->d_name);
  }
  closedir(dir);
  for (const std::string& name : leftovers) unlink((folder + name).c_str());
}
