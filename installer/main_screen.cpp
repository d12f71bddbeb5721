#include "installer/main_screen.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "installer/destination.h"
#include "installer/edition.h"
#include "installer/examine.h"
#include "installer/format.h"
#include "installer/manifest.h"
#include "installer/progress.h"
#include "installer/questions.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/terminal_progress.h"
#include "installer/terms.h"
#include "installer/unattended.h"
#include "installer/work.h"
#include "installer/work_slice.h"

namespace {

// What the frame cycle keeps from one frame to the next.
struct frame_memory {
  double disk_snapshot = 0;
  double free_kb = -1;
  bool space_ok = true;
  double progress = 0;
  bool complete_alert_shown = false;
  bool slice_took_wait = false;  // the last work slice took the frame's input wait
  // The time left of the run that started at time_left_start.
  time_left_estimator time_left;
  double time_left_start = -1;
  std::optional<double> seconds_left;
};
frame_memory mem;

void draw_background() {
  const tex_vertex v[4] = {
      {0, 0, 0, 0}, {0, 768, 0, 0.75f}, {1024, 768, 1, 0.75f}, {1024, 0, 1, 0}};
  OGL_textured_quad(tex_full_screen, 0, 1.0f, v, 1, 4);
}

void draw_text(const screen_line& line, float x, float y, float wrap = 9999) {
  OGL_draw_string(line.colour, x, y, line.text, wrap, charset_proportional, 0);
}

// With --log_screen, each text of the screen is logged when it changes, so
// that tests and bug reports can follow what the user saw.
void log_screen(const char* name, const std::string& now) {
  static std::map<std::string, std::string> shown;
  if (!has_option("--log_screen")) return;
  std::string& was = shown[name];
  if (was == now) return;
  was = now;
  qk_log() << "screen: " << name << " " << now << "\n";
  qk_log().flush();
}

void log_line(const char* name, const screen_line& line) {
  std::string text = "(";  // appended piece by piece: g++ 12 misjudges a prefix insert here
  text.append(std::to_string(line.colour)).append(") ").append(line.text);
  log_screen(name, text);
}

// The DVD's identification file, every frame until it has been read.
void identify_dvd() {
  if (dvd_identity == -1 && read_dvd_version()) dvd_identity = 0;
}

// Net edition: the manifest download is pumped every frame until it is in.
// A manifest archive that cannot be used is outside input: its alert is
// shown and the offer ends there, as for a manifest that is not signed.
void fetch_manifest_net() {
  const int r = fetch_net_manifest(t_alert);
  if (r == 1) manifest_state = 1;
  if (r == 2 && !download_failed) manifest_state = 2;  // the archive itself is bad
}

// Once a second while no manifest is read: look for the DVD, or expand its manifest.
void fetch_manifest() {
  if (dvd_path.empty()) {
    find_dvd(true, program_clock());
    return;
  }
  manifest_state = expand_dvd_manifest(t_alert) == 0 ? 1 : 2;
}

// The destination well and text; true when the text was clicked.
bool draw_destination() {
  BTN_frame1(9, 285, 89, 300, 0);
  OGL_draw_string(palette::list_text, 142, 86, dest_dir_path, 9999, charset_proportional, 0);
  return input.mouse_pressed && pointer_in(135, 435, 79, 99);
}

void choose_destination(bool text_clicked) {
  const bool clicked = image_button(10, 78, 513, 166, 126, 22, true, 1);
  if (!(clicked || text_clicked) || !pick_destination()) return;
  reset_work();
  install_failed = false;
  install_state = 0;
  mem.free_kb = -1;
  if (manifest_state == 3) manifest_state = 1;
}

// Net edition: one radio button per server; a click selects it.  The name
// goes right of the button, on the light part of the screen.
void draw_server_choice() {
  for (int i = 0; dvd_identity > 0 && i < server_count; ++i) {
    BTN_radio(142, 578.0f - 20 * i, &selected_server, i, "|" + server_display_name[i]);
  }
}

// Whether the offer has work: files to install or delete (the total alone
// misses files of 0 KB and unused files).
bool offer_has_work() {
  return total_disk_kb > 0 || files_to_install > 0 || files_to_delete > 0;
}

void draw_title_panels() {
  image_button(0, 595, 644, 33, 128, 86, false, 0);
  image_button(29, 608, 0, 66, 64, 64, false, 0);
  BTN_frame2(20, 135, 600, 790, 72, version_name != not_yet_scanned ? "DVD: " + version_name : "");
  BTN_frame2(20, 935, 600, 80, 72, "Disk Reqmt");
  OGL_draw_string(palette::pen_text, 954, 635, format_size(total_disk_kb), 700,
                  charset_proportional, 0);
}

void show_complete_alert() {
  if (!all_done || mem.complete_alert_shown) return;
  mem.complete_alert_shown = true;
  // Users quote "main 324": the end of a DVD installation, shown once.
  ALERT_AT("main", 324, t_alert, "OK I have now installed this DVD!",
           "Now look at the other DVDs you may have ordered. You will see maps of the world with "
           "certain areas hilighted.",
           "Those hilighted areas are the areas of scenery contained on each DVD.",
           "Simply exit this installer, and then run the installer on any of those DVDs to "
           "install the scenery on them. You may install, or not install, any of those DVDs you "
           "like... you will simply have Ocean in any area where you do not install scenery.");
}

void install_button() {
  const bool enabled = mem.space_ok && manifest_state == 3 && offer_has_work();
  log_screen("Install", enabled ? "enabled" : "disabled");
  if (!image_button(700, 78, 640, 166, 83, 22, enabled, enabled ? 1 : 2) || !enabled) return;
  reset_work();
  install_failed = false;
  make_install_folders();
  // Declined (or closed) terms end the press: nothing is decided or asked.
  if (!terms_screen()) return;
  install_state = 1;
  all_done = false;  // a new installation: the last one's end is no longer the news
  if (!decide_work()) install_state = 0;
  // The work's clock starts once the terms are read and the questions answered.
  work_start_time = program_clock();
}

void exit_button() {
  if (image_button(960, 78, 780, 166, 51, 22, true, 1)) exit_installer();
}

}  // namespace

void exit_installer() {
  finish_work();
  install_state = 2;
  quit_flag = true;
}

namespace {

screen_facts gather_facts(int state) {
  screen_facts f;
  f.all_done = all_done;
  f.manifest_state = manifest_state;
  f.install_state = state;
  f.install_failed = install_failed;
  f.download_failed = download_failed;
  f.total_disk_kb = total_disk_kb;
  f.work_pending = files_to_install > 0 || files_to_delete > 0;
  f.disk_snapshot_kb = mem.disk_snapshot;
  f.free_kb = mem.free_kb;
  f.kb_expanded = expanded_kb_now();
  f.progress = mem.progress;
  f.current_action = current_action;
  f.current_file = current_file_name;
  f.current_source = current_source;
  f.version_name = version_name;
  f.elapsed = program_clock() - work_start_time;
  f.item = stream_slots[0].item;
  f.history_count = static_cast<int>(work_list.size());
  f.seconds_left = mem.seconds_left;
  return f;
}

// The time left of the running work, by histories (stream 0's item of N):
// a new run (a new start time) starts a new estimate.
void estimate_time_left() {
  if (mem.time_left_start != work_start_time) {
    mem.time_left = time_left_estimator(work_start_time);
    mem.time_left_start = work_start_time;
  }
  mem.seconds_left = mem.time_left.update(program_clock(), stream_slots[0].item,
                                          static_cast<double>(work_list.size()));
}

// Advances the state of this frame and returns the three message lines.
message_lines advance_and_describe() {
  const int state = install_state;
  if (state == 0) {
    mem.disk_snapshot = total_disk_kb;
    mem.progress = 0;
    mem.seconds_left.reset();
    // The volume's free space changes slowly: measured once a second, and
    // at once for a new destination.
    if (mem.free_kb < 0 || frame_clock.tick[tick_1s]) mem.free_kb = free_space_kb(dest_dir_path);
  } else if (state == 1) {
    mem.slice_took_wait = work_slice();
    // By bytes, also within the files being expanded: the bar moves during a
    // large file.
    const double p = mem.disk_snapshot > 0 ? expanded_kb_now() / mem.disk_snapshot : 0;
    mem.progress = std::clamp(p, 0.0, 1.0);
    estimate_time_left();
  }
  const message_lines m = screen_messages(gather_facts(state));
  if (m.space_ok_known) mem.space_ok = m.space_ok;
  return m;
}

void draw_messages_and_bar(const message_lines& m) {
  BTN_frame2(20, 135, 32, 880, 40, "");
  static const char* const names[3] = {"L1", "L2", "L3"};
  for (int i = 0; i < 3; ++i) {
    draw_text(m.line[i], 144, 58.0f - 10.0f * i);
    log_line(names[i], m.line[i]);
  }
  BTN_frame1(4, 574, 15, 884, 0);
  if (install_state == 1 && mem.progress > 0.02) {
    const bar_fill fill = progress_fill(mem.progress);
    BTN_frame1(5, fill.centre, 15, fill.width, 0);
  }
}

std::string whole(double x) {
  return std::to_string(static_cast<long long>(x));
}

const char* const action_texts[4][2] = {
    {"Deleting ", " because that file is no longer needed!"},
    {"Reading and installing file ", "."},
    {"duplicate filename through file ",
     ", but not installing it because you already have this file."},
    {"Browsing through file ", ", but not installing it because you don't need this file."}};

void idle_lines(const screen_facts& f, message_lines& m) {
  if (f.manifest_state == 0) {
    m.line[0].text = "Please insert an Volarix 9 DVD to begin.";
  } else if (f.total_disk_kb <= 0 && !f.work_pending) {
    m.line[0].text = "Volarix is already installed at this location.";
    m.line[1].text = "You can change the destination to install a second copy of Volarix.";
  } else {
    m.line[0].text = "You are about to install " + format_size(f.disk_snapshot_kb) +
                     " of files to get " + f.version_name + ".";
    if (f.free_kb <= 0) return;
    m.line[1].text = "You have " + format_size(f.free_kb) +
                     " of drive space available for the selected directory.";
    m.space_ok_known = true;
    m.space_ok = f.disk_snapshot_kb < f.free_kb;
    m.line[2] = m.space_ok ? screen_line{"Click Install to begin.", palette::success}
                           : screen_line{"You don't have enough disk space to install this!",
                                         palette::warning};
  }
}

void installing_lines(const screen_facts& f, message_lines& m) {
  const int a = std::clamp(f.current_action, 0, 3);
  m.line[0].text = action_texts[a][0] + f.current_file + action_texts[a][1];
  m.line[1].text = format_number(f.progress * 100, 3, 1, false) +
                   "% done with the DVD install, having installed " + format_size(f.kb_expanded) +
                   " of " + format_size(f.disk_snapshot_kb) + " for the DVD install.";
  m.line[2].text = time_left_line(f);
}

void finished_lines(const screen_facts& f, message_lines& m) {
  if (!f.install_failed) {
    m.line[0].text = "Installation Complete!";
    return;
  }
  m.line[0] = {"The installation was not completed because an error occurred.", palette::error};
  m.line[1] = {"Volarix is not fully installed or updated and may not run correctly.",
               palette::error};
  m.line[2] = {"Contact Customer Support for help with this problem.", palette::error};
}

}  // namespace

screen_line status_line(const screen_facts& f) {
  if (f.all_done) return {"Installation Complete!", palette::success};
  if (f.manifest_state == 0) return {"I am looking for an Volarix DVD now...", palette::pen_text};
  if (f.manifest_state == 1) return {"I am reading the Volarix DVD now...", palette::pen_text};
  if (f.manifest_state == 2)
    return {"I need an Volarix DVD to install this from the DVD!", palette::warning};
  if (f.install_state == 1) return {"I am installing this now...", palette::pen_text};
  if (f.total_disk_kb <= 0 && !f.work_pending)
    return {"Already installed in the selected directory!", palette::pen_text};
  return {"Not Installed in the selected directory!", palette::pen_text};
}

message_lines screen_messages(const screen_facts& f) {
  message_lines m;
  if (f.install_state == 0) idle_lines(f, m);
  if (f.install_state == 1) installing_lines(f, m);
  if (f.install_state == 2) finished_lines(f, m);
  if (f.download_failed) {
    m.line[0] = {"I can NOT download the file '" + f.current_source + "'!", palette::error};
    m.line[1] = {
        "Your internet connection may not be working, or the server could be undergoing "
        "maintainance or an upgrade right now.",
        palette::error};
    m.line[2] = {"I am trying another server now to see if I can still get you a download...",
                 palette::error};
  }
  return m;
}

std::string time_left_line(const screen_facts& f) {
  if (!f.seconds_left || f.progress <= 0.01) return "";
  const double elapsed = std::max(f.elapsed, 1.0);
  // A stalled run gives a large figure, yet one that is written as a whole number.
  const double t = *f.seconds_left > 0 ? std::min(*f.seconds_left, 1e12) : 0.0;
  const std::string left = t < 120    ? whole(t) + " seconds"
                           : t < 7200 ? whole(t / 60) + " minutes"
                                      : whole(t / 3600) + " hours";
  return "About " + left + " left in the install, installing at " + whole(f.kb_expanded / elapsed) +
         " kilobytes/second.";
}

bar_fill progress_fill(double fraction) {
  const int x = static_cast<int>(fraction * 884 + 132);
  return {2 * std::round((x + 132) / 4.0f), 4 * std::round((x - 132) / 4.0f)};
}

float scan_fraction(float minimum, float current, float maximum) {
  if (maximum == minimum) return 0.52f;
  const float f = 0.96f * (current - minimum) / (maximum - minimum) + 0.04f;
  return f < 0.04f ? 0.04f : std::min(f, 1.0f);
}

namespace {

// The state a frame shows, in one comparable value: a frame that changed it
// asks for another, since the parts drawn before the change show the old one.
// (The free space is left out: its lines are drawn after it is measured, and
// offer_changed_between_frames watches it between frames.)
std::string shown_state() {
  std::string key = std::to_string(install_state) + " " + std::to_string(manifest_state) + " " +
                    std::to_string(dvd_identity) + " " + std::to_string(selected_server) + " " +
                    std::to_string(all_done) + std::to_string(install_failed) +
                    std::to_string(download_failed) + std::to_string(mem.space_ok) + " " +
                    std::to_string(total_disk_kb);
  return key.append("|")
      .append(dest_dir_path)
      .append("|")
      .append(dvd_path)
      .append("|")
      .append(version_name);
}

// What the next frames need without input: every frame while the work runs
// (at once when its slice took the input wait) or the net edition downloads
// its manifest; the one-second tick while the DVD is looked for.
void ask_next_frames(const std::string& shown_before) {
  if (install_state == 1 && mem.slice_took_wait) want_frame_at_once();
  if (install_state == 1 && !mem.slice_took_wait) want_frame();
  if ((manifest_state == 0 && net_edition) || shown_state() != shown_before) want_frame();
  if (manifest_state == 0 && dvd_edition) {
    want_frame_at(frame_clock.tick_ref[tick_1s] + tick_intervals[tick_1s] + 0.001);
  }
}

bool same_lines(const message_lines& a, const message_lines& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.line[i].text != b.line[i].text || a.line[i].colour != b.line[i].colour) return false;
  }
  return a.space_ok_known == b.space_ok_known && a.space_ok == b.space_ok;
}

// Between frames, once a second while the offer is shown: the volume's free
// space, which the offer's lines show; true when those lines change.
bool offer_changed_between_frames() {
  static double measured = -1;
  if (install_state != 0 || manifest_state != 3 || !offer_has_work()) return false;
  const double now = program_clock();
  if (measured >= 0 && now - measured < 1) return false;
  measured = now;
  const message_lines before = screen_messages(gather_facts(0));
  mem.free_kb = free_space_kb(dest_dir_path);
  return !same_lines(before, screen_messages(gather_facts(0)));
}

}  // namespace

void installer_frame() {
  const std::string shown_before = shown_state();
  draw_background();
  identify_dvd();
  if (manifest_state == 0 && net_edition) fetch_manifest_net();
  if (manifest_state == 0 && dvd_edition && frame_clock.tick[tick_1s]) fetch_manifest();
  const bool text_clicked = draw_destination();
  if (install_state != 1) choose_destination(text_clicked);
  if (manifest_state == 1) {
    manifest_state = read_expanded_manifest();
  }
  draw_server_choice();
  draw_title_panels();
  const screen_line status = status_line(gather_facts(install_state));
  draw_text(status, 154, 615, 700);
  log_line("status", status);
  show_complete_alert();
  if (install_state == 0) {
    install_button();
  } else {
    log_screen("Install", "hidden");
  }
  exit_button();
  draw_messages_and_bar(advance_and_describe());
  ask_next_frames(shown_before);
}

void draw_scan_progress_window(float minimum, float current, float maximum, int phase,
                               const std::string& first, const std::string& third) {
  draw_background();
  const float x0 = (main_win.width - 512) / 2.0f - ui_origin.x;
  const float y0 = (main_win.height - 138) / 2.0f - ui_origin.y;
  const float f = scan_fraction(minimum, current, maximum);
  BTN_frame2(15, x0 + 20, y0 + 20, 472, 98, "");
  const float left = x0 + 30, right = x0 + 482, end = left + f * (right - left);
  BTN_frame1(4, (left + right) / 2, y0 + 35, right - left, 0);
  BTN_frame1(5, (left + end) / 2, y0 + 35, end - left, 0);
  const char* phase_text = phase == 0 ? "Currently SCANNING the directory text file."
                                      : "Currently EXAMINING the hard disk.";
  OGL_draw_string(palette::white, x0 + 32, y0 + 100, first, 452, charset_proportional, 0);
  OGL_draw_string(palette::white, x0 + 32, y0 + 80, phase_text, 452, charset_proportional, 0);
  OGL_draw_string(palette::white, x0 + 32, y0 + 60, third, 452, charset_proportional, 0);
  OGL_swap_buffers();
}

void install_installer_screens() {
  ui_hooks.installer_frame = installer_frame;
  ui_hooks.changed_between_frames = offer_changed_between_frames;
  scan_progress_hook = draw_scan_progress_window;
  modified_question_hook = ask_modified_file_window;
}
