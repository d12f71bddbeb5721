// Start-up: app_init prepares the process (signals, the log and its header,
// the processor and memory lines, the command line, the thread system, and in
// window mode the window, the capabilities, the workers and the graphics).
//
// The framework knows nothing of the installer: what differs between the
// programs built on it comes in through app_config.  Its only early ends are the help exits of the
// command line (status 0) and the window layer's own exits; everything else is reported through
// alerts.
#pragma once

#include <string>

#include "QKutils/GenH/qk_contact.h"

// What the program tells the framework about itself at start-up.
struct app_config {
  // The log's folder: the desktop folder (false) or the program's own folder
  // (true, the net edition; the desktop folder when the log cannot be
  // written there).
  bool log_beside_program = false;
  // Asked once per frame: true when the loop must not wait for input.
  bool (*max_cpu)() = nullptr;
  // The program's own options, printed after the usage text by --help.
  const char* usage_options = nullptr;
  // Asked once the command line is read, before anything starts: -1 to go
  // on, otherwise the status to exit with at once (--version, a refused
  // option).
  int (*check_options)(int argc, const char* const* argv) = nullptr;
};

void app_init(int argc, const char* const* argv, const app_config& config = {});

// Writes the log header, the processor lines and the memory line (steps 5 to
// 8 of start-up) from the given /proc files.
void write_log_head(const std::string& cpuinfo, const std::string& meminfo);

// The folder that holds Log.txt for the given configuration.
std::string log_folder(const app_config& config);

// The whole scale factor asked for with --scale=N (1 to 4), 0 when none
// (the screen's size then decides).
int requested_scale();
// Draws the interface at this whole factor from now on (0: the screen's
// size decides), within what the screen holds; the window is resized.
void set_ui_scale(int wanted);

extern int progress_counter;
// Draws one frame of the progress screen (window mode only; before the first
// screen switch it does nothing).  fraction < 0 means none.
void show_progress(const std::string& message, float fraction = -1.0f);
// The bar fraction of a show_progress call: the given one, or (without one,
// fraction < 0) progress_counter * 0.01, which then advances; kept in [0.02, 1].
float next_progress_fraction(float fraction);
