#include "installer/entry.h"

#include <cstring>

#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_init.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/http.h"
#include "installer/settings.h"
#include "installer/state.h"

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

int installer_main(int argc, const char* const* argv) {
  app_init(argc, argv);
  log_os_dirs();

  std::string default_apps;
  os_dir(os_dir_default_apps, default_apps);
  dest_dir_path = default_destination(default_apps);
  qk_log() << "dest_dir_path=" << dest_dir_path << "\n";

  std::string temp;
  os_dir(os_dir_temp, temp);
  temp_folder = temp;
  reset_installer_state();

  find_dvd(false);
  read_settings();
  net_set_proxy(proxy_host, proxy_port, proxy_port_int);
  qk_log() << "After searching, I think that dvd_path=" << dvd_path << "\n";

  if (argc >= 3 && std::strcmp(argv[1], "-path") == 0) dest_dir_path = argv[2];

  prefs_write_hook = write_settings;
  while (!quit_flag) run_frame();
  app_shutdown(1);
  return 0;
}
