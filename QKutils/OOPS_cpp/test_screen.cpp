/*
 * Runs one named diagnostic screen until the window is closed. run_test_screen first puts
 * test_keys in front of the toolkit's key handler, so F12 (key code 123 on a press) raises an
 * alert on any screen while every other key still reaches the saved handler. The picker, dialog
 * and alert screens run their modal step once, after a first frame. The glyphs, progress and
 * widgets screens instead install a drawing function in ui_hooks.installer_frame, which the frame
 * loop then calls each frame. Every screen ends in the same run_frame loop and shutdown.
 */
#include "QKutils/OOPS_cpp/test_screen.h"

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/picker.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"

namespace {

ALERT_UNIT("QKutils/OOPS_cpp/test_screen");
// The key handler that was in place before the test one. test_keys passes on every key it does not
// take; null means nothing else handles them.
key_handler_fn toolkit_handler = nullptr;

// Returns true for a code-123 press, so that press goes no further. A code-123 event without
// key_press, and every other key, goes to the saved handler.
bool test_keys(int ch, int code, int flags) {
  if (code == 123 && (flags & key_press)) {
    qk_log() << "test screen: F12 alert\n";
    qk_log().flush();
    ALERT(t_alert, "A test alert raised with F12.", "", "", "");
    return true;
  }
  return toolkit_handler && toolkit_handler(ch, code, flags);
}

// Joins all glyph rows into one line and draws it six times, 16 units apart going down from y, one
// colour each. A sample given a 300 width follows 100 units below y.
void glyph_rows(float y) {
  std::string all;
  for (const std::string_view row : glyph_row_chars) all += std::string(row);
  const int colours[] = {palette::untinted,      palette::glass_text, palette::sample_yellow,
                         palette::sample_orange, palette::error,      palette::sample_green};
  for (int i = 0; i < 6; ++i) {
    OGL_draw_string(colours[i], 20, y - 16.0f * i, all, 9999, charset_proportional, 0);
  }
  OGL_draw_string(palette::untinted, 20, y - 100,
                  "Wrapped text: the quick brown fox jumps over the lazy dog "
                  "and keeps running along the river-bank/towpath until the line breaks.",
                  300, charset_proportional, 0);
}

// Draws the glyph rows, then a light panel holding the rows in the label and secondary colours,
// ten panel types, ten bar types and a quad cut from the button sheet.
void glyph_screen() {
  OGL_clear_screen();
  glyph_rows(740);
  // The label and secondary text colours belong on the light panels.
  std::string all;
  for (const std::string_view row : glyph_row_chars) all += std::string(row);
  BTN_frame2(13, 20, 120, 984, 50, "");
  OGL_draw_string(palette::label_text, 30, 152, all, 9999, charset_proportional, 0);
  OGL_draw_string(palette::secondary_text, 30, 134, all, 9999, charset_proportional, 0);
  for (int type = 11; type <= 20; ++type) {
    // Types 11 to 15 fill the upper row at y 470 and types 16 to 20 the lower row at y 300, each
    // 200 units right of the previous one. For example, type 17 gives k 1, so x is 230 and y is
    // 300.
    const int k = (type - 11) % 5;
    const float y = type <= 15 ? 470 : 300;
    BTN_frame2(type, 30 + 200.0f * k, y, 160, 110, "Type " + std::to_string(type));
  }
  // i % 5 gives the column and i / 5 the row. So bars[7], type 8, sits at x 470, y 210.
  const int bars[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10};
  for (int i = 0; i < 10; ++i)
    BTN_frame1(bars[i], 90 + 190.0f * (i % 5), 250 - 40.0f * (i / 5), 150, palette::untinted);
  // Texture coordinates are pixel positions divided by 1024. The 467 x 70 screen quad maps onto a
  // 467 x 70 region of the sheet starting at pixel 513, 119, one texel per unit.
  const tex_vertex v[4] = {{20, 20, 513 / 1024.0f, 119 / 1024.0f},
                           {20, 90, 513 / 1024.0f, 189 / 1024.0f},
                           {487, 90, 980 / 1024.0f, 189 / 1024.0f},
                           {487, 20, 980 / 1024.0f, 119 / 1024.0f}};
  OGL_textured_quad(tex_button_sheet, palette::untinted, 1.0f, v, 1, 5);
}

// The values the widgets read and write. The widgets frame function keeps one static instance, so
// changes last from frame to frame.
struct widget_state {
  int check = 1, radio = 1, choice = 1, slider = 3, scroll = 5, selection = 5;
  std::string field = "Edit me";
  std::string list_field;
};

// i % 11 keeps any index inside the eleven names, so item 12 shows the second name.
std::string sample_item(int i, void*) {
  static const char* const names[] = {
      "Aircraft", "Airports", "Custom Scenery", "Earth nav data", "Global Scenery", "Instructions",
      "Output",   "Plugins",  "Resources",      "Weather",        "Zephyr"};
  return names[i % 11];
}

// Every list item gets the same kind, 1.
int sample_kind(int, void*) {
  return 1;
}

// Draws every widget each frame. The widgets that take pointers are given fields of s, which is
// where their state lives between frames.
void widget_screen(widget_state& s) {
  OGL_clear_screen();
  BTN_frame2(12, 20, 20, 984, 720, "Widgets");
  BTN_button(120, 680, 0, false, 1, "Push button", "-");
  BTN_button(300, 680, 120, true, 2, "Lit button", "-");
  BTN_check(120, 630, &s.check, "Check box|on the right{ a help text", 0);
  BTN_radio(120, 600, &s.radio, 1, "One|");
  BTN_radio(200, 600, &s.radio, 2, "Two|");
  BTN_text_list(520, 630, &s.choice, "Mac-Windows-Linux", "Pop-up|list");
  BTN_label(400, 560, 0, "A right-aligned label long enough to split", false);
  BTN_label(400, 520, 2, "-A label that never splits", true);
  BTN_slider(1, 960, 340, 680, 0, 100, &s.slider);
  BTN_text_field(120, 470, &s.field, 40, "Field|", 250, false);
  BTN_list(40, 300, 420, 0, &s.scroll, &s.selection, 0, 10, &s.list_field,
           "File:", {sample_item, nullptr}, {}, {sample_kind, nullptr}, 2);
  BTN_frame1(4, 700, 200, 300, palette::untinted);
  BTN_frame1(5, 625, 200, 150, palette::untinted);
}

int run_picker() {
  // Preset so the log shows whether the picker wrote the buffer: it still reads "untouched" after
  // a return of 0.
  char result[picker_buffer_size] = "untouched";
  // The prompt and label are empty; the start folder comes from --picker_start.
  const int chosen = pick_folder("", "", option_value("--picker_start"), result);
  qk_log() << "test screen: picker returned " << chosen << " " << result << "\n";
  qk_log().flush();
  return 0;
}

// A dialog with close boxes (the preferences screen's panel) until it is closed.
void run_dialog() {
  // The loop draws screen 2's panel until something switches away from screen 2 or the window is
  // closed.
  switch_screen(2);
  while (current_screen == 2 && !quit_flag) {
    OGL_clear_screen();
    BTN_screen(1, 21);
    OGL_draw_string(palette::label_text, 300, 200, "Close me with a corner box or Return.", 9999,
                    charset_proportional, 1);
    run_frame();
  }
  qk_log() << "test screen: dialog closed\n";
  qk_log().flush();
}

}  // namespace

int run_test_screen(const std::string& name) {
  // The toolkit's handler is saved before it is replaced, so that test_keys can pass keys on to
  // it.
  toolkit_handler = ui_hooks.key_handler;
  ui_hooks.key_handler = test_keys;
  qk_log() << "test screen: " << name << "\n";
  qk_log().flush();
  if (name == "picker") {
    run_frame();
    run_picker();
  } else if (name == "dialog") {
    run_frame();
    run_dialog();
  } else if (name == "alert" || name == "alert_exit") {
    run_frame();
    // Shows t_alert for "alert" and t_exit for "alert_exit". The log line that follows is only
    // written if the call returns.
    ALERT(name == "alert" ? t_alert : t_exit, "Something needs your attention.",
          "This is a test alert with a second line long enough to wrap onto another line "
          "inside the panel.",
          "Press OK or Return.", "");
    qk_log() << "test screen: alert dismissed\n";
    qk_log().flush();
  }
  // The screen is drawn as screen 0's per-frame work, as the installer's is.
  if (name == "glyphs") ui_hooks.installer_frame = glyph_screen;
  if (name == "progress") {
    // A capture-free lambda draws the progress screen at 0.4, which is 40 %.
    ui_hooks.installer_frame = [] {
      draw_progress_screen("Loading bitmap interface_atlas.png.", 0.4f);
    };
  }
  if (name == "widgets") {
    ui_hooks.installer_frame = [] {
      // Static, so the widget state outlives each call to this frame function.
      static widget_state widgets;
      widget_screen(widgets);
    };
  }
  while (!quit_flag) run_frame();
  app_shutdown(1);
  return 0;
}
