// The manifest ("directory.txt"): its parsed form (the work_list of file
// histories), the platform rule of entry_applies, and the DVD's
// identification file that gives version_name.
//
// A manifest whose header is not accepted makes parse_manifest return 2 (in
// the net edition a header of a newer format returns manifest_newer_format,
// after the alert asking for a new installer: the caller ends the run); so
// does one that passes a bound below (larger than manifest_max_bytes, more
// than manifest_max_entries FILE lines, more path text than
// manifest_max_text_bytes, or a size that is negative, not a number or over
// manifest_max_kb), after a t_alert naming the problem.  An entry whose path
// leaves the destination or names one of the installer's own files there
// (the record, the download folder, a temporary file) is skipped with a log
// line.  A missing manifest and a FILE line whose path has no file name
// make the manifest unusable (2) too, after their t_alert.  With trusted
// keys built in (trust.h), a manifest archive whose signature is missing or
// not valid is refused before it is read: a t_alert, the manifest unusable
// (2) and the signature's error returned.  Main thread only: work_list is
// process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The expanded manifest may not pass this size, nor its zip the download
// limit.  A complete manifest is a few megabytes.
inline constexpr uint64_t manifest_max_bytes = 256ull << 20;
inline constexpr uint64_t manifest_zip_max_bytes = 64ull << 20;
// A downloaded signature file may not pass this; a valid one is 64 bytes,
// and anything else up to this size is refused as a bad signature.
inline constexpr uint64_t manifest_signature_max_download = 4096;
// A complete installation holds some tens of thousands of files with a few
// known versions each; a million entries leaves ample room and keeps the
// work_list (about 250 bytes an entry besides its text) within a few
// hundred megabytes.
inline constexpr long manifest_max_entries = 1'000'000;
// The stored paths and signatures together.  A DIR text is repeated in every
// path below it, so without this bound a short manifest could ask for far
// more memory than its own size.
inline constexpr uint64_t manifest_max_text_bytes = 256ull << 20;
// 10^12 KB (a petabyte): no file of the product comes near it.
inline constexpr int64_t manifest_max_kb = 1'000'000'000'000;

struct ManifestEntry {
  int kind_code = 0;  // 0..4, carried along
  int platform = 0;   // 0..6, see entry_applies
  int aux_number = 0;
  float download_kb = 0.0f;  // archive size, 1 kilobyte = 1000 bytes
  float disk_kb = 0.0f;      // expanded size
  std::string sig_want;      // 32 lower-case hex digits, or "GONE"
  std::string sig_have;      // filled by the examination; "NONE" when missing,
                             // unreadable_signature when it cannot be read
  std::string path;          // DIR text + file name; first component = product folder
  bool matches = false;
  // Set by the examination: the file is the product's but its content
  // changed while its size and modification time did not (see examine.h).
  bool damaged = false;
  bool to_install = false;
  bool to_delete = false;
};

// The net edition's download folder in the destination; like the
// installation record, never a product path (the manifest skips both).
inline constexpr const char* download_folder_name = ".volarix-download";

// The sig_have of a regular file that is there but cannot be read: no
// version of the product, so that it counts as changed, never as missing.
inline constexpr const char* unreadable_signature = "UNREADABLE";

// One file's known versions in manifest order; the last entry is current.
using FileHistory = std::vector<ManifestEntry>;

extern std::vector<FileHistory> work_list;

// What parse_manifest returns besides the manifest states 2 (unusable) and
// 3 (read).
inline constexpr int manifest_newer_format = 4;
// The bounds a manifest is read within.
struct manifest_limits {
  uint64_t max_bytes = manifest_max_bytes;
  long max_entries = manifest_max_entries;
  uint64_t max_text_bytes = manifest_max_text_bytes;
};

// Parses the manifest into work_list with empty totals, without looking at
// the destination (read_manifest in examine.h does both).  2, 3 or
// manifest_newer_format.
int parse_manifest(const std::string& path, const std::string& message,
                   const manifest_limits& limits = {});

// Whether an entry with this platform code is installed for target_os.
bool platform_applies(int platform, int os);
// Entry entry of history history has kind_code and applies to target_os.
bool entry_applies(int history, int entry, int kind_code);
// The current entry of a history (its last).
ManifestEntry& current_entry(int history);

// Reads "dvd_version.txt" of dvd_path (the name alone while dvd_path is
// empty).  When its header is accepted, sets version_name from its VERSION
// lines (the last wins; only those within the first dvd_version_max_bytes
// after the header) and returns true.
inline constexpr size_t dvd_version_max_bytes = 64u << 10;
bool read_dvd_version();

// Expands the DVD's "directory.txt.zip" into temp_folder; a failure raises
// the alert of the given kind (t_exit in the window, t_alert unattended) and
// returns the archive's error number.  A manifest larger than
// manifest_max_bytes instead raises a t_alert and sets manifest_state to 2
// (unusable), so that it is not tried again.
int expand_dvd_manifest(int alert_kind);
// The same for any manifest archive, with its size bound.
int expand_manifest_zip(const std::string& archive, int alert_kind,
                        uint64_t max_bytes = manifest_max_bytes);
// Net edition: one step of downloading the selected server's
// "directory.txt.zip" into temp_folder (slot 0, at most
// manifest_zip_max_bytes), with trusted keys then its "directory.txt.zip.sig"
// from the same server, and expanding it.  0 still working, 1 expanded, 2
// failed: download_failed is set and another server drawn (a download
// failure, also of the signature), or the archive's alert was raised.
int fetch_net_manifest(int alert_kind);
