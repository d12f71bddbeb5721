// The destination folder: recognising an existing installation and creating
// the folders of an installation before any file is installed.
//
// A folder that cannot be created is reported with a t_alert (one per failed
// step) and the program goes on; nothing here is fatal.  Main thread only.
#pragma once

#include <string>

// Asks for the destination with the folder picker.  A folder that is not an
// existing installation gets a new product folder inside it.  False when the
// user cancelled (dest_dir_path unchanged).
bool pick_destination();

// dest_dir_path lists folders containing "Airfoils", "Instructions",
// "Output" and "Resources" (substrings, case-sensitive).
bool is_existing_install();

// Creates the destination chain, the manifest's folders and the fixed
// folders, and removes temporary files an interrupted run left in them.
void make_install_folders();

void report_folder_error(const std::string& path, int error);
