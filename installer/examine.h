// The examination of the destination (signing every listed file and totalling
// what is to be installed) and the decision pass (what to install, delete or
// leave, asking about files the user changed).
//
// Nothing here fails: a file that is there but cannot be read counts as
// changed (it is asked about or kept, never silently replaced).  A cancel
// in a question makes decide_work return false.  Main thread only; the
// signing itself (file_signature) is a pure function.
#pragma once

#include <string>

#include "installer/record.h"

// Parses the manifest into work_list, then examines the destination.
// Returns 2 (unusable), 3 (read) or manifest_newer_format.
int read_manifest(const std::string& path, const std::string& message);
// Reads the expanded manifest of temp_folder with the scanning message and
// returns the new manifest_state (2 or 3).  A manifest of a newer format ends
// the run: the installation counts as finished and quit_flag is set.
int read_expanded_manifest();

// Set when an entry to fetch has platform code 1, 2 or 3; never cleared.
extern bool platform_files_changed;

// dest_dir_path + path without its first component.
std::string local_path(const std::string& manifest_path);

// Signs the current entry of every history and sums the totals.  A file
// whose installation record still matches it is not read again (unless
// verify_every_file is set); the record is then brought up to date.
void examine_destination(const std::string& message);

// --verify=full: the examination signs every file, whatever the record says.
extern bool verify_every_file;
// --dry_run and --verify: the examination writes no record.
extern bool record_writes_off;

// Brings the installation record up to date after the work: every entry that
// now matches the manifest is recorded with its new stamp.
void record_installation();
// The same in two steps: the new record, gathered on the main thread, and its
// writing (fsynced), which touches nothing else and may run on a worker;
// 0 or an error number.
struct record_update {
  install_record record;
  std::string destination;
  bool needed = false;  // it differs from the one on disk
};
record_update installation_record_update();
int save_record_update(const record_update& update);

// The current entry of history i is on disk with a signature that no entry
// of its history has: the user changed it.
bool is_modified(int history);

// Decides to_install and to_delete for every history; false on cancel.
bool decide_work();
