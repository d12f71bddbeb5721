/*
 * Defines the shared folder texts and the resettable installer state.
 */
#include "installer/state.h"

std::string dest_dir_path;
std::string temp_folder;
std::string current_source;
installer_state_t installer_state;

void reset_installer_state() {
  installer_state = installer_state_t{};
}
