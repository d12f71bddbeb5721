// The destination folder: recognising an existing installation and creating
// the folders of an installation before any file is installed.
//
// A folder that cannot be created is reported with a t_alert (one per failed
// step) and the program goes on; nothing here is fatal.  Main thread only.
#pragma once

#include <string>

// Asks for the destination with the folder picker.  A folder that is not an
// existing installation gets a new product folder inside it.  A choice that
// cannot serve (destination_problem) is refused with an alert and the picker
// opens again.  False when the user cancelled (dest_dir_path unchanged).
bool pick_destination();
// The destination for a folder the user picked: the folder itself when it
// holds an installation, else a product folder inside it.
void take_picked_folder(const std::string& picked);

// A destination as every path is built from it: "/" appended when missing,
// since local paths append names directly (an empty text stays empty).
std::string as_folder_path(const std::string& path);

// Why path (a folder path ending in "/") cannot be the destination, as the
// end of a sentence, or an empty text when it can.  Only what cannot work is
// refused: an empty path, a path the system refuses whole (PATH_MAX) and a
// folder name over NAME_MAX bytes.  Any character is data: ":" and "\\" are
// legal in folder names, and nothing on the destination's road has the
// mapped reader's limits.
std::string destination_problem(const std::string& path);

// dest_dir_path lists folders containing "Airfoils", "Instructions",
// "Output" and "Resources" (substrings, case-sensitive).
bool is_existing_install();

// The folders every installation gets, below the destination.
inline constexpr const char* fixed_install_folders[] = {
    "Output",    "Output/FMS plans",     "Output/logbooks", "Output/movies", "Output/situations",
    "Resources", "Resources/preferences"};

// Creates the destination chain, the manifest's folders and the fixed
// folders, and removes temporary files an interrupted run left in them.
void make_install_folders();

void report_folder_error(const std::string& path, int error);
// When set, report_folder_error hands each failure to it instead of raising
// the alert (the unattended road reports many failures as one).
extern void (*folder_error_hook)(const std::string& path, int error);

// The t_alert (and log line) for a destination that cannot serve; the program
// goes on and the user may pick another folder.
void report_destination_problem(const std::string& path, const std::string& problem);

// The end of the work may give the destination the version's name: only a
// folder that held an installation, or that this run created.  Set when the
// installation folders are made (note_destination_owner).
extern bool destination_renamable;
void note_destination_owner();

// Removes temporary files that an interrupted run left in folder.
void remove_leftover_temp_files(const std::string& folder);
