#include "installer/entry.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_init.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_terminal.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "installer/destination.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/interrupt.h"
#include "installer/main_screen.h"
#include "installer/options.h"
#include "installer/servers.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "installer/unattended.h"
#include "installer/work.h"

ALERT_UNIT("main");

std::string default_destination(const std::string& default_apps) {
  std::string path = default_apps;
  for (int i = 0; i < 10; ++i) path = split_last_component(path).folder;
  return path + "Volarix 9" + "/";
}

void log_os_dirs() {
  static const char* const separators[] = {"\t\t=", "\t\t=", "\t=", "\t\t\t=", "\t\t\t="};
  for (int kind = os_dir_this_app; kind <= os_dir_prefs; ++kind) {
    std::string folder;
    os_dir(kind, folder);
    qk_log() << os_dir_label(kind) << separators[kind] << folder
             << (kind == os_dir_prefs ? "\n\n" : "\n");
  }
}

namespace {

// A private folder for the manifest: a fixed name in a world-writable folder
// would let another user plant a link there.
std::string make_private_temp_folder(const std::string& parent) {
  // The process id in the name tells whose folder a crash left behind.
  std::string tmpl = parent + "volarix-" + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    ALERT(t_exit, "I cannot create a private temporary folder!", "The folder is:", parent,
          std::strerror(errno));
  }
  return tmpl + "/";
}

int remove_entry(const char* path, const struct stat*, int, FTW*) {
  return std::remove(path);
}

void remove_temp_folder() {
  if (temp_folder.size() > 1) nftw(temp_folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The process id in a private folder's name ("volarix-PID-XXXXXX"), or 0.
pid_t temp_folder_owner(const std::string& name) {
  if (!starts_with(name, "volarix-")) return 0;
  const size_t dash = name.find('-', 8);
  if (dash == std::string::npos || dash == 8 || dash > 18 || name.size() != dash + 7) return 0;
  pid_t pid = 0;
  for (size_t i = 8; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Removes the private folders that killed or crashed runs of this user left
// in parent: their process is gone.  Another user's folders, and anything
// that is not a real folder, are left alone.
void remove_stale_temp_folders(const std::string& parent) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t pid = temp_folder_owner(name);
    if (pid <= 0 || (kill(pid, 0) == 0 || errno != ESRCH)) continue;
    const std::string path = parent + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    qk_log() << "Removing the temporary folder of an earlier run: " << path << "\n";
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
  closedir(dir);
}

}  // namespace

int installer_main(int argc, const char* const* argv) {
  app_config config;
  config.log_beside_program = net_edition;
  config.max_cpu = [] { return use_max_cpu != 0; };
  config.usage_options = installer_usage_options;
  config.check_options = check_installer_options;
  escape_terminal_output();  // before anything is printed
  block_interrupts();        // the worker threads app_init starts never take them
  app_init(argc, argv, config);
  install_interrupt_handlers();
  net_set_clock(program_clock);
  log_os_dirs();

  std::string default_apps;
  os_dir(os_dir_default_apps, default_apps);
  dest_dir_path = default_destination(default_apps);
  qk_log() << "dest_dir_path=" << dest_dir_path << "\n";

  std::string temp;
  os_dir(os_dir_temp, temp);
  remove_stale_temp_folders(temp);
  temp_folder = make_private_temp_folder(temp);
  reset_installer_state();
  // An unattended uninstallation works from the record alone: it needs no
  // DVD and no server, and does not look for them.
  const bool uninstalling = has_option("--unattended") && has_option("--uninstall");
  if (net_edition && !uninstalling) {
    srandom(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid()));
    if (!load_server_list()) {
      remove_temp_folder();
      app_shutdown(1);
      return 1;
    }
  }

  if (!uninstalling) find_dvd(false, program_clock());
  read_settings();
  net_set_proxy(proxy_host, proxy_port, proxy_port_int);
  qk_log() << "After searching, I think that dvd_path=" << dvd_path << "\n";

  // Every local path appends names to the destination directly, so a
  // folder given without its final "/" gets one (a saved one got it when
  // the settings were read).
  const std::string saved_destination = dest_dir_path;
  verify_every_file = has_option("--verify") && option_value("--verify") == "full";
  record_writes_off = has_option("--dry_run") || has_option("--verify");
  // Scripts put options in any order: -path is taken anywhere, in both modes.
  std::string path_folder;
  const bool path_given = path_argument(argc, argv, path_folder);
  if (path_given) dest_dir_path = as_folder_path(path_folder);
  // A destination that cannot serve (from -path or the saved setting) is an
  // answer to give, never a reason to end the program; the destination then
  // goes back to the saved one when that one serves, else to the default, so
  // that the refused folder is not saved at the end of the run.
  const std::string problem = destination_problem(dest_dir_path);
  const std::string refused = dest_dir_path;
  if (!problem.empty()) {
    dest_dir_path = destination_problem(saved_destination).empty()
                        ? saved_destination
                        : default_destination(default_apps);
  }

  ui_hooks.prefs_write = write_settings;
  // A signal ends the loop (and any dialog) as closing the window does; the
  // work then stops the way the Exit button stops it.
  ui_hooks.stop_requested = [] { return interrupt_signal() != 0; };
  if (has_option("--unattended")) {
    int status = 2;
    if (problem.empty()) {
      status = run_unattended();
    } else {
      qk_log() << "I cannot install into " << refused << ": " << problem << ".\n";
      std::fprintf(stderr, "I cannot install into the folder \"%s\": %s.\n", refused.c_str(),
                   problem.c_str());
    }
    remove_temp_folder();
    app_shutdown(1);
    return status;
  }
  install_installer_screens();
  if (!problem.empty()) {
    // The alert, then the picker: the user may choose another folder, or
    // cancel and keep the one the main screen then shows.
    report_destination_problem(refused, problem);
    pick_destination();
  } else if (!path_given && always_ask_dir != 0) {
    pick_destination();
  }
  while (!quit_flag) run_frame();
  if (interrupt_signal() != 0) exit_installer();
  settle_background_sync();
  remove_temp_folder();
  app_shutdown(1);
  return 0;
}
