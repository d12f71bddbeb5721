// The main loop without a display: screens and origins, the frame clock,
// close zones, the pop-up menu service, the help box and cursor cells, the
// progress fraction, and what run_frame calls on which screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_init.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "test_util.h"

namespace {

TEST(Screens, TableAndOrigins) {
  // The dialogs' panels, each the size its screen is drawn for, and the
  // titles they set (empty for the unnamed ones).
  const struct {
    int screen;
    int w, h;
    const char* title;
  } dialogs[] = {{1, 500, 300, "EULA"}, {2, 600, 380, "Prefs"}, {993, 561, 474, "Livery"},
                 {994, 600, 300, ""},   {995, 420, 250, ""},    {996, 300, 166, ""},
                 {997, 700, 146, ""},   {998, 561, 474, ""},    {999, 330, 474, ""}};
  for (const auto& d : dialogs) {
    for (const auto& [win_w, win_h] : {std::pair{1024, 768}, std::pair{1280, 1024}}) {
      screen_info s = screen_lookup(d.screen, win_w, win_h);
      EXPECT_TRUE(s.dialog) << d.screen;
      EXPECT_EQ(s.width, d.w) << d.screen;  // the panel does not follow the window
      EXPECT_EQ(s.height, d.h) << d.screen;
      ASSERT_NE(s.title, nullptr) << d.screen;
      EXPECT_STREQ(s.title, d.title) << d.screen;
    }
  }
  // Every other number, start-up's -1 and the main screen 0 included, is the
  // whole window, not a dialog, and leaves the title as it is; and every
  // screen's panel fits the window, centred with the rounding upward.
  auto is_dialog = [&](int screen) {
    for (const auto& d : dialogs) {
      if (d.screen == screen) return true;
    }
    return false;
  };
  for (int screen = -3; screen <= 1100; ++screen) {
    for (const auto& [win_w, win_h] : {std::pair{1024, 768}, std::pair{1280, 1024}}) {
      screen_info s = screen_lookup(screen, win_w, win_h);
      if (!is_dialog(screen)) {
        EXPECT_FALSE(s.dialog) << screen;
        EXPECT_EQ(s.width, win_w) << screen;
        EXPECT_EQ(s.height, win_h) << screen;
        EXPECT_EQ(s.title, nullptr) << screen;
      }
      ui_point o = compute_ui_origin(s.width, s.height, win_w, win_h);
      const int right = win_w - s.width - o.x, top = win_h - s.height - o.y;
      EXPECT_GE(o.x, 0) << screen;
      EXPECT_GE(o.y, 0) << screen;
      EXPECT_GE(right, 0) << screen;
      EXPECT_GE(top, 0) << screen;
      EXPECT_TRUE(o.x == right || o.x == right + 1) << screen;  // an odd unit to the left margin
      EXPECT_TRUE(o.y == top || o.y == top + 1) << screen;      // and to the bottom one
    }
  }
  // The alert's panel in the 1024 x 768 window; odd differences round up to
  // the next unit; a panel larger than the window gives 0.
  EXPECT_EQ(compute_ui_origin(420, 250, 1024, 768).x, 302);
  EXPECT_EQ(compute_ui_origin(420, 250, 1024, 768).y, 259);
  EXPECT_EQ(compute_ui_origin(561, 474, 1024, 768).x, 232);
  EXPECT_EQ(compute_ui_origin(561, 475, 1024, 768).y, 147);
  EXPECT_EQ(compute_ui_origin(700, 146, 600, 100).x, 0);
  EXPECT_EQ(compute_ui_origin(700, 146, 600, 100).y, 0);
}

TEST(Screens, StartUpLayoutSitsAgainstTheTopEdge) {
  // y grows upward: the 1024 x 768 interface touches the window's top edge
  // when its bottom is raised by the spare height; the width is shared out.
  const struct {
    int win_w, win_h, x, y;
  } cases[] = {
      {1024, 768, 0, 0}, {1024, 1024, 0, 256}, {1280, 1024, 128, 256},
      {1025, 769, 0, 1}, {1027, 768, 1, 0},   // an odd unit goes to the right margin
      {800, 600, 0, 0},  {800, 900, 0, 132},  // never negative
  };
  for (const auto& c : cases) {
    const ui_point o = startup_ui_origin(c.win_w, c.win_h);
    EXPECT_EQ(o.x, c.x) << c.win_w << " x " << c.win_h;
    EXPECT_EQ(o.y, c.y) << c.win_w << " x " << c.win_h;
  }
  // The main loop's screens keep their own rule: the whole window from (0, 0).
  const screen_info main = screen_lookup(0, 1280, 1024);
  EXPECT_EQ(compute_ui_origin(main.width, main.height, 1280, 1024).y, 0);
}

TEST(Screens, WholeScaleFactor) {
  const struct {
    int wanted, screen_w, screen_h, scale;
  } cases[] = {
      {0, 1024, 768, 1},  {0, 1920, 1080, 1}, {0, 2048, 1536, 2},
      {0, 2560, 1440, 1}, {0, 3840, 2160, 2}, {3, 3840, 2160, 2},  // 3 x 768 is more than 2160
      {3, 3840, 2400, 3}, {9, 8192, 4096, 4},                      // at most 4
      {2, 1024, 768, 1},  {1, 3840, 2160, 1},                      // an asked-for 1 stays 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_ui_scale(c.wanted, c.screen_w, c.screen_h, 1024, 768), c.scale)
        << c.wanted << " on " << c.screen_w << " x " << c.screen_h;
  }
}

TEST(Screens, SwitchingResetsThePerScreenState) {
  switch_screen(1);
  EXPECT_EQ(screen_title, "EULA");
  switch_screen(0);
  EXPECT_EQ(screen_title, "EULA");  // screens that are not dialogs keep the title
  EXPECT_EQ(ui_origin.x, 0);
  switch_screen(995);
  EXPECT_EQ(screen_title, "");
  EXPECT_EQ(ui_origin.x, 302);
  EXPECT_EQ(ui_origin.y, 259);

  input.mouse_pressed = input.mouse_held = true;
  input.wheel_count = 3;
  captured_widget = popup_slot;
  switch_screen(0);
  EXPECT_FALSE(input.mouse_pressed);
  EXPECT_FALSE(input.mouse_held);
  EXPECT_EQ(input.wheel_count, 0);
  EXPECT_EQ(captured_widget, -1);
  EXPECT_TRUE(screen_switched());
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = frame_clock_t{};
    input = input_state_t{};
  }
};

TEST_F(Clock, TicksFireOnceTheirIntervalHasPassed) {
  // Frames every 30 ms: each tick fires on the first frame past its interval.
  int fired[tick_count] = {};
  for (int frame = 1; frame <= 400; ++frame) {  // 12 s
    advance_clock(frame * 0.03);
    for (int i = 0; i < tick_count; ++i) fired[i] += frame_clock.tick[i];
  }
  EXPECT_EQ(fired[tick_10s], 1);
  EXPECT_EQ(fired[tick_5s], 2);
  EXPECT_EQ(fired[tick_1s], 11);  // at 1.02, 2.04, ... (a tick restarts from its frame)
  EXPECT_EQ(fired[tick_25ms], 400);
  EXPECT_EQ(fired[tick_50ms], 200);

  frame_clock = frame_clock_t{};
  advance_clock(1.0);
  EXPECT_FALSE(frame_clock.tick[tick_1s]);  // exactly the interval is not more than it
  EXPECT_TRUE(frame_clock.tick[tick_500ms]);
  advance_clock(1.0001);
  EXPECT_TRUE(frame_clock.tick[tick_1s]);
  EXPECT_FALSE(frame_clock.tick[tick_500ms]);
}

TEST_F(Clock, PressesHoldsAndDoublePresses) {
  advance_clock(1.0);
  input.mouse_pressed = true;
  advance_clock(2.0);
  EXPECT_TRUE(input.mouse_held);
  EXPECT_FALSE(input.double_press);  // the first press of the run
  EXPECT_EQ(input.last_move_time, 2.0);
  input.mouse_pressed = false;
  advance_clock(2.2);
  EXPECT_FALSE(input.long_press);
  advance_clock(2.3);
  EXPECT_TRUE(input.long_press);
  input.mouse_released = true;
  advance_clock(2.31);
  EXPECT_FALSE(input.mouse_held);
  EXPECT_FALSE(input.long_press);
  input.mouse_released = false;

  input.mouse_pressed = true;  // 0.2 s after the previous press
  advance_clock(2.2 + 0.0);
  EXPECT_TRUE(input.double_press);
  input.mouse_pressed = true;
  advance_clock(2.5);  // 0.3 s later
  EXPECT_FALSE(input.double_press);
}

TEST_F(Clock, SmallPointerMovesDoNotCount) {
  input.mouse_x = 100;
  input.mouse_y = 100;
  advance_clock(0.5);
  EXPECT_EQ(input.last_move_time, 0.5);  // from (999, 999): the first frame moves
  for (int frame = 1; frame <= 20; ++frame) {
    input.mouse_x += 0.4f;
    advance_clock(0.5 + frame * 0.1);
  }
  EXPECT_EQ(input.last_move_time, 0.5);
  input.mouse_y -= 0.6f;
  advance_clock(5.0);
  EXPECT_EQ(input.last_move_time, 5.0);
}

TEST(CloseBoxes, ZonesAndScreens) {
  for (int s : {1, 2, 993, 994, 5, -3}) EXPECT_TRUE(has_close_boxes(s)) << s;
  for (int s : {0, 995, 996, 997, 998, 999}) EXPECT_FALSE(has_close_boxes(s)) << s;
  const struct {
    float x, y;
    bool in;
  } presses[] = {{10, 290, true},  {490, 285, true}, {30, 290, false},  {0, 280, true},
                 {25, 300, true},  {500, 280, true}, {475, 300, true},  {474, 300, false},
                 {10, 279, false}, {10, 301, false}, {250, 290, false}, {-1, 290, false}};
  for (const auto& p : presses) {
    EXPECT_EQ(in_close_zone(p.x, p.y, 500, 300), p.in) << p.x << "," << p.y;
  }
}

TEST(CloseBoxes, PressHandlingClosesTheTermsScreen) {
  input = input_state_t{};
  for (float x : {10.0f, 490.0f}) {
    switch_screen(1);
    input.mouse_x = x;
    input.mouse_y = x == 10.0f ? 290.0f : 285.0f;
    input.confirm_key = true;
    press_handling(false);
    EXPECT_EQ(current_screen, 0) << x;
    EXPECT_FALSE(input.confirm_key);
  }
  switch_screen(1);
  input.mouse_x = 30;
  input.mouse_y = 290;
  press_handling(false);
  EXPECT_EQ(current_screen, 1);
  switch_screen(995);
  input.mouse_x = 5;
  input.mouse_y = 245;
  press_handling(true);
  EXPECT_EQ(current_screen, 995);  // the alert has no close boxes, even when forced
  switch_screen(0);
}

menu_item item(const char* label, int x1, int y1, int x2, int y2) {
  menu_item it;
  it.label = label;
  it.rect = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
             static_cast<int16_t>(y2)};
  return it;
}

// Four rows 20 high from y 100 upward, one separator and one heading.
menu_slot sample_menu() {
  menu_slot slot;
  slot.items = {item("First", 50, 160, 150, 180),   item("Second", 50, 140, 150, 160),
                item("Third", 50, 120, 150, 140),   item("-", 50, 110, 150, 120),
                item("=Heading", 50, 90, 150, 110), item("", 0, 0, 500, 500)};
  return slot;
}

TEST(Popup, ChoiceAndHover) {
  menu_slot slot = sample_menu();
  EXPECT_EQ(popup_choice(slot, 100, 130), 2);
  EXPECT_EQ(popup_choice(slot, 150, 140), 1);   // shared edge: the first item in order wins
  EXPECT_EQ(popup_choice(slot, 100, 115), -1);  // separator
  EXPECT_EQ(popup_choice(slot, 100, 100), -1);  // "=" heading
  EXPECT_EQ(popup_choice(slot, 300, 300), -1);  // empty labels never count
  EXPECT_EQ(popup_choice(slot, 49, 130), -1);

  EXPECT_EQ(popup_hover(slot, 100, 140), 1);  // top edge of "Third" left out
  EXPECT_EQ(popup_hover(slot, 100, 160), 0);
  EXPECT_EQ(popup_hover(slot, 100, 115), -1);
  EXPECT_EQ(popup_hover(slot, 100, 179), 0);
  EXPECT_EQ(popup_hover(slot, 100, 180), -1);
}

TEST(Popup, OverlappingItems) {
  menu_slot slot;
  slot.items = {item("A", 0, 0, 100, 100), item("B", 0, 0, 100, 100)};
  EXPECT_EQ(popup_choice(slot, 50, 50), 0);  // a press takes the first
  EXPECT_EQ(popup_hover(slot, 50, 50), 1);   // the highlight shows the last
}

TEST(Popup, Outline) {
  popup_box box = popup_outline(sample_menu());
  EXPECT_EQ(box.left, 50);
  EXPECT_EQ(box.right, 150);
  EXPECT_EQ(box.bottom, 88);
  EXPECT_EQ(box.top, 182);
  menu_slot empty;
  empty.items = {item("", 1, 2, 3, 4)};
  popup_box none = popup_outline(empty);
  EXPECT_EQ(none.left + none.bottom + none.right + none.top, 0);
}

TEST(Popup, PressDeliversToTheOpenList) {
  menu_table_reset();
  ASSERT_EQ(menu_table().size(), 1520u);
  EXPECT_EQ(menu_table()[7].parent, -1);
  switch_screen(0);
  menu_table()[popup_slot] = sample_menu();

  captured_widget = popup_slot;
  open_list = 1234;
  input.mouse_pressed = true;
  input.mouse_x = 100;
  input.mouse_y = 125;  // the third item
  press_handling(false);
  EXPECT_EQ(popup_delivery.list, 1234);
  EXPECT_EQ(popup_delivery.index, 2);
  EXPECT_EQ(open_list, 0);
  EXPECT_EQ(captured_widget, -1);
  EXPECT_FALSE(input.mouse_pressed);  // no widget sees the press

  popup_delivery = {};
  captured_widget = popup_slot;
  open_list = 1234;
  input.mouse_pressed = true;
  input.mouse_x = 600;  // outside every item
  press_handling(false);
  EXPECT_EQ(popup_delivery.list, 0);
  EXPECT_EQ(open_list, 1234);  // drawn again next frame
  EXPECT_EQ(captured_widget, -1);
  EXPECT_TRUE(input.mouse_pressed);  // the press goes on to the widgets
}

TEST(HelpBox, Geometry) {
  const ui_point zero{0, 0};
  const struct {
    size_t len;
    float mx, my;
    ui_point origin;
    int x, y, h;
  } rows[] = {
      {10, 600, 300, zero, 185, 315, 60},            // short text: the minimum height
      {249, 600, 300, zero, 185, 315, 60},           // 4 * 10 + 20 = 60
      {250, 600, 300, zero, 185, 315, 70},           // 5 * 10 + 20
      {5000, 600, 300, zero, 185, 315, 300},         // the maximum height
      {10, 100, 300, zero, 10, 315, 60},             // kept off the left edge
      {10, 1100, 300, zero, 614, 315, 60},           // and off the right edge
      {10, 600, 700, zero, 185, 688, 60},            // kept below the top: 768 - 60 - 20
      {10, 600, -50, zero, 185, 10, 60},             // and above the bottom
      {10, 0, 0, ui_point{302, 259}, -292, 15, 60},  // bounds are in window terms
  };
  for (const auto& r : rows) {
    help_box_t b = help_box_layout(r.len, r.mx, r.my, r.origin, 1024, 768);
    EXPECT_EQ(b.x, r.x) << r.len << " " << r.mx << "," << r.my;
    EXPECT_EQ(b.y, r.y) << r.len << " " << r.mx << "," << r.my;
    EXPECT_EQ(b.h, r.h) << r.len;
  }
  // A window too narrow for the box: the lower bound wins.
  EXPECT_EQ(help_box_layout(10, 600, 300, zero, 300, 768).x, 10);
}

TEST(HelpBox, RestingPointerAndDialogCursors) {
  frame_clock = frame_clock_t{};
  input = input_state_t{};
  frame_clock.now = 20;
  input.last_move_time = 5;
  input.help_text = "Some help";
  help_and_cursor(0);
  EXPECT_EQ(input.cursor_kind, 2);  // rested more than 10 s on the main screen
  EXPECT_TRUE(input.help_text.empty());
  input.cursor_kind = 7;
  help_and_cursor(998);
  EXPECT_EQ(input.cursor_kind, 0);
  input.cursor_kind = 0;
  input.last_move_time = 15;
  help_and_cursor(0);
  EXPECT_EQ(input.cursor_kind, 0);
}

TEST(Cursor, AtlasCells) {
  const struct {
    int kind;
    bool held;
    int c, r;
  } rows[] = {{3, false, 0, 1},   {4, false, 1, 1},  {5, false, 0, 0},  {6, false, 1, 0},
              {7, false, 2, 1},   {8, false, 3, 1},  {9, false, 2, 0},  {10, false, 3, 0},
              {11, false, 4, 1},  {11, true, 5, 1},  {12, false, 4, 0}, {12, true, 5, 0},
              {13, false, -1, 1}, {14, true, -1, 0}, {3, true, 0, 1}};
  for (const auto& r : rows) {
    int c = 99, row = 99;
    ASSERT_TRUE(cursor_cell(r.kind, r.held, c, row)) << r.kind;
    EXPECT_EQ(c, r.c) << r.kind;
    EXPECT_EQ(row, r.r) << r.kind;
  }
  int c, r;
  for (int kind : {0, 1, 2, 15}) EXPECT_FALSE(cursor_cell(kind, false, c, r)) << kind;
}

TEST(Progress, FractionsWithoutAndWithAValue) {
  progress_counter = 0;
  EXPECT_FLOAT_EQ(next_progress_fraction(-1), 0.02f);
  EXPECT_FLOAT_EQ(next_progress_fraction(-1), 0.02f);
  EXPECT_FLOAT_EQ(next_progress_fraction(-1), 0.02f);
  EXPECT_FLOAT_EQ(next_progress_fraction(-1), 0.03f);
  EXPECT_EQ(progress_counter, 4);
  EXPECT_FLOAT_EQ(next_progress_fraction(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(next_progress_fraction(0.0f), 0.02f);
  EXPECT_FLOAT_EQ(next_progress_fraction(7.0f), 1.0f);
  EXPECT_EQ(progress_counter, 4);  // a given fraction leaves the counter alone
  progress_counter = 500;
  EXPECT_FLOAT_EQ(next_progress_fraction(-1), 1.0f);
}

// run_frame without a window: what it calls on which screen.
int frames_seen = 0;
void count_frame() {
  ++frames_seen;
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    qk_log_open(dir_.path + "Log.txt");
    thread_system_start();
    ui_hooks.installer_frame = count_frame;
    frames_seen = 0;
    input = input_state_t{};
    switch_screen(0);
  }
  void TearDown() override {
    ui_hooks.installer_frame = nullptr;
    for (int& s : missing_texture_state) s = 0;
    msg_queue_destroy(alert_queue);
    msg_queue_destroy(exit_queue);
    msg_queue_destroy(job_queue);
    rec_mutex_destroy(pool_mutex);
    threads_running = false;
    qk_log_close();
  }
  std::string log_text() {
    qk_log().flush();
    std::ifstream f(dir_.path + "Log.txt");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  temp_dir dir_;
};

TEST_F(Frames, InstallerFrameRunsOnlyWithoutADialog) {
  run_frame();
  EXPECT_EQ(frames_seen, 1);
  switch_screen(995);
  run_frame();
  switch_screen(1);
  run_frame();
  EXPECT_EQ(frames_seen, 1);
  switch_screen(5);  // not in the table: like screen 0
  run_frame();
  EXPECT_EQ(frames_seen, 2);
}

TEST_F(Frames, StartUpScreenBecomesZeroAndTheWheelSurvives) {
  run_frame();  // the first frame of the run switches screens, which clears the wheel
  current_screen = -1;
  input.wheel_count = 2;
  long before = frame_clock.frame_count;
  run_frame();
  EXPECT_EQ(current_screen, 0);
  EXPECT_EQ(input.wheel_count, 2);
  EXPECT_EQ(frame_clock.frame_count, before + 1);
}

TEST_F(Frames, WorkerAlertsAreShownOnScreenZeroOnly) {
  testing::internal::CaptureStderr();
  msg_queue_send(alert_queue,
                 new exce_class("From a worker", "", "", "", "worker.cpp", 12, t_alert));
  switch_screen(998);
  run_frame();
  EXPECT_EQ(log_text().find("From a worker"), std::string::npos);
  switch_screen(0);
  run_frame();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("From a worker"), std::string::npos);
  EXPECT_NE(log_text().find("From a worker\n\n\n\n(worker.cpp line 12)\n"), std::string::npos);
}

TEST_F(Frames, EachMissingTextureFlagAlertsOnce) {
  testing::internal::CaptureStderr();
  missing_texture_state[0] = 1;
  missing_texture_state[2] = 1;
  run_frame();
  missing_texture_state[0] = 1;  // reported again after it was shown: ignored
  run_frame();
  run_frame();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing_texture_state[0], 2);
  EXPECT_EQ(missing_texture_state[1], 0);
  EXPECT_EQ(missing_texture_state[2], 2);
  std::string log = log_text();
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = log.find(s); at != std::string::npos; at = log.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Some scenery textures could not be loaded.\n"), 1u);
  EXPECT_EQ(count("Some textures could not be loaded.\n"), 1u);
  EXPECT_EQ(count("aircraft"), 0u);
  EXPECT_LT(log.find("Some scenery textures"), log.find("Some textures could not"));
}

}  // namespace

namespace {

TEST(StartUp, UnattendedSkipsEveryWindowStep) {
  temp_dir home_dir;
  const std::string home = home_dir.path;
  setenv("HOME", home.c_str(), 1);
  unsetenv("DISPLAY");  // any X call would end the process
  const char* argv[] = {"volarix-installer", "--unattended"};
  app_init(2, argv);
  EXPECT_FALSE(window_ready);
  EXPECT_GE(pool_worker_count(), 1);
  EXPECT_EQ(pool_gl_worker_count(), 0);
  pool_shutdown();
  qk_log_close();
  std::ifstream f(home + "Log.txt");
  std::stringstream s;
  s << f.rdbuf();
  const std::string log = s.str();
  EXPECT_NE(log.find("     '--unattended'\nCPU count        : "), std::string::npos);
  EXPECT_EQ(log.find("OpenGL"), std::string::npos);
  EXPECT_NE(log.find("Clean exit from threads.\n"), std::string::npos);
}

}  // namespace
