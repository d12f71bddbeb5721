#include "installer/manifest.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "installer/edition.h"
#include "installer/progress.h"
#include "installer/record.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/trust.h"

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
  // Users quote "utils 141": the manifest is of a newer format than this installer reads.
  ALERT_AT("utils", 141, t_alert,
           "OK I am checking the Corvane servers and I am finding file formats that are newer "
           "than I can understand!",
           "In other words, you need to get a new installer!",
           "Please download the newest installer from the download section of the Corvane web "
           "site.",
           path);
}

ALERT_UNIT("installer/manifest");

// What one parse has stored so far, against the manifest's bounds.
struct parse_totals {
  const manifest_limits& limits;
  long entries = 0;
  uint64_t text_bytes = 0;
};

// The alert for a manifest that cannot be used; the caller then returns 2.
bool refuse_manifest(const std::string& what, const std::string& detail, const std::string& where,
                     int line) {
  ALERT_LINE(line, t_alert, what,
             detail.empty() ? "The file is damaged or has been tampered with." : detail,
             "It is:", where);
  return false;
}

std::string size_text(uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

// A size field in kilobytes: an optional sign and decimal digits.  False
// (with the field's text) for anything else, a negative size or one over
// manifest_max_kb; an empty field is 0.
bool read_size_kb(xmap& m, int64_t& kb, std::string& text) {
  m.skip_blanks();
  const char* start = m.cursor();
  while (!m.at_end() && !is_separator(*m.cursor())) m.set_cursor(m.cursor() + 1);
  text.assign(start, m.cursor());
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  kb = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    kb = kb * 10 + (c - '0');
    if (kb > manifest_max_kb) return false;  // checked before it could wrap
  }
  return !(negative && kb != 0);
}

bool read_sizes(xmap& m, ManifestEntry& e) {
  int64_t download = 0, disk = 0;
  std::string text;
  if (!read_size_kb(m, download, text) || !read_size_kb(m, disk, text)) {
    return refuse_manifest("The directory text file gives an impossible file size!",
                           "Size: " + text.substr(0, 40) + " KB", m.read_line(), __LINE__);
  }
  e.download_kb = static_cast<float>(download);
  e.disk_kb = static_cast<float>(disk);
  return true;
}

// Whether one more entry still fits the manifest's bounds.
bool within_bounds(const ManifestEntry& e, parse_totals& totals) {
  totals.text_bytes += e.path.size() + e.sig_want.size();
  if (++totals.entries > totals.limits.max_entries) {
    return refuse_manifest("The directory text file lists more than " +
                               std::to_string(totals.limits.max_entries) + " files!",
                           "", e.path, __LINE__);
  }
  if (totals.text_bytes > totals.limits.max_text_bytes) {
    return refuse_manifest("The directory text file holds too much path text!", "", e.path,
                           __LINE__);
  }
  return true;
}

// Whether a manifest path (below its first folder, the product's) names one of
// the installer's own files in the destination: the installation record, the
// download folder or a temporary file of the writer.  Runs rewrite, empty or
// sweep those, so a product file there would never stay installed.
bool is_installer_own_path(std::string_view path) {
  const size_t first = path.find('/');
  const std::string_view rel = first == std::string_view::npos ? path : path.substr(first + 1);
  const std::string_view top = rel.substr(0, rel.find('/'));
  if (rel == record_file_name || top == download_folder_name) return true;
  for (size_t start = 0; start <= rel.size();) {
    const size_t slash = std::min(rel.find('/', start), rel.size());
    if (is_temp_file_name(rel.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

// One FILE line after its keyword; false when the manifest is refused.
bool read_file_line(xmap& m, const std::string& dir, std::string& previous,
                    const std::string& message, parse_totals& totals) {
  ManifestEntry e;
  e.kind_code = clamp(m.read_int(), 0, 4);
  e.platform = clamp(m.read_int(), 0, 6);
  e.aux_number = m.read_int();
  if (!read_sizes(m, e)) return false;
  e.sig_want = m.read_word();
  const std::string name = m.read_line();
  m.skip_white();
  if (net_edition &&
      (contains(name, "900 red terrain") || contains(name, "Earth Orbit Textures"))) {
    return true;
  }
  e.path = dir + name;
  // Outside input, not a mistake of the program: the manifest is refused.
  if (e.path.empty() || ends_with(e.path, "/")) {
    // Users quote "utils 664": a manifest entry names a folder, not a file.
    ALERT_AT("utils", 664, t_alert,
             "I am reading the directory text file and found a path that has no file!",
             "This is impossible to download or delete!", "It is:", e.path);
    return false;
  }
  // The work installs and deletes at destination + path: a path that leaves
  // the destination would let a manifest touch the user's other files.
  if (!relative_path_stays_inside(e.path)) {
    qk_log() << "Skipping a manifest entry outside the destination: " << e.path << "\n";
    return true;
  }
  if (is_installer_own_path(e.path)) {
    qk_log() << "Skipping a manifest entry at one of the installer's own files: " << e.path << "\n";
    return true;
  }
  if (!within_bounds(e, totals)) return false;
  if (work_list.empty() || e.path != previous) work_list.emplace_back();
  previous = e.path;
  work_list.back().push_back(std::move(e));
  if (entries_counted++ % 500 == 0) {
    draw_scan_progress(0.0f, static_cast<float>(m.cursor() - m.begin()),
                       static_cast<float>(m.size()), 0, message, name);
  }
  return true;
}

// False when the manifest is refused (its alert has been shown).
bool parse_body(xmap& m, const std::string& message, const manifest_limits& limits) {
  std::string dir, previous;
  parse_totals totals{limits};
  while (!m.at_end()) {
    m.skip_blanks();
    if (take_keyword(m, "DIR")) {
      dir = m.read_line();
      m.skip_white();
    } else if (take_keyword(m, "FILE")) {
      if (!read_file_line(m, dir, previous, message, totals)) return false;
    } else {
      m.skip_line();
    }
  }
  return true;
}

}  // namespace

int parse_manifest(const std::string& path, const std::string& message,
                   const manifest_limits& limits) {
  total_download_kb = 0.0f;
  total_disk_kb = 0.0f;
  files_to_install = files_to_delete = 0;
  work_list.clear();
  xmap m(path);
  if (!m.exists()) {
    // Users quote "utils 633": the manifest archive did not hold the manifest
    // (outside input: the DVD is refused, the program goes on).
    ALERT_AT("utils", 633, t_alert, "I tried to read a directory file that does not exist!",
             "The file is:", path, "");
    return 2;
  }
  if (m.size() > limits.max_bytes) {
    refuse_manifest("The directory text file is larger than " + size_text(limits.max_bytes) + "!",
                    "", path, __LINE__);
    return 2;
  }
  if (m.check_file(file_kind_text, {840, 900}, "INSTALLER") == 0) {
    if (!net_edition) return 2;
    newer_format_alert(path);
    return manifest_newer_format;
  }
  if (!parse_body(m, message, limits)) {
    work_list.clear();
    work_list.shrink_to_fit();  // a refused manifest gives its memory back
    return 2;
  }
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

namespace {

// Sets version_name from the VERSION lines of body (the last wins); the
// last line is not taken when cut says the text stops in the middle of it.
void take_version_lines(std::string_view body, bool cut) {
  while (!body.empty()) {
    size_t end = 0;
    while (end < body.size() && !is_line_end(body[end])) ++end;
    if (end == body.size() && cut) return;
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end);
    while (!body.empty() && is_separator(body[0])) body.remove_prefix(1);
    while (!line.empty() && is_blank(line[0])) line.remove_prefix(1);
    constexpr std::string_view keyword = "VERSION";
    if (line.substr(0, keyword.size()) != keyword) continue;
    line.remove_prefix(keyword.size());
    if (!line.empty() && !is_blank(line[0])) continue;
    while (!line.empty() && is_blank(line[0])) line.remove_prefix(1);
    version_name.assign(line);
  }
}

}  // namespace

bool read_dvd_version() {
  xmap m(dvd_path.empty() ? std::string("dvd_version.txt") : dvd_path + "dvd_version.txt");
  if (!m.exists() || m.check_file(file_kind_text, {900}, "DVD") == 0) return false;
  // The file is a few lines: a huge one (the DVD is outside input) is read
  // only as far as dvd_version_max_bytes, in time and memory alike.
  const size_t left = static_cast<size_t>(m.end() - m.cursor());
  take_version_lines(std::string_view(m.cursor(), std::min(left, dvd_version_max_bytes)),
                     left > dvd_version_max_bytes);
  return true;
}

namespace {

void extract_alert(const std::string& archive, int alert_kind, int r) {
  // Users quote "main 194": the DVD's manifest archive could not be expanded.
  ALERT_AT("main", 194, alert_kind, "DVD scan: The installer cannot extract a file.",
           "Error: " + error_text(r), "Compressed File/" + archive,
           "Destination Path/" + temp_folder);
}

// Outside input, not a mistake of the program: the manifest is unusable.
void refuse_too_large(const std::string& archive, uint64_t max_bytes) {
  refuse_manifest("The directory text file is larger than " + size_text(max_bytes) + "!", "",
                  "Compressed File/" + archive, __LINE__);
  manifest_state = 2;
}

// With trusted keys the archive must carry a valid signature before
// anything reads it.  0, or the error after its alert; a signature that
// fails makes the manifest unusable, so that it is not tried again.
int check_manifest_signature(const std::string& archive, int alert_kind,
                             const std::string& verified_copy) {
  if (!manifest_keys_configured()) return 0;
  const int r = verify_manifest_signature(archive, manifest_zip_max_bytes, verified_copy);
  if (r == 0) {
    qk_log() << "The manifest's signature is valid: " << archive << "\n";
  } else if (r == err_signature_missing || r == err_signature_invalid) {
    qk_log() << "Refusing an unsigned or badly signed manifest: " << archive << "\n";
    refuse_manifest("I will not install from a directory file that its maker did not sign!",
                    "Error: " + error_text(r), archive, __LINE__);
    manifest_state = 2;
  } else if (r == EFBIG) {
    refuse_too_large(archive, manifest_zip_max_bytes);
  } else {
    extract_alert(archive, alert_kind, r);
  }
  return r;
}

}  // namespace

int expand_manifest_zip(const std::string& archive, int alert_kind, uint64_t max_bytes) {
  // A signed archive is expanded from the private copy of the bytes that
  // verified, never read again where it lies.
  const std::string source =
      manifest_keys_configured() ? temp_folder + "verified-directory.txt.zip" : archive;
  if (const int s = check_manifest_signature(archive, alert_kind, source); s != 0) return s;
  const int r = expand_zip(source, temp_folder, nullptr, max_bytes);
  if (source != archive) {
    std::string copy = source;
    delete_file(copy);
  }
  // An archive that expands without "directory.txt" is refused when the
  // manifest is read ("utils 633").
  if (r == err_member_too_large) {
    refuse_too_large(archive, max_bytes);
  } else if (r != 0) {
    extract_alert(archive, alert_kind, r);
  }
  return r;
}

int expand_dvd_manifest(int alert_kind) {
  return expand_manifest_zip(dvd_path + version_name + "/directory.txt.zip", alert_kind);
}

namespace {

// Net edition, with trusted keys: the archive is in and its signature is
// being downloaded.
bool fetching_signature = false;

void delete_downloaded(const std::string& archive) {
  std::string downloaded = archive;
  delete_file(downloaded);
  downloaded = archive + manifest_signature_suffix;
  delete_file(downloaded);
}

}  // namespace

int fetch_net_manifest(int alert_kind) {
  const std::string archive = temp_folder + "directory.txt.zip";
  const std::string file = fetching_signature ? archive + manifest_signature_suffix : archive;
  current_source = server_base_path[selected_server] + "directory.txt.zip" +
                   (fetching_signature ? manifest_signature_suffix : "");
  const int r =
      net_check(0, server_host[selected_server], current_source, file,
                fetching_signature ? manifest_signature_max_download : manifest_zip_max_bytes);
  if (r == 0) return 0;
  if (r == 2) {
    // A server without the signature counts as a failed download: another
    // server may hold it.
    if (fetching_signature) delete_downloaded(archive);
    fetching_signature = false;
    download_failed = true;
    note_server_failure(net_failure_text(0));
    move_to_another_server();
    return 2;
  }
  if (!fetching_signature && manifest_keys_configured()) {
    fetching_signature = true;  // the same server, next call
    return 0;
  }
  fetching_signature = false;
  download_failed = false;
  const int e = expand_manifest_zip(archive, alert_kind);
  delete_downloaded(archive);
  return e == 0 ? 1 : 2;
}
