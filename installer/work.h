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

struct StreamSlot {
  bool active = false;
  bool needs_next = false;
  int item = 0;
};

inline constexpr int stream_slot_count = 4;
extern StreamSlot stream_slots[stream_slot_count];

extern int next_index;
extern bool all_done;
extern double work_start_time;  // program_clock() at reset_work
extern float in_flight_kb;
extern float kb_done;
extern float kb_expanded;
extern std::string current_file_name;
extern std::string current_source;
extern std::set<std::string> emptied_folders;
// The end of the work may give the destination the version's name: only a
// folder that held an installation, or that this run created.  Set when the
// installation folders are made (note_destination_owner).
extern bool destination_renamable;
void note_destination_owner();

// Counts of this run's work (unattended summary).
struct work_counts {
  int installed = 0;
  int deleted = 0;
  int failed = 0;
  double bytes_written = 0;
};
extern work_counts work_totals;

// The program clock in seconds (monotonic, from the first call).
double program_clock();

void reset_work();
// 1 when the whole list is done, otherwise install_failed (0 or 1).
int work_step();

// Expands archive into destination's folder; on failure sets install_failed
// and raises the alert.  want_signature, when set, is the MD5 the expanded
// file must have.
void expand_file(const std::string& archive, const std::string& destination,
                 const std::string& want_signature = "");
// The expansion of one entry's archive: it must hold exactly the file named
// by destination's last component, of at most max_size bytes (0: unbounded),
// and no link it makes may lead out of dest_dir_path.
expand_outcome expand_file_job(const std::string& archive, const std::string& destination,
                               const std::string& want_signature, uint64_t max_size = 0);
// The expansion-failure alert; sets install_failed and counts the failure.
void alert_expansion_failure(int r, const std::string& archive, const std::string& destination);
// The log lines, alert and archive deletion that follow an expansion.
void report_expansion(const expand_outcome& outcome, const std::string& archive,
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

// Net edition: downloads that failed in a row (any stream); 0 after a
// download succeeds.
extern int failed_downloads;
// The server a failed download moves to: r uniform in [0, 1), r^1.5 of the
// way into the count (so the first servers are drawn more often).
int pick_server(double r, int count);
// Selects the server drawn with the process's random generator.
void move_to_another_server();

// Removes temporary files that an interrupted run left in folder.
void remove_leftover_temp_files(const std::string& folder);
