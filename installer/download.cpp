#include "installer/download.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "QKutils/OOPS_cpp/http.h"
#include "installer/expansion.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/work_state.h"

namespace {

std::string last_failure;

// FNV-1a, 64 bits: a stable name for a text.
std::string name_hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// Makes the download folder; a link or file of that name (which this
// program never makes) is replaced, so that downloads never leave the
// destination.
void make_download_folder() {
  const std::string folder = download_folder();
  const std::string bare = folder.substr(0, folder.size() - 1);
  struct stat st {};
  if (lstat(bare.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(bare.c_str());
  mkdir(bare.c_str(), 0700);
}

// Removes whatever is not a regular file at the names a download writes (the
// archive, its partial file and its validator): this program makes none of
// them, and no download could ever get past one.  A folder goes only when empty.
void clear_odd_entries(const std::string& archive) {
  for (const std::string& path : {archive, archive + ".part", archive + ".tag"}) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

}  // namespace

std::string download_folder() {
  std::string folder = dest_dir_path;
  folder += download_folder_name;
  folder += '/';
  return folder;
}

std::string download_path(const ManifestEntry& e) {
  return download_folder() + name_hash(e.path + "\n" + e.sig_want) + extension_for(e.path);
}

bool download_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source) {
  current_action = 1;
  const std::string archive = download_path(e);
  if (expansion_running(s)) return expansion_turn(s, e, local, archive);  // downloaded, expanding
  if (!net_download(s + 2)) {
    make_download_folder();
    clear_odd_entries(archive);
  }
  const int r = net_check(s + 2, server_host[selected_server], source, archive,
                          size_limit_from_kb(e.download_kb), true);
  if (r == 0) {
    const DownloadObject* d = net_download(s + 2);
    const bool sized = d && d->ContentLength() > 0;
    current_file_progress = sized ? static_cast<float>(d->ResumedFrom() + d->BytesWritten()) /
                                        static_cast<float>(d->ResumedFrom() + d->ContentLength())
                                  : 0;
    in_flight_kb += current_file_progress * e.download_kb;
    return false;
  }
  if (r == 2) {
    // The stream keeps its own history and retries it on another server;
    // the others go on with theirs, so no history is handed out twice.
    download_failed = true;
    ++failed_downloads;
    last_failure = net_failure_text(s + 2);
    note_server_failure(last_failure);
    move_to_another_server();
    return false;
  }
  download_failed = false;
  failed_downloads = 0;
  return expansion_turn(s, e, local, archive);
}

const std::string& last_download_failure() {
  return last_failure;
}

int64_t download_wait_us(int64_t limit_us) {
  const int n = static_cast<int>(work_list.size());
  bool expanding = false;
  for (int s = 0; s < stream_slot_count; ++s) {
    const StreamSlot& slot = stream_slots[s];
    if (!slot.active || slot.item >= n) continue;
    if (expansion_running(s)) {
      expanding = true;
    } else if (slot.needs_next || !net_download(s + 2)) {
      return 0;
    }
  }
  return expanding ? std::min<int64_t>(limit_us, 250) : limit_us;
}

bool work_list_finished() {
  const int n = static_cast<int>(work_list.size());
  return std::none_of(std::begin(stream_slots), std::end(stream_slots),
                      [n](const StreamSlot& slot) { return slot.active && slot.item < n; });
}

void clear_download_folder() {
  const std::string folder = download_folder();
  struct stat st {};
  if (lstat(folder.substr(0, folder.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unlink((folder + name).c_str());
  }
  closedir(dir);
  rmdir(folder.c_str());
}
