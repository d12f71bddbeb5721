// The examination of the destination (signing every listed file and totalling
// what is to be installed) and the decision pass (what to install, delete or
// leave, asking about files the user changed).
//
// Nothing here fails: a file that cannot be read counts as missing.  A cancel
// in a question makes decide_work return false.  Main thread only; the
// signing itself (file_signature) is a pure function.
#pragma once

#include <string>

// Set when an entry to fetch has platform code 1, 2 or 3; never cleared.
extern bool platform_files_changed;

// dest_dir_path + path without its first component.
std::string local_path(const std::string& manifest_path);

// Signs the current entry of every history and sums the totals.
void examine_destination(const std::string& message);

// The current entry of history i is on disk with a signature that no entry
// of its history has: the user changed it.
bool is_modified(int history);

// Decides to_install and to_delete for every history; false on cancel.
bool decide_work();
