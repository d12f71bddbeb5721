// The operating-system folders the installer works with, and the folder of
// the running executable.  Folder texts end in "/".  Nothing here fails: a
// missing HOME leaves the HOME-based folders empty.
#pragma once

#include <string>

enum os_dir_kind {
  os_dir_this_app = 0,
  os_dir_desktop = 1,
  os_dir_default_apps = 2,
  os_dir_temp = 3,
  os_dir_prefs = 4,
};

// Fills text with the folder of the given kind; an unknown kind, or a
// HOME-based kind without HOME, leaves text unchanged.  os_dir_prefs creates
// the folder on every lookup.
void os_dir(int kind, std::string& text);
const char* os_dir_label(int kind);

// Whether this process can write the file at path: the file exists and is
// writable, or it does not exist and its folder is writable.  No file is
// created.
bool can_write_file(const std::string& path);

// The absolute folder of the running executable, or "./" after a warning.
// Sets case_fix_enabled.
void find_own_folder(std::string& folder);
// The same from a given /proc link (tests).
void find_own_folder_from(const std::string& proc_link, std::string& folder);
