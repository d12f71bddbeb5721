// Finding the product DVD: the mount table, then a fixed list of usual mount
// points (and first, when given, the folder of the --dvd= option).  A folder
// is the DVD when it holds an accepted "dvd_version.txt" (header I, 900, DVD).
//
// Nothing here fails: a DVD that is not found leaves dvd_path as it was; an
// unreadable mount table and a disc not mounted as UDF raise t_alert alerts.
#pragma once

#include <string>
#include <vector>

extern std::string dvd_path;  // the DVD's root folder ending in "/", or empty

// True when folder (ending in "/") holds an accepted identification file;
// then dvd_path becomes folder.
bool check_dvd(const std::string& folder);
// Searches now with force, otherwise at most once an hour; returns 1 when a
// DVD was found.
int find_dvd(bool force);

// Seams for tests: the mount table and the fixed folders that find_dvd reads.
extern std::string dvd_mount_table;  // "/etc/mtab"
extern std::vector<std::string> dvd_fixed_folders;
// Forgets the remembered search result (tests).
void dvd_reset_search();

// Decodes the octal escapes (\040 for a space) of a mount-table field.
std::string decode_mount_field(const std::string& field);
