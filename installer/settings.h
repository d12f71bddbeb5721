// The installer's settings: nine values kept between runs in the preferences
// file "Volarix Installer.prf" of the hidden folder ".volarix/" in HOME.
// Read once at start-up, written at a normal quit.  Without HOME the file's
// place is unknown, so the settings are neither read nor written (the log
// says so).
#pragma once

#include <string>

class prefs_file;

extern int use_max_cpu;         // _use_max_cpu: the main loop never waits between frames
extern int rename_folder;       // _rename_folder: rename the destination after an update
extern int stream_count;        // _stream_count: 0 automatic, else 1 to 4 (net edition)
extern int log_actions;         // _log_actions: log deletions, expansions, clean-ups
extern int always_ask_dir;      // _always_ask_dir: open the picker at start-up
extern std::string proxy_host;  // _proxy_host
extern std::string proxy_port;  // _proxy_port, as typed
extern int proxy_port_int;      // _proxy_port_int

// Puts the start values back (tests; the process starts with them).
void reset_settings();

// The preferences file's path, or empty when HOME is not set.
std::string settings_path();

// Reads or writes the nine settings through one prefs_file, in file order.
void exchange_settings(prefs_file& prefs);
// Reads the settings, then gives a saved destination its final "/" and
// brings the stream count into 0..4 (a log line says so when it changed).
void read_settings();
void write_settings();
