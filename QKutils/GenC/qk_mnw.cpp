#include "QKutils/GenC/qk_mnw.h"

#include "QKutils/GenC/qk_log.h"
#include "QKutils/OOPS_cpp/cmdline.h"

bool quit_flag = false;
frame_clock_t frame_clock;
int current_screen = -1;
shutdown_hook_fn prefs_write_hook = nullptr;

void app_shutdown(int normal_quit) {
  if (normal_quit) {
    if (!has_option("--fps_test") && prefs_write_hook) prefs_write_hook();
  }
  qk_log_close();
}
