#include "installer/examine.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_frame.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "installer/destination.h"
#include "installer/interrupt.h"
#include "installer/manifest.h"
#include "installer/progress.h"
#include "installer/questions.h"
#include "installer/record.h"
#include "installer/state.h"

bool platform_files_changed = false;
bool verify_every_file = false;
bool record_writes_off = false;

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

// The files to sign, their signatures ("NONE" when unreadable) and their
// stamps (kept only when the file did not change while it was read).
// Workers take the next index until none is left (or stop is set) and send
// each finished index (plus one) to finished.
struct signing_batch {
  std::vector<std::string> paths;
  std::vector<std::string> signatures;
  std::vector<file_stamp> stamps;  // no stamp (inode 0) when the file moved while read
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};  // a signal asked the program to stop
  msg_queue* finished = nullptr;
};

void sign_one(signing_batch& batch, size_t i) {
  file_signature(batch.paths[i], batch.signatures[i], &batch.stamps[i]);
}

int sign_some(void* arg) {
  auto* batch = static_cast<signing_batch*>(arg);
  const int n = static_cast<int>(batch->paths.size());
  for (int i = batch->next.fetch_add(1); i < n; i = batch->next.fetch_add(1)) {
    if (batch->stop.load(std::memory_order_relaxed)) break;
    sign_one(*batch, static_cast<size_t>(i));
    msg_queue_send(batch->finished, reinterpret_cast<void*>(static_cast<uintptr_t>(i) + 1));
  }
  return 0;
}

// The main thread's view of a batch signed on the pool: which files are
// finished, and how many from the start are all finished.
class signing_watch {
 public:
  signing_watch(signing_batch& batch, std::vector<job_record*> jobs)
      : batch_(batch), jobs_(std::move(jobs)), finished_(batch.paths.size(), false) {}
  // Waits until the first count files are signed, or the workers stopped
  // after a signal.
  void wait_for(size_t count) {
    while (prefix_ < count) {
      if (interrupt_signal() != 0) batch_.stop = true;
      if (finished_[prefix_]) {
        ++prefix_;
      } else if (void* v = msg_queue_receive(batch_.finished, 100)) {
        finished_[reinterpret_cast<uintptr_t>(v) - 1] = true;
      } else if (all_jobs_done() && msg_queue_receive(batch_.finished, 0) == nullptr) {
        return;  // a worker ended early; the rest stay "NONE"
      }
    }
  }
  void collect() {
    for (job_record* job : jobs_) {
      job_wait(job, -1);
      job_collect(job);
    }
  }

 private:
  bool all_jobs_done() {
    for (job_record* job : jobs_) {
      if (!job_wait(job, 0)) return false;
    }
    return true;
  }
  signing_batch& batch_;
  std::vector<job_record*> jobs_;
  std::vector<bool> finished_;
  size_t prefix_ = 0;
};

// Signs the batch on the worker pool (on this thread when there is none).
// points[j] is the number of files of the batch that lie before the panel's
// j-th update point: show(j) is called for every point in order, once those
// files are signed.
template <typename F>
void sign_all(signing_batch& batch, const std::vector<size_t>& points, F&& show) {
  const size_t n = batch.paths.size();
  const int workers = std::min(pool_worker_count(), static_cast<int>(n));
  if (workers <= 0) {
    size_t signed_count = 0;
    for (size_t j = 0; j < points.size() && interrupt_signal() == 0; ++j) {
      for (; signed_count < points[j] && interrupt_signal() == 0; ++signed_count) {
        sign_one(batch, signed_count);
      }
      show(j);
    }
    for (; signed_count < n && interrupt_signal() == 0; ++signed_count) {
      sign_one(batch, signed_count);
    }
    return;
  }
  batch.finished = msg_queue_create();
  std::vector<job_record*> jobs;
  for (int w = 0; w < workers; ++w) jobs.push_back(job_submit(sign_some, &batch));
  signing_watch watch(batch, std::move(jobs));
  for (size_t j = 0; j < points.size() && interrupt_signal() == 0; ++j) {
    watch.wait_for(points[j]);
    show(j);
  }
  if (interrupt_signal() != 0) batch.stop = true;
  watch.collect();
  msg_queue_destroy(batch.finished);
  batch.finished = nullptr;
}

// The path of a manifest entry below the destination.
std::string relative_path(const std::string& manifest_path) {
  const size_t slash = manifest_path.find('/');
  return slash == std::string::npos ? manifest_path : manifest_path.substr(slash + 1);
}

// Takes the recorded signature of every file the record still vouches for;
// the others go to the batch, at the index slot gives for their history.
void take_recorded(const install_record& record, signing_batch& batch, std::vector<int>& slot) {
  const int n = static_cast<int>(work_list.size());
  const bool consult = !verify_every_file && record.size() > 0;
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    std::string path = local_path(e.path);
    file_stamp stamp;
    e.sig_have.clear();
    e.damaged = false;
    if (consult && stamp_of(path, stamp)) {
      e.sig_have = record.signature_for(relative_path(e.path), stamp);
    }
    if (!e.sig_have.empty()) continue;
    slot[static_cast<size_t>(i)] = static_cast<int>(batch.paths.size());
    batch.paths.push_back(std::move(path));
  }
  batch.signatures.assign(batch.paths.size(), "NONE");
  batch.stamps.assign(batch.paths.size(), {});
}

// Whether the file of history i, signed now as sig with stamp now, is
// damaged: the record has a trusted entry of the product's content for it
// with the same size and modification time but another MD5, and sig is no
// known version of the file.
bool is_damaged(int i, const install_record& record, const std::string& sig,
                const file_stamp& now) {
  const FileHistory& h = work_list[static_cast<size_t>(i)];
  const record_entry* r = record.find(relative_path(h.back().path));
  return r != nullptr && r->trusted && r->origin == record_origin::product && now.inode != 0 &&
         r->stamp.size == now.size && r->stamp.mtime_ns == now.mtime_ns && r->md5 != sig &&
         !known_signature(h, sig);
}

// Marks the damaged files and brings the record up to date: the old one's
// entries that still held, and every file signed now that kept still while
// it was read, with its origin.  A damaged file keeps its old entry, so that
// it is found damaged again until it is reinstalled.
void update_record(install_record& record, const install_record& before, const signing_batch& batch,
                   const std::vector<int>& slot) {
  for (size_t i = 0; i < slot.size(); ++i) {
    ManifestEntry& e = current_entry(static_cast<int>(i));
    const int k = slot[i];
    if (k < 0) continue;  // the record vouched for it
    const std::string rel = relative_path(e.path);
    const size_t b = static_cast<size_t>(k);
    const std::string& sig = batch.signatures[b];
    if (sig == "NONE" || batch.stamps[b].inode == 0) {
      record.forget(rel);
      continue;
    }
    e.damaged = is_damaged(static_cast<int>(i), before, sig, batch.stamps[b]);
    if (e.damaged) continue;
    const bool ours = known_signature(work_list[i], sig);
    record.note(rel, batch.stamps[b], sig, ours ? record_origin::product : record_origin::other);
  }
}

// A regular file at path that could not be read is there all the same:
// taken for missing, it would be replaced without the question a changed
// file gets.
bool is_unreadable_file(const std::string& path) {
  struct stat st {};
  return stat((base_prefix + path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void save_record(const install_record& record, const install_record& before) {
  if (record_writes_off || record.size() == 0 || !record.worth_saving(before)) return;
  const int err = record.save(dest_dir_path);
  if (err != 0) qk_log() << "The installation record was not written: error " << err << "\n";
}

}  // namespace

std::string local_path(const std::string& manifest_path) {
  const size_t slash = manifest_path.find('/');
  return dest_dir_path +
         (slash == std::string::npos ? manifest_path : manifest_path.substr(slash + 1));
}

void examine_destination(const std::string& message) {
  const int n = static_cast<int>(work_list.size());
  // A run stopped while it wrote the record left the temporary beside it; a
  // run with nothing to install never reaches the work's own sweep.
  if (!record_writes_off) remove_leftover_temp_files(dest_dir_path);
  const install_record before = install_record::load(dest_dir_path);
  install_record record = before;
  signing_batch batch;
  std::vector<int> slot(static_cast<size_t>(n), -1);
  take_recorded(before, batch, slot);
  const int to_sign = static_cast<int>(batch.paths.size());
  qk_log() << "Examination: " << to_sign << " files read, " << n - to_sign
           << " taken from the installation record\n";
  // The panel is drawn at every panel_step-th history, each point once the
  // files before it are signed.
  const int panel_step = std::max(n / 200, 1);
  std::vector<int> point_history;
  std::vector<size_t> points;
  size_t before_i = 0;  // files of the batch before history i
  for (int i = 0; i < n; ++i) {
    if (i % panel_step == 0) {
      point_history.push_back(i);
      points.push_back(before_i);
    }
    if (slot[static_cast<size_t>(i)] >= 0) ++before_i;
  }
  sign_all(batch, points, [&](size_t j) {
    const int i = point_history[j];
    draw_scan_progress(0.0f, static_cast<float>(i), static_cast<float>(n), 1, message,
                       local_path(current_entry(i).path));
  });
  // Stopped by a signal: the run ends here, and the files not read must not
  // drop out of the record.
  if (interrupt_signal() != 0) return;
  update_record(record, before, batch, slot);
  save_record(record, before);
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    const int k = slot[static_cast<size_t>(i)];
    if (k >= 0) e.sig_have = batch.signatures[static_cast<size_t>(k)];
    if (e.sig_have == "NONE" && is_unreadable_file(local_path(e.path))) {
      e.sig_have = unreadable_signature;
    }
    e.matches = e.sig_have == e.sig_want;
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    const bool applies = entry_applies(i, last, e.kind_code);
    if (e.sig_want != "GONE" && !e.matches && applies) {
      total_download_kb += e.download_kb;
      total_disk_kb += e.disk_kb;
      ++files_to_install;
      if (e.platform >= 1 && e.platform <= 3) platform_files_changed = true;
    }
    // An unused file is deleted unless the user changed it.
    if (e.sig_want == "GONE" && e.sig_have != "NONE" && applies && !is_modified(i)) {
      ++files_to_delete;
    }
  }
}

record_update installation_record_update() {
  record_update update{install_record::load(dest_dir_path), dest_dir_path, false};
  const install_record before = update.record;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const ManifestEntry& e = current_entry(i);
    const std::string rel = relative_path(e.path);
    file_stamp stamp;
    if (e.matches && e.sig_want != "GONE" && stamp_of(local_path(e.path), stamp)) {
      update.record.note(rel, stamp, e.sig_want, record_origin::product);
    } else if (e.to_install || e.to_delete) {
      update.record.forget(rel);  // what the work touched and did not put right
    }
  }
  update.needed =
      !record_writes_off && update.record.size() > 0 && update.record.worth_saving(before);
  return update;
}

int save_record_update(const record_update& update) {
  return update.needed ? update.record.save(update.destination) : 0;
}

void record_installation() {
  const int err = save_record_update(installation_record_update());
  if (err != 0) qk_log() << "The installation record was not written: error " << err << "\n";
}

bool is_modified(int history) {
  const ManifestEntry& e = current_entry(history);
  return e.sig_have != "NONE" && e.sig_have != e.sig_want && !e.damaged &&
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
