// The installer's main screen and its per-frame cycle: installer_frame
// identifies the DVD, expands and reads the manifest, runs the work in 10 ms
// slices and draws the whole screen (background, destination, DVD title,
// space required, status line, Install and Exit, three message lines and the
// progress bar); draw_scan_progress is the panel shown while the manifest is
// read and the disk examined.  The cycle asks the loop for the frames it
// needs (every frame while the work runs, the one-second tick while the DVD
// is looked for, one more after a change of its state) and watches the free
// space it shows between frames, so that an idle screen costs no frames.
//
// Main thread only.  A manifest archive that cannot be used shows its alert
// and ends the offer; everything else the screen reports comes from the
// units it calls.  The
// texts and colours of the screen are computed by pure functions below, so
// they are tested without a display.
#pragma once

#include <optional>
#include <string>

#include "QKutils/OOPS_cpp/palette.h"

void installer_frame();

// What Exit does: the work stops (the file being expanded is completed) and
// the program quits.
void exit_installer();

// phase 0: reading the manifest; 1: examining the disk.  Draws and presents
// one whole frame.
void draw_scan_progress_window(float minimum, float current, float maximum, int phase,
                               const std::string& first, const std::string& third);

// Sets the window forms of the frame cycle, the scan panel and the
// modified-file question on their hooks.
void install_installer_screens();

// ---- Pure parts ----

struct screen_line {
  std::string text;
  int colour = palette::pen_text;
};

// What the status line and the message lines depend on.
struct screen_facts {
  bool all_done = false;
  int manifest_state = 0;
  int install_state = 0;
  bool install_failed = false;
  bool download_failed = false;
  double total_disk_kb = 0;
  // Files to install or delete were found, even when they add nothing to
  // the total (a file of 0 KB, an unused file).
  bool work_pending = false;
  double disk_snapshot_kb = 0;  // the total as copied on the last idle frame
  double free_kb = -1;          // -1: not measured
  double kb_expanded = 0;       // also what the running expansions have written
  double progress = 0;          // 0..1
  int current_action = 3;
  std::string current_file;
  std::string current_source;
  std::string version_name;
  double elapsed = 0;  // seconds since the work started
  int item = 0;        // the history stream 0 is on
  int history_count = 0;
  // The smoothed time left (time_left_estimator over item of history_count);
  // none until the estimate means something.
  std::optional<double> seconds_left;
};

screen_line status_line(const screen_facts& f);

struct message_lines {
  screen_line line[3];
  bool space_ok_known = false;  // the idle offer measured the space
  bool space_ok = true;
};
message_lines screen_messages(const screen_facts& f);

// "About 3 minutes left ...": empty while there is no seconds_left yet, and
// at progress 0.01 or below.
std::string time_left_line(const screen_facts& f);

// The progress bar's fill: centre and width, on a grid of 4 from x 132.
struct bar_fill {
  float centre, width;
};
bar_fill progress_fill(double fraction);

// The fraction drawn by the scan panel for (minimum, current, maximum).
float scan_fraction(float minimum, float current, float maximum);
