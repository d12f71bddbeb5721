#include "installer/examine.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_frame.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/Thread/qk_thread.h"
#include "installer/manifest.h"
#include "installer/progress.h"
#include "installer/questions.h"
#include "installer/state.h"

bool platform_files_changed = false;

namespace {

bool has_folder(const std::vector<std::string>& folders, const std::string& folder) {
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

bool known_signature(const FileHistory& h, const std::string& sig) {
  for (const ManifestEntry& e : h) {
    if (e.sig_want == sig) return true;
  }
  return false;
}

enum class verdict { act, leave, cancel };

// The question for a modified file, or its folder's standing answer.
verdict modified_verdict(const ManifestEntry& e, const std::string& local, bool gone,
                         std::vector<std::string>& replace_all,
                         std::vector<std::string>& keep_all) {
  const std::string folder = split_last_component(local).folder;
  if (has_folder(replace_all, folder)) return verdict::act;
  if (has_folder(keep_all, folder)) return verdict::leave;
  qk_log() << "File: " << local << "  sig_want=" << e.sig_want << "  sig_have=" << e.sig_have
           << "\n";
  switch (ask_modified_file(local, gone)) {
    case 1:
      return verdict::act;
    case 3:
      return verdict::cancel;
    case 4:
      replace_all.push_back(folder);
      return verdict::act;
    case 5:
      keep_all.push_back(folder);
      return verdict::leave;
    default:
      return verdict::leave;
  }
}

// The files to sign and their signatures ("NONE" when unreadable).  Workers
// take the next index until none is left.
struct signing_batch {
  std::vector<std::string> paths;
  std::vector<std::string> signatures;
  std::atomic<int> next{0};
  std::atomic<int> done{0};
};

int sign_some(void* arg) {
  auto* batch = static_cast<signing_batch*>(arg);
  const int n = static_cast<int>(batch->paths.size());
  for (int i = batch->next.fetch_add(1); i < n; i = batch->next.fetch_add(1)) {
    file_signature(batch->paths[static_cast<size_t>(i)], batch->signatures[static_cast<size_t>(i)]);
    batch->done.fetch_add(1);
  }
  return 0;
}

// Signs the batch on the worker pool (on this thread when there is none);
// show(i) is called here with the number of files signed so far, below n,
// whenever that number has moved on.
template <typename F>
void sign_all(signing_batch& batch, F&& show) {
  const int n = static_cast<int>(batch.paths.size());
  const int workers = std::min(pool_worker_count(), n);
  if (workers <= 0) {
    for (int i = 0; i < n; ++i) {
      show(i);
      file_signature(batch.paths[static_cast<size_t>(i)], batch.signatures[static_cast<size_t>(i)]);
    }
    return;
  }
  std::vector<job_record*> jobs;
  for (int w = 0; w < workers; ++w) jobs.push_back(job_submit(sign_some, &batch));
  show(0);
  int shown = 0;
  for (job_record* job : jobs) {
    while (!job_wait(job, 10)) {
      const int done = std::min(batch.done.load(), n - 1);
      if (done > shown) show(shown = done);
    }
    job_collect(job);
  }
}

}  // namespace

std::string local_path(const std::string& manifest_path) {
  const size_t slash = manifest_path.find('/');
  return dest_dir_path +
         (slash == std::string::npos ? manifest_path : manifest_path.substr(slash + 1));
}

void examine_destination(const std::string& message) {
  const int n = static_cast<int>(work_list.size());
  signing_batch batch;
  for (int i = 0; i < n; ++i) batch.paths.push_back(local_path(current_entry(i).path));
  batch.signatures.assign(static_cast<size_t>(n), "NONE");
  const int panel_step = std::max(n / 200, 1);
  int drawn = -1;  // the panel shows every panel_step-th file reached
  sign_all(batch, [&](int i) {
    i -= i % panel_step;
    if (i == drawn) return;
    drawn = i;
    draw_scan_progress(0.0f, static_cast<float>(i), static_cast<float>(n), 1, message,
                       batch.paths[static_cast<size_t>(i)]);
  });
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    e.sig_have = batch.signatures[static_cast<size_t>(i)];
    e.matches = e.sig_have == e.sig_want;
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (e.sig_want != "GONE" && !e.matches && entry_applies(i, last, e.kind_code)) {
      total_download_kb += e.download_kb;
      total_disk_kb += e.disk_kb;
      if (e.platform >= 1 && e.platform <= 3) platform_files_changed = true;
    }
  }
}

bool is_modified(int history) {
  const ManifestEntry& e = current_entry(history);
  return e.sig_have != "NONE" && e.sig_have != e.sig_want &&
         !known_signature(work_list[static_cast<size_t>(history)], e.sig_have);
}

bool decide_work() {
  std::vector<std::string> replace_all, keep_all;
  const int n = static_cast<int>(work_list.size());
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (!entry_applies(i, last, e.kind_code)) {
      e.to_install = e.to_delete = false;
      continue;
    }
    const bool gone = e.sig_want == "GONE";
    const bool present = e.sig_have != "NONE";
    bool act = present ? e.sig_have != e.sig_want : !gone;
    if (act && is_modified(i)) {
      verdict v = modified_verdict(e, local_path(e.path), gone, replace_all, keep_all);
      if (v == verdict::cancel) return false;
      act = v == verdict::act;
    }
    e.to_install = act && !gone;
    e.to_delete = act && gone;
  }
  return true;
}

int read_manifest(const std::string& path, const std::string& message) {
  const int state = parse_manifest(path, message);
  if (state == 3) examine_destination(message);
  return state;
}

int read_expanded_manifest() {
  const int state = read_manifest(temp_folder + "directory.txt",
                                  "Scanning directory text file to see if you already have "
                                  "Volarix installed...");
  if (state != manifest_newer_format) return state;
  install_state = 2;
  quit_flag = true;
  return 2;
}
