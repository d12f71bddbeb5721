#include "installer/expansion.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/Thread/qk_thread.h"
#include "installer/edition.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "installer/work_state.h"

int work_wait_ms = 0;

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

namespace {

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

}  // namespace

std::string extension_for(const std::string& path) {
  return contains(path, "Global Scenery") ? ".7z" : ".zip";
}

bool expansion_running(int s) {
  return pending[s].job != nullptr;
}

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

bool work_waits_on_expansions() {
  bool any = false;
  for (int s = 0; s < stream_slot_count; ++s) {
    if (!stream_slots[s].active || stream_slots[s].item >= static_cast<int>(work_list.size()))
      continue;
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
