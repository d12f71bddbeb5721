#include "installer/unattended.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "installer/destination.h"
#include "installer/download.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/expansion.h"
#include "installer/format.h"
#include "installer/interrupt.h"
#include "installer/maintenance.h"
#include "installer/manifest.h"
#include "installer/questions.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/terminal_progress.h"
#include "installer/work.h"
#include "installer/work_slice.h"

namespace {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int answer_keep(const std::string&, bool) {
  return 2;
}
int answer_overwrite(const std::string&, bool) {
  return 1;
}

// 0 when the option is valid and the hook is set.
int choose_modified_policy() {
  const std::string policy = has_option("--modified") ? option_value("--modified") : "keep";
  if (policy == "keep") {
    modified_question_hook = answer_keep;
  } else if (policy == "overwrite") {
    modified_question_hook = answer_overwrite;
  } else if (policy == "ask") {
    modified_question_hook = nullptr;
  } else {
    std::fprintf(stderr, "Unknown --modified=%s: use keep, overwrite or ask.\n", policy.c_str());
    return 1;
  }
  return 0;
}

// A download failure, as the window shows it: once a run, since the same
// words for every retry say nothing new (the give-up line counts them).
void print_download_failure() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  std::fprintf(stderr,
               "I can NOT download the file '%s'!\n"
               "Your internet connection may not be working, or the server could be undergoing "
               "maintainance or an upgrade right now.\n"
               "I am trying another server now to see if I can still get you a download...\n",
               current_source.c_str());
}

// Without a window nobody can press Exit: after this many failed downloads
// in a row the run gives up.  Servers are drawn at random, so the limit
// leaves every server many chances to be drawn.
int failure_limit() {
  return 10 * std::max(server_count, 1);
}

// Waits until a download can go on: on the sockets, up to 50 ms (so that
// time-outs are seen), briefly while an expansion runs, or not at all when
// a stream can go on at once.
void net_pause() {
  const int64_t us = download_wait_us(50000);
  if (us > 0) net_wait_us(us);
}

// The failed downloads of the run, one line per server that had any.
void print_server_failures() {
  for (int i = 0; i < server_count; ++i) {
    const server_failures& f = failures_of_server(i);
    if (f.count == 0) continue;
    std::fprintf(stderr, "  %s (%s): %d failed download%s; the last: %s.\n",
                 server_display_name[i].c_str(), server_host[i].c_str(), f.count,
                 f.count == 1 ? "" : "s", f.last.empty() ? "no answer" : f.last.c_str());
  }
}

// The end of a run that gave up: the failures per server, then as its last
// line what failed last, where and why.
void print_give_up(int failures, const std::string& last) {
  std::fprintf(stderr, "Failed downloads by server:\n");
  print_server_failures();
  std::fprintf(stderr, "I gave up after %d failed downloads in a row; the last: %s.\n", failures,
               last.empty() ? "no answer" : last.c_str());
}

// Net edition: downloads and expands the manifest, trying other servers; 0 or 2.
int download_manifest() {
  int failures = 0;
  for (;;) {
    const int r = fetch_net_manifest(t_alert);
    if (r == 1) return 0;
    if (r == 2) {
      if (!download_failed) return 2;  // the archive itself is bad
      print_download_failure();
      if (interrupt_signal() != 0) return 2;
      if (++failures >= failure_limit()) {
        print_give_up(failures, net_failure_text(0));
        return 2;
      }
      continue;
    }
    if (interrupt_signal() != 0) return 2;
    net_wait(50);
  }
}

// Where a DVD was looked for and why none served: the --dvd folder with
// what it lacks, or the usual places.
void explain_missing_dvd() {
  if (!has_option("--dvd")) {
    std::string places;
    for (const std::string& f : dvd_fixed_folders) {
      if (!places.empty()) places += ", ";
      places += f;
    }
    std::fprintf(stderr,
                 "I looked in the mounted discs and in %s: none holds a \"dvd_version.txt\". "
                 "Give the DVD's folder with --dvd=FOLDER.\n",
                 places.c_str());
    return;
  }
  const std::string folder = as_folder_path(option_value("--dvd"));
  const char* what = "its \"dvd_version.txt\" is not a DVD identification file";
  if (!is_folder(folder)) {
    what = "there is no such folder";
  } else if (!is_regular_file(folder + "dvd_version.txt")) {
    what = "it holds no \"dvd_version.txt\"";
  }
  std::fprintf(stderr, "I looked in %s (from --dvd): %s.\n", folder.c_str(), what);
}

// After the alert of a manifest that could not be expanded: whether it is
// simply not there.
void explain_missing_manifest() {
  const std::string manifest = dvd_path + version_name + "/directory.txt.zip";
  if (is_regular_file(manifest)) return;
  std::fprintf(stderr, "The DVD in %s has no manifest: %s is missing.\n", dvd_path.c_str(),
               manifest.c_str());
}

// Finds and identifies the DVD (or downloads the manifest), expands and
// reads the manifest; 0 or 2.
int load_manifest() {
  if (net_edition) {
    if (download_manifest() != 0) return 2;
    manifest_state = read_expanded_manifest();
    return manifest_state == 3 ? 0 : 2;
  }
  if (dvd_path.empty()) find_dvd(true, program_clock());
  if (dvd_path.empty() || !read_dvd_version()) {
    std::fprintf(stderr, "I am looking for an Volarix DVD now... none was found.\n");
    explain_missing_dvd();
    return 2;
  }
  dvd_identity = 0;
  if (version_name.empty() || version_name == "Not Yet Scanned") {
    std::fprintf(
        stderr,
        "The DVD in %s names no product folder: its \"dvd_version.txt\" has no VERSION line.\n",
        dvd_path.c_str());
    return 2;
  }
  if (expand_dvd_manifest(t_alert) != 0) {
    explain_missing_manifest();
    return 2;
  }
  manifest_state = read_expanded_manifest();
  if (manifest_state != 3) {
    std::fprintf(stderr, "I need an Volarix DVD to install this from the DVD!\n");
    return 2;
  }
  return 0;
}

void list_modified_decisions() {
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (!entry_applies(i, last, e.kind_code) || !is_modified(i)) continue;
    const char* what = e.to_delete ? "deleting" : e.to_install ? "replacing" : "keeping";
    std::printf("Modified file, %s: %s\n", what, local_path(e.path).c_str());
  }
}

// The plan's word for a file to install: "damaged" for one whose content
// broke, else whether it is missing or replaced.
const char* install_word(const ManifestEntry& e) {
  if (e.damaged) return "damaged";
  return e.sig_have == "NONE" ? "install" : "replace";
}

void print_plan_line(const char* action, const ManifestEntry* sized, const std::string& local,
                     bool json) {
  if (json) {
    std::printf("{\"action\":\"%s\",\"path\":%s", action, json_string(local).c_str());
    if (sized != nullptr) std::printf(",\"kb\":%.0f", sized->disk_kb);
    std::printf("}\n");
  } else {
    const std::string size = sized != nullptr ? format_size(sized->disk_kb) : std::string();
    std::printf("%-8s %10s  %s\n", action, size.c_str(), local.c_str());
  }
}

void print_plan(bool json) {
  double total = 0;
  int count = 0;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    const std::string local = local_path(e.path);
    if (e.to_install) {
      print_plan_line(install_word(e), &e, local, json);
      total += e.disk_kb;
      ++count;
    } else if (e.to_delete) {
      print_plan_line("delete", nullptr, local, json);
      ++count;
    } else if (is_modified(i) && e.sig_have != "NONE") {
      print_plan_line("keep", nullptr, local, json);
    }
  }
  if (json) {
    std::printf("{\"summary\":\"dry_run\",\"destination\":%s,\"changes\":%d,\"kb\":%.0f}\n",
                json_string(dest_dir_path).c_str(), count, total);
    return;
  }
  std::printf("Dry run: %d changes, %s to install into %s; nothing was changed.\n", count,
              format_size(total).c_str(), dest_dir_path.c_str());
}

// Steps the work until it ends, a signal arrives or the net edition gives
// up (true); had_failures tells whether any download failed.
bool work_until_done(progress_printer& progress, bool& had_failures) {
  bool shown_failure = false;
  while (work_step() == 0) {
    if (interrupt_signal() != 0) return false;
    progress.update(false);
    if (!net_edition) continue;
    if (download_failed && !shown_failure) print_download_failure();
    had_failures = had_failures || download_failed;
    shown_failure = download_failed;
    if (failed_downloads >= failure_limit()) return true;
    net_pause();
  }
  return false;
}

int interrupted_before_work() {
  std::fprintf(stderr, "Interrupted before anything was installed; run again to install.\n");
  return interrupted_status();
}

// After a signal: the file being expanded is complete (settled), what was
// installed is recorded and flushed, and the work stops as Exit stops it.
int stop_interrupted(int to_install) {
  const int installed = work_totals.installed;
  record_installation();
  finish_work();
  std::fprintf(stderr, "Interrupted: %d of %d files installed; run again to finish.\n", installed,
               to_install);
  return interrupted_status();
}

int run_work(int to_install) {
  reset_work();
  // Nothing else to do meanwhile: a turn waits for its expansion (the net
  // edition's turns look only, so that the other streams keep downloading).
  work_wait_ms = net_edition ? 0 : 100;
  progress_printer progress;
  bool had_failures = false;
  const bool gave_up = work_until_done(progress, had_failures);
  if (gave_up) install_failed = true;
  settle_expansions();
  if (interrupt_signal() != 0) return stop_interrupted(to_install);
  progress.update(true);
  if (gave_up) {
    print_give_up(failed_downloads, last_download_failure());
  } else if (had_failures) {
    std::fprintf(stderr, "Failed downloads, each tried again on another server:\n");
    print_server_failures();
  }
  if (net_edition && work_list_finished() && !install_failed) clear_download_folder();
  record_installation();
  if (work_totals.installed + work_totals.deleted > 0) sync_file_system(dest_dir_path);
  return install_failed ? 1 : 0;
}

int count_to_install() {
  int count = 0;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i)
    count += current_entry(i).to_install ? 1 : 0;
  return count;
}

int count_kept() {
  int kept = 0;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    if (!e.to_install && !e.to_delete && is_modified(i)) ++kept;
  }
  return kept;
}

void print_summary(double started) {
  std::printf(
      "Summary: %d files installed, %d deleted, %d kept, %d failed; %s written in %.1f seconds.\n",
      work_totals.installed, work_totals.deleted, count_kept(), work_totals.failed,
      format_size(work_totals.bytes_written / 1000.0).c_str(), program_clock() - started);
}

// The folders that could not be created: the first one's alert, then how
// many more failed (each is in the log).
struct folder_failures_t {
  std::string first;
  int error = 0;
  int count = 0;
};
folder_failures_t folder_failures;

void note_folder_failure(const std::string& path, int error) {
  qk_log() << "I cannot create the folder " << path << ": " << error_text(error) << "\n";
  if (folder_failures.count++ == 0) folder_failures = {path, error, 1};
}

void make_folders_reporting_once() {
  folder_failures = {};
  folder_error_hook = note_folder_failure;
  make_install_folders();
  folder_error_hook = nullptr;
  if (folder_failures.count == 0) return;
  report_folder_error(folder_failures.first, folder_failures.error);
  if (folder_failures.count > 1) {
    std::fprintf(stderr, "%d more folders could not be created either (the log lists them).\n",
                 folder_failures.count - 1);
  }
}

// The totals of what the decisions install: the examination's totals also
// count the changed files that are kept, which the progress would never reach.
void total_decided_work() {
  total_disk_kb = total_download_kb = 0;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    if (!e.to_install) continue;
    total_disk_kb += e.disk_kb;
    total_download_kb += e.download_kb;
  }
}

// --repair: of the decisions, only the missing and the damaged files are
// installed; the totals and the platform flag follow.  What is left for a
// normal run (older versions, unused files) is counted into left.
struct left_for_normal_run {
  int older = 0;
  int unused = 0;
};
left_for_normal_run keep_only_repairs() {
  left_for_normal_run left;
  platform_files_changed = false;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    ManifestEntry& e = current_entry(i);
    const file_state s = state_of(i);
    left.older += s == file_state::older ? 1 : 0;
    left.unused += s == file_state::unused ? 1 : 0;
    e.to_install = s == file_state::missing || s == file_state::damaged;
    e.to_delete = false;
    if (e.to_install && e.platform >= 1 && e.platform <= 3) platform_files_changed = true;
  }
  total_decided_work();
  return left;
}

void print_left(const left_for_normal_run& left) {
  if (left.older + left.unused == 0) return;
  std::printf("Left for a normal run: %d older versions to replace, %d unused files to delete.\n",
              left.older, left.unused);
}

int install(double started) {
  const double free_kb = free_space_kb(dest_dir_path);
  if (free_kb >= 0 && total_disk_kb > free_kb) {
    std::fprintf(stderr, "You don't have enough disk space to install this!\n");
    std::fprintf(stderr,
                 "It needs %s in %s, which has %s free: free %s there, or choose another folder "
                 "with -path.\n",
                 format_size(total_disk_kb).c_str(), dest_dir_path.c_str(),
                 format_size(free_kb).c_str(), format_size(total_disk_kb - free_kb).c_str());
    return 1;
  }
  make_folders_reporting_once();
  if (!has_option("--repair") && !decide_work()) {
    if (interrupt_signal() != 0) return interrupted_before_work();
    list_modified_decisions();
    std::fprintf(stderr, "CANCEL THE WHOLE INSTALLATION! Nothing was installed.\n");
    return 1;
  }
  list_modified_decisions();
  total_decided_work();
  std::printf("Installing %s of files into %s\n", format_size(total_disk_kb).c_str(),
              dest_dir_path.c_str());
  const std::string folder_before = dest_dir_path;
  const int status = run_work(count_to_install());
  if (status > 1) return status;  // interrupted, and said so
  if (dest_dir_path != folder_before) {
    std::printf("The installation folder is now %s\n", dest_dir_path.c_str());
  }
  if (status == 0) {
    std::printf("Installation Complete!\n");
  } else {
    std::fprintf(stderr, "The installation was not completed because an error occurred.\n");
  }
  print_summary(started);
  return status;
}

// Whether the examination found work: the totals cannot tell, since a file
// of 0 KB adds nothing to them, and a run stopped after its last
// installation may still owe deletions; finishing them is what makes it
// converge.
bool work_pending() {
  return files_to_install > 0 || files_to_delete > 0;
}

// --repair: reinstalls the missing and damaged files, keeps every file the
// user changed; with --dry_run prints that plan.
int repair(double started, bool dry_run, bool json) {
  modified_question_hook = answer_keep;
  if (!decide_work()) return interrupt_signal() != 0 ? interrupted_before_work() : 1;
  const left_for_normal_run left = keep_only_repairs();
  if (dry_run) {
    print_plan(json);
    if (!json) print_left(left);
    return 0;
  }
  if (count_to_install() == 0) {
    list_modified_decisions();
    print_left(left);
    std::printf("Nothing to repair in %s: no file is missing or damaged.\n", dest_dir_path.c_str());
    return 0;
  }
  print_left(left);
  return install(started);
}

}  // namespace

double free_space_kb(const std::string& path) {
  std::string folder = path.empty() ? "./" : path;
  for (;;) {
    struct statvfs st;
    if (statvfs(folder.c_str(), &st) == 0) {
      return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / 1000.0;
    }
    std::string parent = split_last_component(folder).folder;
    if (parent.empty() || parent == folder) return -1.0;
    folder = parent;
  }
}

int run_unattended() {
  const double started = program_clock();
  const bool dry_run = has_option("--dry_run");
  const bool json = has_option("--json");
  if (has_option("--uninstall")) return run_uninstall(dry_run, json);
  if (choose_modified_policy() != 0) return 1;
  int status = load_manifest();
  if (interrupt_signal() != 0) return interrupted_before_work();
  if (status != 0) return status;
  if (has_option("--verify")) return run_verify(json);
  if (has_option("--repair")) return repair(started, dry_run, json);
  if (dry_run) {
    if (work_pending() && !decide_work()) return 1;
    print_plan(json);
    return 0;
  }
  if (!work_pending()) {
    std::printf("Already installed in the selected directory!\n");
    return 0;
  }
  return install(started);
}
