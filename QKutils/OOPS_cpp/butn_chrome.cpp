// What the main loop draws over every screen: the open pop-up, the help
// box, the drawn cursors and the close boxes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/GenH/qk_contact.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"

void draw_open_popup() {
  // A captured_widget outside menu_table means no pop-up is open, so nothing is drawn; a negative
  // value such as -1 lands here too.
  if (captured_widget < 0 || captured_widget >= static_cast<int>(menu_table().size())) return;
  const menu_slot& slot = menu_table()[captured_widget];
  // A negative result means no item is under the pointer, so no highlight is drawn.
  const int hovered = popup_hover(slot, input.mouse_x, input.mouse_y);
  const popup_box b = popup_outline(slot);
  BTN_frame2(17, static_cast<float>(b.left), static_cast<float>(b.bottom),
             static_cast<float>(b.right - b.left), static_cast<float>(b.top - b.bottom), "");
  if (hovered >= 0) {
    const menu_rect& r = slot.items[hovered].rect;
    // The highlight is filled before the labels are drawn, so the text stays on top of it.
    OGL_fill_rect(palette::menu_highlight, 0.25f, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
  }
  const menu_item* previous = nullptr;
  for (const menu_item& it : slot.items) {
    if (it.label.empty()) continue;
    const menu_rect& r = it.rect;
    // Items with empty labels are skipped and never become previous. When a labelled item's left
    // edge differs from the previous one's, a new column begins, and a two-tone vertical rule the
    // full height of the box is drawn just left of it.
    if (previous && r.x1 != previous->rect.x1) {
      OGL_line(palette::menu_rule_dark, 1.0f, r.x1 - 1, b.bottom - 1, r.x1 - 1, b.top);
      OGL_line(palette::menu_rule_light, 1.0f, r.x1, b.top, r.x1, b.bottom - 1);
    }
    previous = &it;
    // A label starting with '-' is drawn as a two-tone horizontal separator instead of text.
    if (it.label[0] == '-') {
      OGL_line(palette::menu_rule_dark, 1.0f, r.x1, r.y1 + 1, r.x2 - 1, r.y1 + 1);
      OGL_line(palette::menu_rule_light, 1.0f, r.x1, r.y1, r.x2 - 1, r.y1);
    } else {
      OGL_draw_string(palette::menu_text, r.x1 + 3, r.y1 + 3, it.label, 9999, charset_proportional,
                      0);
    }
  }
}

void draw_help_box(const help_box_t& box, std::string_view text) {
  BTN_frame2(15, static_cast<float>(box.x - 10), static_cast<float>(box.y - 10), 420,
             static_cast<float>(box.h + 20), "");
  OGL_draw_string(palette::glass_text, static_cast<float>(box.x + 3),
                  static_cast<float>(box.y + box.h - 10), text, 394, charset_proportional, 0);
}

void draw_cursor(int kind) {
  int c = 0, r = 0;
  if (!cursor_cell(kind, input.mouse_held, c, r)) return;
  // cursor_cell picks a column and row in the icon sheet at a 32-pixel pitch: c=2, r=1 gives
  // s=264, t=325. The 30×30 image is centred on the pointer by the -15 offsets.
  const float s = 200.0f + 32 * c, t = 293.0f + 32 * r;
  draw_icon(input.mouse_x - 15, input.mouse_y - 15, 30, 30, s, t, 30, 30, palette::white);
}

void draw_close_boxes(int w, int h, bool pressed) {
  // The pressed state chooses the image row. Both 18×18 boxes are centred 16 pixels in from each
  // side and 10 below the top.
  const float t = pressed ? 197 : 178;
  draw_icon(16 - 9, h - 10 - 9, 18, 18, 120, t, 18, 18, palette::untinted);
  draw_icon(w - 16 - 9, h - 10 - 9, 18, 18, 120, t, 18, 18, palette::untinted);
}

void draw_progress_screen(std::string_view message, float fraction) {
  // Positions are measured from the left edge of the centred 1024-wide
  // layout and from the bottom of the window.
  const ui_point saved = ui_origin;
  // ui_origin is moved only for this drawing and restored at the end, so whatever the caller draws
  // afterwards is unaffected.
  ui_origin = {startup_ui_origin(main_win.width, main_win.height).x, 0};
  OGL_clear_screen();
  BTN_frame2(15, 10, 31, 460, 200, "");
  OGL_draw_string(palette::glass_text, 22, 210, maker_web_address, 440, charset_proportional, 0);
  OGL_draw_string(palette::glass_text, 22, 60, message, 440, charset_proportional, 0);
  BTN_frame1(4, 8 + 1008 / 2.0f, 15, 1008, palette::untinted);
  // The fill is centred at 8 + fraction·504 and is fraction·1008 wide, so its left edge stays at 8
  // like the full bar's. For example, 0.5 gives centre 512 and width 504, spanning 8 to 512.
  BTN_frame1(5, 8 + fraction * 1008 / 2, 15, fraction * 1008, palette::untinted);
  ui_origin = saved;
}
