// The work's shared progress: the stream slots, the counts and sizes the
// screens and the summary show, and the run's flags.  Plain data; the work
// (work.h), its expansions (expansion.h) and the net edition's downloads
// (download.h) update it on the main thread.
#pragma once

#include <set>
#include <string>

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
  // program_clock() at reset_work, and again when the window's work starts
  // (after the terms and the questions)
  double work_start_time = 0.0;
  float in_flight_kb = 0.0f;
  float kb_done = 0.0f;
  float kb_expanded = 0.0f;  // handled histories' disk_kb; expanded_kb_now adds running expansions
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
