#include "installer/state.h"

std::string dest_dir_path;
std::string temp_folder;
std::string version_name = not_yet_scanned;
std::string alert_button_caption = "OK";
int manifest_state = 0;
int install_state = 0;
bool install_failed = false;
bool download_failed = false;
int dvd_identity = -1;
int selected_server = 0;
int current_action = 3;
float current_file_progress = 0.0f;
int target_os = 3;
float total_download_kb = 0.0f;
float total_disk_kb = 0.0f;

void reset_installer_state() {
  alert_button_caption = "OK";
  version_name = not_yet_scanned;
  manifest_state = 0;
  install_state = 0;
  install_failed = false;
  download_failed = false;
  dvd_identity = -1;
  selected_server = 0;
  current_action = 3;
  current_file_progress = 0.0f;
  target_os = 3;
  total_download_kb = 0.0f;
  total_disk_kb = 0.0f;
}
