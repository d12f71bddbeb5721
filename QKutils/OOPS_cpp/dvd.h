// Finding the product DVD: the mount table, then a fixed list of usual mount
// points (and first, when given, the folder of the --dvd= option).  A folder
// is the DVD when it holds an accepted "dvd_version.txt" (header I, 900, DVD).
//
// A search writes its log lines about a folder (or the mount table) only
// when they differ from what the previous search wrote about it: searching
// every second while no DVD is in logs only what changed.
//
// Nothing here fails: a DVD that is not found leaves dvd_path as it was; an
// unreadable mount table (neither /etc/mtab nor /proc/self/mounts) and a
// disc not mounted as UDF raise t_alert alerts.  A folder whose
// identification file's path the mapped reader would refuse (":" or "\\" in
// it, over 499 bytes) is skipped with a log line, never checked; only a
// regular file is ever opened, so a FIFO cannot hang the search.
#pragma once

#include <string>
#include <vector>

extern std::string dvd_path;  // the DVD's root folder ending in "/", or empty

// True when folder (ending in "/") holds an accepted identification file;
// then dvd_path becomes folder.
bool check_dvd(const std::string& folder);
// Searches now with force, otherwise at most once an hour of the caller's
// clock (now, in seconds); returns 1 when a DVD was found.
int find_dvd(bool force, double now);

// Seams for tests: the mount table and the fixed folders that find_dvd reads.
// The fallback is read when the table cannot be (a minimal system or a
// container has no /etc/mtab; the kernel's list is the same table).
extern std::string dvd_mount_table;           // "/etc/mtab"
extern std::string dvd_mount_table_fallback;  // "/proc/self/mounts"
extern std::vector<std::string> dvd_fixed_folders;
// Forgets the remembered search result and what the searches logged (tests).
void dvd_reset_search();

// Decodes the octal escapes (\040 for a space) of a mount-table field.
std::string decode_mount_field(const std::string& field);
