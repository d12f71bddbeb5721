// The execution of the decisions: work_step hands the histories of work_list
// to the stream slots in order, installs (expands the DVD archive into the
// destination), deletes, and at the end removes the folders that deletions
// emptied and renames the destination to the version's name.
//
// Installing is expansion.h's (the DVD edition) or download.h's then
// expansion.h's (the net edition); their failures are theirs.  Deletion,
// clean-up and rename failures are only logged.  A path without a file name
// or a DVD copy on a stream other than 0 is a t_exit.
#pragma once

#include <set>
#include <string>

#include "installer/expansion.h"
#include "installer/work_state.h"

// The program clock in seconds (monotonic, from the first call).
double program_clock();

void reset_work();
// 1 when the whole list is done, otherwise install_failed (0 or 1).
int work_step();

// Flushes the file system that holds path: on the worker pool when it runs,
// so that the window keeps drawing; settle_background_sync waits for it (the
// program does before it ends).
void sync_installed_files(const std::string& path);
void settle_background_sync();
