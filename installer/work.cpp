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
#include "installer/download.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/manifest.h"
#include "installer/servers.h"
#include "installer/settings.h"
#include "installer/state.h"

namespace {

int history_count() {
  return static_cast<int>(work_list.size());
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

}  // namespace

namespace {

bool install_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source) {
  current_action = 1;
  if (s != 0) {
    // Users quote "utils 503": a DVD installation uses one stream; another is a program error.
    ALERT_AT("utils", 503, t_exit, "Trying to do a DVD install with multiple streams!",
             "The shark with the laser on his head is getting very dizzy!", "", "");
  }
  if (!expansion_turn(s, e, local, source)) return false;
  current_file_progress = 1.0f;
  return true;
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
  const std::string source =
      net_edition ? server_base_path[selected_server] + e.path + extension_for(e.path)
                  : dvd_source(e);
  slot.needs_next = false;
  current_file_name = split_last_component(source).last;
  current_source = source;
  if (ends_with(e.path, "/")) {
    // Users quote "utils 466": the work list holds a folder where a file belongs.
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

// Whether a and b name the same folder, however each is spelled ("..",
// ".", doubled slashes, links).
bool same_folder(const std::string& a, const char* b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The home folder and "/" are never renamed, whatever the run found there
// and however the destination spells them.
bool protected_folder(const std::string& folder) {
  const char* home = std::getenv("HOME");
  const std::string bare = folder.substr(0, folder.size() - 1);
  if (folder == "/" || same_folder(folder, "/")) return true;
  if (home == nullptr || *home == '\0') return false;
  return folder == home || bare == home || same_folder(folder, home);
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
  if (const int err = rename_file(parts.folder, parts.last, version_name); err != 0) {
    qk_log() << "The installation folder keeps its name: " << dest_dir_path << " (" << version_name
             << ": " << error_text(err) << ")\n";
    return;
  }
  const std::string old = dest_dir_path;
  dest_dir_path = parts.folder + version_name + "/";
  qk_log() << "The installation folder " << old << " is now " << dest_dir_path << "\n";
}

}  // namespace

namespace {

// The end of a run in the window, on a worker: the installation record is
// written (its fsync waits for the files' data) and the file system flushed.
struct sync_record {
  std::string path;
  record_update record;
  int record_error = 0;
  job_record* job = nullptr;
};
sync_record background_sync;

int run_sync(void* arg) {
  auto* s = static_cast<sync_record*>(arg);
  s->record_error = save_record_update(s->record);
  sync_file_system(s->path);
  return 0;
}

void log_record_error(int err) {
  if (err != 0) qk_log() << "The installation record was not written: error " << err << "\n";
}

}  // namespace

void sync_installed_files(const std::string& path) {
  settle_background_sync();
  background_sync.path = path;
  background_sync.record = installation_record_update();
  if (pool_worker_count() == 0) {
    run_sync(&background_sync);
    log_record_error(background_sync.record_error);
    return;
  }
  background_sync.job = job_submit(run_sync, &background_sync);
}

void settle_background_sync() {
  // A run stopped without its own end (the window closed) leaves nothing
  // running or half-placed either.
  settle_expansions();
  drop_pending_links();
  if (!background_sync.job) return;
  job_wait(background_sync.job, -1);
  job_collect(background_sync.job);
  background_sync.job = nullptr;
  log_record_error(background_sync.record_error);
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
    if (!slot.active || slot.item >= n) continue;
    if (!install_failed) return 0;
    // The run ends here: what was expanded ahead of its turn is dropped.
    settle_expansions();
    return 1;
  }
  all_done = true;
  settle_pending_links();
  clean_up_folders();
  rename_destination();
  return 1;
}
