// The installer's settings: ten values kept between runs in the preferences
// file "Volarix Installer.prf" of the hidden folder ".volarix/" in HOME.
// Read once at start-up, written at a normal quit.  Without HOME the file's
// place is unknown, so the settings are neither read nor written (the log
// says so).
#pragma once

#include <string>

class prefs_file;

// The most download streams the work runs at once.
inline constexpr int stream_slot_count = 4;

// The settings with their start values; the usual names below refer to the
// members, and reset_settings is one assignment.
struct installer_settings_t {
  int use_max_cpu = 0;     // _use_max_cpu: the main loop never waits between frames
  int rename_folder = 1;   // _rename_folder: rename the destination after an update
  int stream_count = 0;    // _stream_count: 0 automatic, else 1 to 4 (net edition)
  int log_actions = 0;     // _log_actions: log deletions, expansions, clean-ups
  int always_ask_dir = 0;  // _always_ask_dir: open the picker at start-up
  std::string proxy_host;  // _proxy_host
  std::string proxy_port;  // _proxy_port, as typed
  int proxy_port_int = 0;  // _proxy_port_int
  int ui_scale = 0;        // _ui_scale: the window's whole scale, 0 by the screen's size
};
extern installer_settings_t installer_settings;

inline int& use_max_cpu = installer_settings.use_max_cpu;
inline int& rename_folder = installer_settings.rename_folder;
inline int& stream_count = installer_settings.stream_count;
inline int& log_actions = installer_settings.log_actions;
inline int& always_ask_dir = installer_settings.always_ask_dir;
inline std::string& proxy_host = installer_settings.proxy_host;
inline std::string& proxy_port = installer_settings.proxy_port;
inline int& proxy_port_int = installer_settings.proxy_port_int;
inline int& ui_scale = installer_settings.ui_scale;

// Puts the start values back (tests; the process starts with them).
void reset_settings();

// The preferences file's path, or empty when HOME is not set.
std::string settings_path();

// Reads or writes the nine settings of the file's first form through one
// prefs_file, in file order (_ui_scale is read and written on its own, only
// when set).
void exchange_settings(prefs_file& prefs);
// Reads the settings, then gives a saved destination its final "/" and
// brings the stream count into 0..4 (a log line says so when it changed).
// A window is then drawn at the _ui_scale setting, unless --scale says otherwise.
void read_settings();
void write_settings();
