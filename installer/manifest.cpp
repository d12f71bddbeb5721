#include "installer/manifest.h"

#include <cstring>
#include <string_view>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/progress.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/work.h"

std::vector<FileHistory> work_list;

namespace {

long entries_counted = 0;  // for the progress panel; never reset

// A keyword followed by a blank (a line end does not count).
bool take_keyword(xmap& m, const char* keyword) {
  const size_t n = std::strlen(keyword);
  if (static_cast<size_t>(m.end() - m.cursor()) <= n) return false;
  if (std::memcmp(m.cursor(), keyword, n) != 0 || !is_blank(m.cursor()[n])) return false;
  m.set_cursor(m.cursor() + n);
  return true;
}

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

void newer_format_alert(const std::string& path) {
  show_alert(0,
             "OK I am checking the Corvane servers and I am finding file formats that are newer "
             "than I can understand!",
             "In other words, you need to get a new installer!",
             "Please download the newest installer from the download section of the Corvane web "
             "site.",
             path, t_alert, "utils", 141);
  install_state = 2;
  quit_flag = true;
}

void read_file_line(xmap& m, const std::string& dir, std::string& previous,
                    const std::string& message) {
  ManifestEntry e;
  e.kind_code = clamp(m.read_int(), 0, 4);
  e.platform = clamp(m.read_int(), 0, 6);
  e.aux_number = m.read_int();
  e.download_kb = static_cast<float>(m.read_int());
  e.disk_kb = static_cast<float>(m.read_int());
  e.sig_want = m.read_word();
  const std::string name = m.read_line();
  m.skip_white();
  if (net_edition &&
      (contains(name, "900 red terrain") || contains(name, "Earth Orbit Textures"))) {
    return;
  }
  e.path = dir + name;
  if (e.path.empty() || ends_with(e.path, "/")) {
    show_alert(0, "I am reading the directory text file and found a path that has no file!",
               "This is impossible to download or delete!", "It is:", e.path, t_exit, "utils", 664);
  }
  // The work installs and deletes at destination + path: a path that leaves
  // the destination would let a manifest touch the user's other files.
  if (!relative_path_stays_inside(e.path)) {
    qk_log() << "Skipping a manifest entry outside the destination: " << e.path << "\n";
    return;
  }
  if (work_list.empty() || e.path != previous) work_list.emplace_back();
  previous = e.path;
  work_list.back().push_back(e);
  if (entries_counted++ % 500 == 0) {
    draw_scan_progress(0.0f, static_cast<float>(m.cursor() - m.begin()),
                       static_cast<float>(m.size()), 0, message, name);
  }
}

void parse_body(xmap& m, const std::string& message) {
  std::string dir, previous;
  while (!m.at_end()) {
    m.skip_blanks();
    if (take_keyword(m, "DIR")) {
      dir = m.read_line();
      m.skip_white();
    } else if (take_keyword(m, "FILE")) {
      read_file_line(m, dir, previous, message);
    } else {
      m.skip_line();
    }
  }
}

}  // namespace

int read_manifest(const std::string& path, const std::string& message) {
  const int state = parse_manifest(path, message);
  if (state == 3) examine_destination(message);
  return state;
}

int parse_manifest(const std::string& path, const std::string& message) {
  emptied_folders.clear();
  total_download_kb = 0.0f;
  total_disk_kb = 0.0f;
  work_list.clear();
  xmap m(path);
  if (!m.exists()) {
    show_alert(0, "I tried to read a directory file that does not exist!", "The file is:", path, "",
               t_exit, "utils", 633);
    return 2;
  }
  if (m.check_file(file_kind_text, {840, 900}, "INSTALLER") == 0) {
    if (net_edition) newer_format_alert(path);
    return 2;
  }
  parse_body(m, message);
  return 3;
}

bool platform_applies(int platform, int os) {
  switch (platform) {
    case 0:
      return true;
    case 1:
      return os == 1;
    case 2:
      return os == 2;
    case 3:
    case 6:
      return os == 3;
    default:
      return false;
  }
}

bool entry_applies(int history, int entry, int kind_code) {
  const ManifestEntry& e = work_list[static_cast<size_t>(history)][static_cast<size_t>(entry)];
  return e.kind_code == kind_code && platform_applies(e.platform, target_os);
}

ManifestEntry& current_entry(int history) {
  return work_list[static_cast<size_t>(history)].back();
}

bool read_dvd_version() {
  xmap m(dvd_path.empty() ? std::string("dvd_version.txt") : dvd_path + "dvd_version.txt");
  if (!m.exists() || m.check_file(file_kind_text, {900}, "DVD") == 0) return false;
  while (!m.at_end()) {
    if (m.match_word("VERSION")) {
      version_name = m.read_line();
      m.skip_white();
    } else {
      m.skip_line();
    }
  }
  return true;
}

namespace {

int expand_manifest_archive(const std::string& archive, int alert_kind) {
  const int r = expand_zip(archive, temp_folder);
  if (r != 0) {
    show_alert(0, "DVD scan: The installer cannot extract a file.", "Error: " + error_text(r),
               "Compressed File/" + archive, "Destination Path/" + temp_folder, alert_kind, "main",
               194);
  }
  return r;
}

}  // namespace

int expand_dvd_manifest(int alert_kind) {
  return expand_manifest_archive(dvd_path + version_name + "/directory.txt.zip", alert_kind);
}

int fetch_net_manifest(int alert_kind) {
  const std::string archive = temp_folder + "directory.txt.zip";
  current_source = server_base_path[selected_server] + "directory.txt.zip";
  const int r = net_check(0, server_host[selected_server], current_source, archive);
  if (r == 0) return 0;
  if (r == 2) {
    download_failed = true;
    move_to_another_server();
    return 2;
  }
  download_failed = false;
  const int e = expand_manifest_archive(archive, alert_kind);
  std::string downloaded = archive;
  delete_file(downloaded);
  return e == 0 ? 1 : 2;
}

int read_expanded_manifest() {
  return read_manifest(temp_folder + "directory.txt",
                       "Scanning directory text file to see if you already have Volarix "
                       "installed...");
}
