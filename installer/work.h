// The execution of the decisions: work_step hands the histories of work_list
// to the stream slots in order, installs (expands the DVD archive into the
// destination), deletes, and at the end removes the folders that deletions
// emptied and renames the destination to the version's name.
//
// Expansions run as jobs on the worker pool when it is running, one per
// stream, collected on the main thread.  An expansion failure sets
// install_failed and raises a t_alert; deletion, clean-up and rename
// failures are only logged.  A path without a file name
// or a DVD copy on a stream other than 0 is a t_exit.  The expansion itself
// (expand_file_job) is a pure function of its arguments; its log lines and
// alert are raised afterwards on the main thread (report_expansion).
#pragma once

#include <set>
#include <string>

#include "QKutils/Files/archive.h"
#include "installer/settings.h"

struct StreamSlot {
  bool active = false;
  bool needs_next = false;
  int item = 0;
};

extern bool all_done;
extern std::string current_file_name;

// Counts of this run's work (unattended summary).
struct work_counts {
  int installed = 0;
  int deleted = 0;
  int failed = 0;
  double bytes_written = 0;
};

// The work's progress, which reset_work starts over with one assignment; the
// usual names below refer to its members.
struct work_progress_t {
  StreamSlot stream_slots[stream_slot_count];
  int next_index = 0;
  double work_start_time = 0.0;  // program_clock() at reset_work
  float in_flight_kb = 0.0f;
  float kb_done = 0.0f;
  float kb_expanded = 0.0f;
  std::set<std::string> emptied_folders;  // what deletions emptied, removed at the end
  work_counts work_totals;
  int failed_downloads = 0;  // net edition: failed in a row (any stream); 0 after a success
};
extern work_progress_t work_progress;

inline StreamSlot (&stream_slots)[stream_slot_count] = work_progress.stream_slots;
inline int& next_index = work_progress.next_index;
inline double& work_start_time = work_progress.work_start_time;
inline float& in_flight_kb = work_progress.in_flight_kb;
inline float& kb_done = work_progress.kb_done;
inline float& kb_expanded = work_progress.kb_expanded;
inline std::set<std::string>& emptied_folders = work_progress.emptied_folders;
inline work_counts& work_totals = work_progress.work_totals;
inline int& failed_downloads = work_progress.failed_downloads;

// The program clock in seconds (monotonic, from the first call).
double program_clock();

void reset_work();
// 1 when the whole list is done, otherwise install_failed (0 or 1).
int work_step();

// Expands archive into destination's folder; on failure sets install_failed
// and raises the alert, and returns false.  want_signature, when set, is the
// MD5 the expanded file must have.
bool expand_file(const std::string& archive, const std::string& destination,
                 const std::string& want_signature = "");
// The expansion of one entry's archive: it must hold exactly the file named
// by destination's last component, of at most max_size bytes (0: unbounded),
// and no link it makes may lead out of dest_dir_path.
expand_outcome expand_file_job(const std::string& archive, const std::string& destination,
                               const std::string& want_signature, uint64_t max_size = 0);
// The expansion-failure alert; sets install_failed and counts the failure.
void alert_expansion_failure(int r, const std::string& archive, const std::string& destination);
// The log lines, alert and archive deletion that follow an expansion;
// returns whether the expansion succeeded.
bool report_expansion(const expand_outcome& outcome, const std::string& archive,
                      const std::string& destination);

// How long a stream's turn may wait for its running expansion, in
// milliseconds (0: look only).  The window's work slice sets what is left of
// it; a loop without a window can wait longer.
extern int work_wait_ms;
// Waits for every running expansion and writes its log lines (a run that
// stops leaves no job behind and no file half-written); returns how many.
int settle_expansions();
// Every active stream is waiting for its running expansion.
bool work_waits_on_expansions();

// Flushes the file system that holds path: on the worker pool when it runs,
// so that the window keeps drawing; settle_background_sync waits for it (the
// program does before it ends).
void sync_installed_files(const std::string& path);
void settle_background_sync();
