#include "installer/settings.h"

#include <algorithm>
#include <cstdlib>

#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_init.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/prefs.h"
#include "installer/destination.h"
#include "installer/state.h"

installer_settings_t installer_settings;

void reset_settings() {
  installer_settings = installer_settings_t{};
}

std::string settings_path() {
  if (!std::getenv("HOME")) return {};
  std::string folder;
  os_dir(os_dir_prefs, folder);
  return folder + "Volarix Installer.prf";
}

void exchange_settings(prefs_file& prefs) {
  prefs.int_pref("_use_max_cpu", use_max_cpu);
  prefs.int_pref("_rename_folder", rename_folder);
  prefs.int_pref("_stream_count", stream_count);
  prefs.int_pref("_log_actions", log_actions);
  prefs.int_pref("_always_ask_dir", always_ask_dir);
  prefs.text_pref("_dest_dir_path", dest_dir_path);
  prefs.text_pref("_proxy_host", proxy_host);
  prefs.text_pref("_proxy_port", proxy_port);
  prefs.int_pref("_proxy_port_int", proxy_port_int);
}

void read_settings() {
  std::string path = settings_path();
  // Without HOME no file is read, but --pref: options still apply.
  if (path.empty()) qk_log() << "HOME is not set: the preferences are neither read nor written.\n";
  prefs_file prefs(prefs_file::reading, path);
  exchange_settings(prefs);
  prefs.int_pref("_ui_scale", ui_scale);
  if (main_win.window && ui_scale > 0 && !has_option("--scale")) set_ui_scale(ui_scale);
  // A saved destination without its final "/" would join names to it.
  dest_dir_path = as_folder_path(dest_dir_path);
  // The net edition runs one to four streams; 0 chooses.  Anything else (a
  // negative count ended a run after one file) is brought into that range.
  const int clamped = std::clamp(stream_count, 0, stream_slot_count);
  if (clamped != stream_count) {
    qk_log() << "_stream_count " << stream_count << " is out of range: using " << clamped << ".\n";
    stream_count = clamped;
  }
}

void write_settings() {
  std::string path = settings_path();
  if (path.empty()) return;
  prefs_file prefs(prefs_file::writing, path);
  exchange_settings(prefs);
  if (ui_scale > 0) prefs.int_pref("_ui_scale", ui_scale);
  prefs.finish();
}
