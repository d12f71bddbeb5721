#include "installer/work.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "QKutils/Thread/qk_thread.h"
#include "installer/destination.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/manifest.h"
#include "installer/servers.h"
#include "installer/settings.h"
#include "installer/state.h"

work_progress_t work_progress;
bool all_done = false;
std::string current_file_name;
int work_wait_ms = 0;

namespace {

int history_count() {
  return static_cast<int>(work_list.size());
}

std::string extension_for(const std::string& path) {
  return contains(path, "Global Scenery") ? ".7z" : ".zip";
}

void log_action(const char* what, const std::string& path, int result) {
  if (log_actions) qk_log() << what << path << ", with result=" << result << ".\n";
}

// Records every folder between the deleted file and the destination root.
void note_emptied_folders(const std::string& local) {
  std::string folder = split_last_component(local).folder;
  while (folder.size() > dest_dir_path.size()) {
    emptied_folders.insert(folder);
    folder = split_last_component(folder).folder;
  }
}

void delete_entry(const std::string& local, bool& counted) {
  current_action = 0;
  std::string path = local;
  int r = delete_file(path);
  log_action("now we want to nuke a file: DELETING  file ", path, r);
  if (r == 0) counted = true;
  note_emptied_folders(local);
}

// The expanded size a member may reach: the manifest's, with its rounding.
uint64_t disk_limit(const ManifestEntry& e) {
  return size_limit_from_kb(e.disk_kb);
}

// A link member whose content check waits for the rest of the work: it sits
// under its temporary name until then.
struct pending_link_record {
  std::string temp, destination, signature, archive;
  ManifestEntry* entry;
};
std::vector<pending_link_record> pending_links;

void drop_pending_links() {
  for (const pending_link_record& p : pending_links) unlink(p.temp.c_str());
  pending_links.clear();
}

// Puts the waiting links in place once they read as the manifest says (a
// link may wait on another), and refuses the rest.
void settle_pending_links() {
  for (bool moved = true; moved && !pending_links.empty();) {
    moved = false;
    for (auto it = pending_links.begin(); it != pending_links.end();) {
      if (link_reads_signature(it->temp, it->signature) &&
          rename(it->temp.c_str(), it->destination.c_str()) == 0) {
        it = pending_links.erase(it);
        moved = true;
      } else {
        ++it;
      }
    }
  }
  for (const pending_link_record& p : pending_links) {
    p.entry->matches = false;
    --work_totals.installed;
    alert_expansion_failure(err_signature_mismatch, p.archive, p.destination);
    log_action("EXPANDING file ", p.destination, err_signature_mismatch);
  }
  drop_pending_links();
}

// Reports an expansion (log lines, alert, the downloaded archive) and adds
// the entry to the totals, whether or not it succeeded, as the progress
// counts handled entries.
void count_expansion(ManifestEntry& e, const expand_outcome& outcome, const std::string& archive,
                     const std::string& local) {
  if (!outcome.pending_link.empty()) {
    pending_links.push_back({outcome.pending_link, local, e.sig_want, archive, &e});
  }
  const bool ok = report_expansion(outcome, archive, local);
  kb_done += e.download_kb;
  // A failed expansion leaves the old file, so the entry does not match.
  e.matches = ok;
  kb_expanded += e.disk_kb;
  if (ok) {
    ++work_totals.installed;
    work_totals.bytes_written += e.disk_kb * 1000.0;
  }
}

// An expansion running on the worker pool for a stream.  The worker touches
// only this record until the main thread has collected the job.
struct pending_expansion {
  std::string archive, destination, signature;
  uint64_t max_size = 0;
  expand_outcome outcome;
  job_record* job = nullptr;
};
pending_expansion pending[stream_slot_count];

int run_expansion(void* arg) {
  auto* p = static_cast<pending_expansion*>(arg);
  p->outcome = expand_file_job(p->archive, p->destination, p->signature, p->max_size);
  return 0;
}

// Waits for stream s's running expansion; returns its outcome.
expand_outcome collect_expansion(int s, int timeout_ms, bool& done) {
  pending_expansion& p = pending[s];
  done = job_wait(p.job, timeout_ms);
  if (!done) return {};
  job_collect(p.job);
  p.job = nullptr;
  return std::move(p.outcome);
}

// Expands an entry's archive into place: on the worker pool, so that the
// frames go on while it runs (the stream stays on its history until the job
// is collected), or here when there is no pool.  True once it is reported.
bool expansion_turn(int s, ManifestEntry& e, const std::string& local, const std::string& archive) {
  pending_expansion& p = pending[s];
  if (!p.job) {
    if (pool_worker_count() == 0) {
      count_expansion(e, expand_file_job(archive, local, e.sig_want, disk_limit(e)), archive,
                      local);
      return true;
    }
    p.archive = archive;
    p.destination = local;
    p.signature = e.sig_want;
    p.max_size = disk_limit(e);
    p.job = job_submit(run_expansion, &p);
  }
  bool done = false;
  const expand_outcome outcome = collect_expansion(s, work_wait_ms, done);
  if (done) count_expansion(e, outcome, archive, local);
  return done;
}

bool install_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source) {
  current_action = 1;
  if (s != 0) {
    ALERT_AT("utils", 503, t_exit, "Trying to do a DVD install with multiple streams!",
             "The shark with the laser on his head is getting very dizzy!", "", "");
  }
  if (!expansion_turn(s, e, local, source)) return false;
  current_file_progress = 1.0f;
  return true;
}

// Net edition: one step of stream s's download; true once the history is
// handled.  A failed download moves every stream to another server and the
// stream retries the same history there.
bool download_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source) {
  current_action = 1;
  const std::string temp = temp_folder + std::to_string(s) + extension_for(e.path);
  if (pending[s].job) return expansion_turn(s, e, local, temp);  // downloaded, expanding
  const int r = net_check(s + 2, server_host[selected_server], source, temp,
                          size_limit_from_kb(e.download_kb));
  if (r == 0) {
    const DownloadObject* d = net_download(s + 2);
    const bool sized = d && d->ContentLength() > 0;
    current_file_progress =
        sized ? static_cast<float>(d->BytesWritten()) / static_cast<float>(d->ContentLength()) : 0;
    in_flight_kb += current_file_progress * e.download_kb;
    return false;
  }
  if (r == 2) {
    download_failed = true;
    ++failed_downloads;
    next_index = std::min(next_index, stream_slots[s].item);
    move_to_another_server();
    return false;
  }
  download_failed = false;
  failed_downloads = 0;
  return expansion_turn(s, e, local, temp);
}

int desired_streams() {
  if (dvd_edition) return 1;
  if (stream_count != 0) return stream_count;
  const double rate = (kb_done + in_flight_kb) / std::max(program_clock() - work_start_time, 1.0);
  return rate > 200 ? 9 : rate > 150 ? 8 : rate > 100 ? 6 : rate > 50 ? 4 : 2;
}

void adjust_streams(int s) {
  const int desired = desired_streams();
  int active = 0;
  for (const StreamSlot& slot : stream_slots) active += slot.active ? 1 : 0;
  if (active < desired) {
    for (StreamSlot& slot : stream_slots) {
      if (!slot.active) {
        slot = {true, true, slot.item};
        break;
      }
    }
  }
  if (active > desired) {
    stream_slots[s].active = false;
  } else {
    stream_slots[s].needs_next = true;
  }
}

// One stream's turn; returns whether it handled its history.
bool stream_turn(int s) {
  StreamSlot& slot = stream_slots[s];
  const int n = history_count();
  if (slot.needs_next) {
    slot.item = next_index;
    next_index = std::min(next_index + 1, n);
  }
  if (slot.item >= n) return false;
  ManifestEntry& e = current_entry(slot.item);
  const std::string local = local_path(e.path);
  const std::string tail = e.path + extension_for(e.path);
  const std::string source =
      net_edition ? server_base_path[selected_server] + tail : dvd_path + version_name + "/" + tail;
  slot.needs_next = false;
  current_file_name = split_last_component(source).last;
  current_source = source;
  if (ends_with(e.path, "/")) {
    ALERT_AT("utils", 466, t_exit,
             "I am working through the list and found a path that has no file!",
             "This is impossible to download or delete!", "It is:", e.path);
  }
  if (e.to_delete) {
    bool deleted = false;
    delete_entry(local, deleted);
    if (deleted) ++work_totals.deleted;
  } else if (e.to_install) {
    if (net_edition) return download_entry(s, e, local, source);
    return install_entry(s, e, local, source);
  } else {
    current_action = e.matches ? 2 : 3;
  }
  return true;
}

void clean_up_folders() {
  for (auto it = emptied_folders.rbegin(); it != emptied_folders.rend(); ++it) {
    std::vector<std::string> names;
    std::vector<int> kinds;
    if (list_folder(*it, list_all, names, kinds) != 0) continue;
    std::string folder = *it;
    int r = delete_file(folder);
    log_action("cleanup: DELETING  file ", folder, r);
  }
}

// The home folder and "/" are never renamed, whatever the run found there.
bool protected_folder(const std::string& folder) {
  const char* home = std::getenv("HOME");
  const std::string bare = folder.substr(0, folder.size() - 1);
  return folder == "/" || (home != nullptr && *home != '\0' && (folder == home || bare == home));
}

void rename_destination() {
  if (!platform_files_changed || !rename_folder) return;
  if (!destination_renamable || !is_plain_folder_name(version_name) ||
      protected_folder(dest_dir_path)) {
    qk_log() << "The installation folder keeps its name: " << dest_dir_path << "\n";
    return;
  }
  path_parts parts = split_last_component(dest_dir_path);
  // A relative destination (no HOME) has no parent folder to rename it in.
  if (parts.folder.empty()) return;
  if (parts.last == version_name + "/") return;
  if (rename_file(parts.folder, parts.last, version_name) == 0) {
    const std::string old = dest_dir_path;
    dest_dir_path = parts.folder + version_name + "/";
    qk_log() << "The installation folder " << old << " is now " << dest_dir_path << "\n";
  }
}

}  // namespace

namespace {

// The file-system flush at the end of a run in the window, on a worker.
struct sync_record {
  std::string path;
  job_record* job = nullptr;
};
sync_record background_sync;

int run_sync(void* arg) {
  sync_file_system(static_cast<sync_record*>(arg)->path);
  return 0;
}

}  // namespace

void sync_installed_files(const std::string& path) {
  record_installation();
  settle_background_sync();
  if (pool_worker_count() == 0) {
    sync_file_system(path);
    return;
  }
  background_sync.path = path;
  background_sync.job = job_submit(run_sync, &background_sync);
}

void settle_background_sync() {
  if (!background_sync.job) return;
  job_wait(background_sync.job, -1);
  job_collect(background_sync.job);
  background_sync.job = nullptr;
}

bool work_waits_on_expansions() {
  bool any = false;
  for (int s = 0; s < stream_slot_count; ++s) {
    if (!stream_slots[s].active || stream_slots[s].item >= history_count()) continue;
    if (!pending[s].job) return false;
    any = true;
  }
  return any;
}

int settle_expansions() {
  int settled = 0;
  for (int s = 0; s < stream_slot_count; ++s) {
    if (!pending[s].job) continue;
    bool done = false;
    qk_log() << collect_expansion(s, -1, done).log;
    ++settled;
  }
  return settled;
}

double program_clock() {
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

void reset_work() {
  // Downloads go to the private temporary folder, never beside the file, so
  // nothing in the destination is removed here: "file.zip" there can only be
  // the user's or the product's.  Downloads of the stopped run are dropped
  // with their partial files.
  if (net_edition) {
    for (int slot = 2; slot < net_slot_count; ++slot) net_drop(slot);
  }
  settle_expansions();
  drop_pending_links();
  work_progress = work_progress_t{};  // every stream idle, nothing done
  work_progress.stream_slots[0] = {true, true, 0};
  work_progress.work_start_time = program_clock();
}

int work_step() {
  in_flight_kb = 0.0f;
  for (int s = 0; s < stream_slot_count; ++s) {
    if (!stream_slots[s].active) continue;
    if (stream_turn(s)) adjust_streams(s);
  }
  const int n = history_count();
  for (const StreamSlot& slot : stream_slots) {
    if (slot.active && slot.item < n) return install_failed ? 1 : 0;
  }
  all_done = true;
  settle_pending_links();
  clean_up_folders();
  rename_destination();
  return 1;
}

expand_outcome expand_file_job(const std::string& archive, const std::string& destination,
                               const std::string& want_signature, uint64_t max_size) {
  const path_parts parts = split_last_component(destination);
  expand_job job(archive, parts.folder, want_signature);
  job.want_name = parts.last;
  job.max_size = max_size;
  job.root = dest_dir_path;
  return expand_archive(job);
}

void alert_expansion_failure(int r, const std::string& archive, const std::string& destination) {
  install_failed = true;
  ++work_totals.failed;
  ALERT_AT("utils", 392, t_alert, "The installer cannot extract a file.", "Error: " + error_text(r),
           "Compressed File: " + archive, "Destination: " + destination);
}

bool report_expansion(const expand_outcome& outcome, const std::string& archive,
                      const std::string& destination) {
  qk_log() << outcome.log;
  const int r = outcome.result;
  if (r != 0) alert_expansion_failure(r, archive, destination);
  log_action("EXPANDING file ", destination, r);
  if (!dvd_edition) {
    std::string path = archive;
    log_action("DELETING  file ", path, delete_file(path));
  }
  return r == 0;
}

bool expand_file(const std::string& archive, const std::string& destination,
                 const std::string& want_signature) {
  return report_expansion(expand_file_job(archive, destination, want_signature, 0), archive,
                          destination);
}
