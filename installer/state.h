// The installer's process-wide values that the entry point sets before the
// first frame.  Each lives for the whole run; the comment names the unit that
// owns its meaning.  Main thread only; nothing here fails.
//
// The values that start over with reset_installer_state form one struct with
// their start values, so that a reset is one assignment; the usual names
// below refer to its members.  The folder texts are set by the entry point
// and kept.
#pragma once

#include <string>

inline const char* const not_yet_scanned = "Not Yet Scanned";

extern std::string dest_dir_path;   // destination folder (destination)
extern std::string temp_folder;     // where the manifest is expanded (manifest)
extern std::string current_source;  // the archive the work or the manifest download is on (work)

struct installer_state_t {
  std::string version_name = not_yet_scanned;  // the DVD's product folder name (manifest)
  std::string alert_button_caption = "OK";
  int manifest_state = 0;        // 0 none, 1 ready, 2 unusable, 3 read (manifest)
  int install_state = 0;         // 0 idle, 1 installing, 2 finished (main screen)
  bool install_failed = false;   // (work)
  bool download_failed = false;  // (work, net edition)
  int dvd_identity = -1;         // -1 until identified; the server count when positive
  int selected_server = 0;       // (work, net edition)
  int current_action = 3;        // 0 deleting, 1 installing, 2 present, 3 not needed (work)
  float current_file_progress = 0.0f;
  int target_os = 3;  // 1 Macintosh, 2 Windows, 3 Linux (examination)
  float total_download_kb = 0.0f;
  float total_disk_kb = 0.0f;
  // What the examination found to install and to delete, counted by file: a
  // file of 0 KB adds nothing to the totals but is work all the same.
  int files_to_install = 0;
  int files_to_delete = 0;
};
extern installer_state_t installer_state;

inline std::string& version_name = installer_state.version_name;
inline std::string& alert_button_caption = installer_state.alert_button_caption;
inline int& manifest_state = installer_state.manifest_state;
inline int& install_state = installer_state.install_state;
inline bool& install_failed = installer_state.install_failed;
inline bool& download_failed = installer_state.download_failed;
inline int& dvd_identity = installer_state.dvd_identity;
inline int& selected_server = installer_state.selected_server;
inline int& current_action = installer_state.current_action;
inline float& current_file_progress = installer_state.current_file_progress;
inline int& target_os = installer_state.target_os;
inline float& total_download_kb = installer_state.total_download_kb;
inline float& total_disk_kb = installer_state.total_disk_kb;
inline int& files_to_install = installer_state.files_to_install;
inline int& files_to_delete = installer_state.files_to_delete;

// Puts every value of installer_state back to its start value (entry point,
// step 5).
void reset_installer_state();
