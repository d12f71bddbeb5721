#include "installer/expansion.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/Thread/qk_thread.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "installer/work_state.h"

int work_wait_ms = 0;
std::function<void(uint64_t)> expansion_written_hook;

namespace {

void log_action(const char* what, const std::string& path, int result) {
  if (log_actions) qk_log() << what << path << ", with result=" << result << ".\n";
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

}  // namespace

void drop_pending_links() {
  for (const pending_link_record& p : pending_links) unlink(p.temp.c_str());
  pending_links.clear();
}

namespace {

void count_installed(ManifestEntry& e) {
  e.matches = true;
  ++work_totals.installed;
  work_totals.bytes_written += e.disk_kb * 1000.0;
}

void refuse_link(const pending_link_record& p) {
  p.entry->matches = false;
  alert_expansion_failure(err_signature_mismatch, p.archive, p.destination);
  log_action("EXPANDING file ", p.destination, err_signature_mismatch);
}

// Puts in place, over and over, the waiting links that read as the manifest
// says (a link may wait on another); returns the ones put in place.
std::vector<pending_link_record> place_pending_links() {
  std::vector<pending_link_record> placed;
  for (bool moved = true; moved && !pending_links.empty();) {
    moved = false;
    for (auto it = pending_links.begin(); it != pending_links.end();) {
      if (link_reads_signature(it->temp, it->signature) &&
          rename(it->temp.c_str(), it->destination.c_str()) == 0) {
        placed.push_back(*it);
        it = pending_links.erase(it);
        moved = true;
      } else {
        ++it;
      }
    }
  }
  return placed;
}

}  // namespace

// Puts the waiting links in place once they read as the manifest says, and
// refuses the rest.  A link put in place can change what an earlier one
// reads (or read itself): one that no longer reads right is removed, so that
// the next run installs it again instead of keeping it as the user's edit.
void settle_pending_links() {
  for (const pending_link_record& p : place_pending_links()) {
    if (link_reads_signature(p.destination, p.signature)) {
      count_installed(*p.entry);
      continue;
    }
    struct stat st {};
    if (lstat(p.destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      unlink(p.destination.c_str());
    }
    refuse_link(p);
  }
  for (const pending_link_record& p : pending_links) refuse_link(p);
  drop_pending_links();
}

namespace {

// Reports an expansion (log lines, alert, the downloaded archive) and adds
// the entry to the progress, whether or not it succeeded, as the progress
// counts handled entries.  A failed expansion leaves the old file, so the
// entry does not match; nor does a link that waits, until it is in place
// (a run that stops or fails before drops it, and the next run installs it).
void count_expansion(ManifestEntry& e, const expand_outcome& outcome, const std::string& archive,
                     const std::string& local) {
  const bool ok = report_expansion(outcome, archive, local);
  kb_done += e.download_kb;
  kb_expanded += e.disk_kb;
  e.matches = false;
  if (ok && !outcome.pending_link.empty()) {
    pending_links.push_back({outcome.pending_link, local, e.sig_want, archive, &e});
  } else if (!outcome.pending_link.empty()) {
    unlink(outcome.pending_link.c_str());
  } else if (ok) {
    count_installed(e);
  }
}

// The expansion of one entry's archive into its place, held until its turn.
expand_job entry_job(const std::string& archive, const std::string& destination,
                     const std::string& want_signature, uint64_t max_size) {
  const path_parts parts = split_last_component(destination);
  expand_job job(archive, parts.folder, want_signature);
  job.want_name = parts.last;
  job.max_size = max_size;
  job.root = dest_dir_path;
  job.hold = true;
  return job;
}

// An expansion submitted to the worker pool for a stream's history (in the
// DVD edition also for a later history, ahead of its turn).  The worker
// touches only this record until the main thread has collected the job.
struct pending_expansion {
  int stream = 0, item = 0;
  bool below_frames = false;         // run below the drawing thread's priority
  std::atomic<uint64_t> written{0};  // bytes so far: set by the worker, read by the main thread
  expand_job job;
  expand_outcome outcome;
  job_record* handle = nullptr;
};
// Submitted and not yet taken back, in the order submitted (list order).
std::deque<std::unique_ptr<pending_expansion>> submitted;
// The DVD edition runs the expansions of the next histories to install
// ahead of their turn, up to this many at once (1: none ahead); 0 until the
// run's first expansion has looked at the source.  Ahead of the turn they
// also stay within a volume of files, so that little work is dropped when a
// run stops; deep enough that the workers do not run dry while a frame is
// drawn.
size_t expansions_at_once = 0;
constexpr size_t max_expansions_ahead = 64;
constexpr double max_kb_ahead = 64000;
int ahead_from = 0;  // the next history to look at for an expansion ahead

// In the window the expansions give way to the frames: a worker that
// expands runs a few nice levels below the main thread, which draws, so the
// frames keep their pace while it takes whatever processor is left.  The
// worker keeps the lower priority (raising it again needs privileges), as
// everything the pool runs is background work.
constexpr int expansion_nice_step = 5;

void lower_worker_priority() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(now + expansion_nice_step, 19));
}

int run_expansion(void* arg) {
  auto* p = static_cast<pending_expansion*>(arg);
  if (p->below_frames) lower_worker_priority();
  p->outcome = expand_archive(p->job);
  return 0;
}

pending_expansion* find_expansion(int s, int item) {
  for (auto& p : submitted) {
    if (p->stream == s && p->item == item) return p.get();
  }
  return nullptr;
}

void submit_expansion(int s, int item, const ManifestEntry& e, const std::string& local,
                      const std::string& archive) {
  auto p = std::make_unique<pending_expansion>();
  p->stream = s;
  p->item = item;
  p->below_frames = !has_option("--unattended");
  p->job = entry_job(archive, local, e.sig_want, disk_limit(e));
  p->job.on_written = [q = p.get()](uint64_t bytes) {
    q->written.store(bytes, std::memory_order_relaxed);
    if (expansion_written_hook) expansion_written_hook(bytes);
  };
  p->handle = job_submit(run_expansion, p.get());
  submitted.push_back(std::move(p));
}

// Removes p from the submitted ones once its job is done (waiting up to
// timeout_ms); its outcome goes to out.  False while it still runs.
bool take_expansion(pending_expansion* p, int timeout_ms, expand_outcome& out, expand_job& job) {
  if (!job_wait(p->handle, timeout_ms)) return false;
  job_collect(p->handle);
  out = std::move(p->outcome);
  job = std::move(p->job);
  for (auto it = submitted.begin(); it != submitted.end(); ++it) {
    if (it->get() == p) {
      submitted.erase(it);
      break;
    }
  }
  return true;
}

// How many expansions may run at once: several where the DVD is not an
// optical disc (one at a time there: seeking between archives costs more
// than it gains) and a pool runs them.
size_t expansion_limit() {
  if (!dvd_edition || pool_worker_count() == 0) return 1;
  if (on_optical_disc(dvd_path)) return 1;
  return max_expansions_ahead;
}

// The expanded kilobytes of the expansions submitted and not yet taken back.
double kb_submitted() {
  double kb = 0;
  for (const auto& p : submitted) kb += current_entry(p->item).disk_kb;
  return kb;
}

// Submits the expansions of the histories after item that are to be
// installed, while fewer than the limit run.  A history that would stop the
// program at its turn ends the look-ahead.
void queue_ahead(int item) {
  if (expansions_at_once == 0) expansions_at_once = expansion_limit();
  const int n = static_cast<int>(work_list.size());
  ahead_from = std::max(ahead_from, item + 1);
  double kb = kb_submitted();
  while (submitted.size() < expansions_at_once && ahead_from < n) {
    const ManifestEntry& e = current_entry(ahead_from);
    if (ends_with(e.path, "/")) {
      ahead_from = n;
      break;
    }
    if (!e.to_delete && e.to_install) {
      if (kb + e.disk_kb > max_kb_ahead && submitted.size() > 1) break;
      kb += e.disk_kb;
      submit_expansion(0, ahead_from, e, local_path(e.path), dvd_source(e));
    }
    ++ahead_from;
  }
}

// Puts a finished expansion's file in place and reports it.
// A link is put in place only at the end of the work (settle_pending_links):
// what it reads can change until then, as later files are installed.
void finish_expansion(ManifestEntry& e, const expand_job& job, expand_outcome& outcome,
                      const std::string& archive, const std::string& local) {
  for (auto it = outcome.held.begin(); it != outcome.held.end();) {
    if (!it->link || job.want_signature.empty() || outcome.result != 0) {
      ++it;
      continue;
    }
    outcome.pending_link = it->temp;  // an entry's archive holds one member
    it = outcome.held.erase(it);
  }
  commit_held(job, outcome);
  count_expansion(e, outcome, archive, local);
}

}  // namespace

std::string extension_for(const std::string& path) {
  return contains(path, "Global Scenery") ? ".7z" : ".zip";
}

std::string dvd_source(const ManifestEntry& e) {
  return dvd_path + version_name + "/" + e.path + extension_for(e.path);
}

double expanded_kb_now() {
  double running = 0;
  for (const auto& p : submitted) {
    const double kb = static_cast<double>(p->written.load(std::memory_order_relaxed)) / 1000;
    running += std::min(kb, static_cast<double>(current_entry(p->item).disk_kb));
  }
  const double done = kb_expanded;
  return std::min(done + running, std::max(done, static_cast<double>(total_disk_kb)));
}

bool expansion_running(int s) {
  return find_expansion(s, stream_slots[s].item) != nullptr;
}

bool expansion_turn(int s, ManifestEntry& e, const std::string& local, const std::string& archive) {
  const int item = stream_slots[s].item;
  pending_expansion* p = find_expansion(s, item);
  if (!p) {
    if (pool_worker_count() == 0) {
      expand_job job = entry_job(archive, local, e.sig_want, disk_limit(e));
      expand_outcome outcome = expand_archive(job);
      finish_expansion(e, job, outcome, archive, local);
      return true;
    }
    submit_expansion(s, item, e, local, archive);
    p = submitted.back().get();
  }
  if (dvd_edition) queue_ahead(item);
  expand_outcome outcome;
  expand_job job;
  if (!take_expansion(p, work_wait_ms, outcome, job)) return false;
  finish_expansion(e, job, outcome, archive, local);
  return true;
}

bool work_waits_on_expansions() {
  bool any = false;
  for (int s = 0; s < stream_slot_count; ++s) {
    if (!stream_slots[s].active || stream_slots[s].item >= static_cast<int>(work_list.size()))
      continue;
    if (!expansion_running(s)) return false;
    any = true;
  }
  return any;
}

int settle_expansions() {
  int settled = 0;
  while (!submitted.empty()) {
    pending_expansion* p = submitted.front().get();
    const StreamSlot& slot = stream_slots[p->stream];
    // The expansion whose turn had come is put in place, as its turn would
    // have; those ahead of their turn leave nothing behind.
    const bool in_turn = slot.active && !slot.needs_next && slot.item == p->item;
    expand_outcome outcome;
    expand_job job;
    take_expansion(p, -1, outcome, job);
    if (in_turn) {
      commit_held(job, outcome);
      discard_held(outcome);  // a link still waiting for its target
      qk_log() << outcome.log;
      ++settled;
    } else {
      discard_held(outcome);
    }
  }
  expansions_at_once = 0;
  ahead_from = 0;
  return settled;
}

expand_outcome expand_file_job(const std::string& archive, const std::string& destination,
                               const std::string& want_signature, uint64_t max_size) {
  expand_job job = entry_job(archive, destination, want_signature, max_size);
  job.hold = false;
  return expand_archive(job);
}

void alert_expansion_failure(int r, const std::string& archive, const std::string& destination) {
  install_failed = true;
  ++work_totals.failed;
  // Users quote "utils 392": an archive could not be expanded into its file.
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
