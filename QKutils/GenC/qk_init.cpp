/*
 * Brings the process up in a fixed order, and later lets it change the interface scale and show
 * start-up progress. app_init first sets up the fatal-alert path and the log, whose head holds
 * processor and memory lines copied from /proc. It then reads the command line, which may end the
 * run, and starts the thread system. In unattended mode only the workers start. Otherwise the
 * window is sized and created, the GL state and extensions are refreshed, the workers start, and
 * the textures load with progress lines; the widget and alert hooks are installed before the first
 * screen switch. requested_scale and set_ui_scale keep the scale within 0..4, and show_progress
 * draws only once a screen has been switched to.
 */
#include "QKutils/GenC/qk_init.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/test_screen.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"

int progress_counter = 0;

// The folder the build installs its programs into (/usr/bin for a /usr
// build), with its final "/"; empty when unknown.
#ifndef VOLARIX_INSTALL_BINDIR
#define VOLARIX_INSTALL_BINDIR ""
#endif

std::string log_folder(const app_config& config) {
  std::string folder;
  if (config.log_beside_program) {
    // A program installed system-wide, or in a folder its user cannot
    // write, logs to the home folder instead.
    os_dir(os_dir_this_app, folder);
    // The program's own folder is used only when it is not the build's install folder and a
    // Log.txt there could be written. os_dir never leaves this folder empty, so with an empty
    // install folder only the write test decides.
    if (folder != VOLARIX_INSTALL_BINDIR && can_write_file(folder + "Log.txt")) return folder;
    folder.clear();
  }
  // Otherwise the desktop folder, which is the home folder. With HOME unset, folder stays empty
  // and the log path is a bare "Log.txt".
  os_dir(os_dir_desktop, folder);
  return folder;
}

// Copies, whole and with their line ends, the lines of a /proc file that
// begin with one of the keys.  A line is judged by its first piece only; the
// rest of a long line follows that decision.
static bool copy_proc_lines(const std::string& path, std::initializer_list<std::string_view> keys) {
  bool copying = false;
  return read_line_pieces(path, [&](std::string_view piece, bool line_start) {
    if (line_start) {
      copying = std::any_of(keys.begin(), keys.end(),
                            [&](std::string_view key) { return piece.starts_with(key); });
    }
    if (copying) qk_log().write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

void write_log_head(const std::string& cpuinfo, const std::string& meminfo) {
  std::ostream& log = qk_log();
  log << "log.txt for " << program_version_text << " ";
  log << "Installer " << 90025 << " compiled on Mar 19 2008 11:48:21\n\n";
  log << "This log file is generated automatically by Corvane applications and contains "
         "diagnostics about your graphics hardware, installation, and any error conditions.\n";
  log << "If you need to contact tech support or file a bug, please send us this file. NOTE: "
         "this file is rewritten every time you start ANY of your Skydock applications.\n\n";
  // On a false result, a one-line notice replaces the processor lines; start-up goes on either
  // way.
  if (!copy_proc_lines(cpuinfo, {"processor", "model name", "cpu MHz"})) {
    log << "Unable to read CPU information.\n";
  }
  if (!copy_proc_lines(meminfo, {"MemTotal"})) log << "Unable to read mem information.\n";
  // case_fix_enabled was set by find_own_folder earlier in app_init.
  log << "\nSkydock folder:'" << base_prefix << "', case sensitive=" << (case_fix_enabled ? 1 : 0)
      << "\n\n";
  log.flush();
}

void app_init(int argc, const char* const* argv, const app_config& config) {
  // Registered first, so a fatal alert raised anywhere in start-up can shut the program down.
  install_fatal_shutdown();
  // Writing to a closed pipe or socket then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string own;
  // Sets case_fix_enabled, which the log head reports.
  find_own_folder(own);
  base_prefix.clear();

  qk_log_open(log_folder(config) + "Log.txt");
  write_log_head("/proc/cpuinfo", "/proc/meminfo");

  cmdline_parse(argc, argv);
  // --help prints and exits with status 0, after the log head has already been written.
  if (cmdline_handle_help(config.usage_options)) {
    std::fflush(stdout);
    std::exit(0);
  }
  if (config.check_options) {
    // Only a non-negative status ends the run; the log is closed first so its lines reach the
    // file.
    if (const int status = config.check_options(argc, argv); status >= 0) {
      std::fflush(stdout);
      qk_log_close();
      std::exit(status);
    }
  }
  thread_system_start();
  ui_hooks.max_cpu = config.max_cpu;

  // Without a window only the workers start (they get no GL contexts).
  if (has_option("--unattended")) {
    // Workers start without GL contexts, and no window state is touched.
    pool_start(false);
    return;
  }
  main_win.req_width = 1024;
  main_win.req_height = 768;
  main_win.req_bpp = 32;
  main_win.fsaa_level = 0;
  screen_size_check(screen_apply);
  main_win.scale = choose_ui_scale(requested_scale(), main_win.screen_width, main_win.screen_height,
                                   main_win.width, main_win.height);
  create_main_window();
  ui_origin = startup_ui_origin(main_win.width, main_win.height);
  // A new GL context starts with no state or texture bindings, so the cached ones are dropped
  // before the extensions are read.
  OGL_forget_state();
  tman_forget_bindings();
  OGL_detect_extensions();
  pool_start(true);
  // Set before the textures load, so each loading line goes through show_progress.
  ui_hooks.texture_progress = [](const std::string& m) { show_progress(m); };
  load_embedded_textures();
  ui_hooks.pulse_colours = pulse_colours;
  install_widget_hooks();
  install_alert_window();
  menu_table_reset();
  // Switching to -1 makes screen_switched true, so show_progress draws from here on. Screen -1
  // takes the window as its panel, which sets the origin to (0, 0); the start-up layout is
  // therefore set again below.
  switch_screen(-1);
  ui_origin = startup_ui_origin(main_win.width, main_win.height);
  window_ready = true;
  show_progress("Will init plugins.");
  show_progress("Starting application.");
  qk_log() << "Interface scale: " << main_win.scale << "\n";
  // The test screen ends the process with its own status.
  if (has_option("--test_screen")) std::exit(run_test_screen(option_value("--test_screen")));
}

int requested_scale() {
  if (!has_option("--scale")) return 0;
  // atoi gives 0 for text that is not a number, and the result is kept in 0..4, so --scale=7 gives
  // 4.
  const int n = std::atoi(option_value("--scale").c_str());
  return std::clamp(n, 0, 4);
}

void set_ui_scale(int wanted) {
  const int scale = choose_ui_scale(std::clamp(wanted, 0, 4), main_win.screen_width,
                                    main_win.screen_height, main_win.width, main_win.height);
  // Nothing is resized or logged when the screen allows only the current scale.
  if (scale == main_win.scale) return;
  qk_log() << "Interface scale: " << scale << "\n";
  set_window_scale(scale);
  tman_scale_changed();
  switch_screen(current_screen);  // the projection over the new pixel size
}

float next_progress_fraction(float fraction) {
  // Without a fraction, the counter supplies one and then advances: counter 5 gives 0.05, and
  // counter 0 gives 0, raised to 0.02.
  if (fraction < 0) fraction = static_cast<float>(progress_counter++) * 0.01f;
  return std::clamp(fraction, 0.02f, 1.0f);
}

void show_progress(const std::string& message, float fraction) {
  // Before the first screen switch, or with no GL context (unattended runs), nothing is drawn.
  if (!screen_switched() || !main_win.context) return;
  draw_progress_screen(message, next_progress_fraction(fraction));
  OGL_swap_buffers();
}
