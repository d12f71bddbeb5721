// The installer's process-wide values that the entry point sets before the
// first frame.  Each lives for the whole run; the comment names the unit that
// owns its meaning.  Main thread only.
#pragma once

#include <string>

extern std::string dest_dir_path;  // destination folder (destination)
extern std::string temp_folder;    // where the manifest is expanded (manifest)
extern std::string version_name;   // the DVD's product folder name (manifest)
extern std::string alert_button_caption;

inline const char* const not_yet_scanned = "Not Yet Scanned";

extern int manifest_state;    // 0 none, 1 ready, 2 unusable, 3 read (manifest)
extern int install_state;     // 0 idle, 1 installing, 2 finished (main screen)
extern bool install_failed;   // (work)
extern bool download_failed;  // (work, net edition)
extern int dvd_identity;      // -1 until identified; the server count when positive
extern int selected_server;   // (work, net edition)
extern int current_action;    // 0 deleting, 1 installing, 2 present, 3 not needed (work)
extern float current_file_progress;
extern int target_os;  // 1 Macintosh, 2 Windows, 3 Linux (examination)
extern float total_download_kb;
extern float total_disk_kb;

// Sets every value above to its start value (entry point, step 5).
void reset_installer_state();
