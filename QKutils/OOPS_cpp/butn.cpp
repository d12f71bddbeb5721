// Frames, labels, the screen background, panels, buttons, check boxes,
// radio buttons and the pop-up text list.
#include "QKutils/OOPS_cpp/butn.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"

namespace {

// Every alert raised in this file carries this unit as its source.
ALERT_UNIT("QKutils/OOPS_cpp/butn");

// All bad-call and overflow reports in this file go through here, as a t_alert with the remaining
// three fields left empty.
void alert(const char* text) {
  ALERT(t_alert, text, "", "", "");
}

// An atlas region for one panel type. (rx, ry) is the region's texel corner and size is its side,
// used on both axes. cx, cy_bottom and cy_top are the cap sizes. The out_ values are how far the
// skin reaches outside the requested rectangle, and title_drop is how far below the top the title
// is drawn.
struct panel_skin {
  float rx, ry, size, cx, cy_bottom, cy_top, out_x, out_bottom, out_top;
  int title_colour;
  float title_drop;
};

// The table is indexed by type - 11, so types 11..20 map to its ten rows in order (type 15 gives
// the fifth row). Any other type returns false and leaves s untouched.
bool panel_skin_of(int type, panel_skin& s) {
  static const panel_skin skins[] = {
      {1, 358, 100, 35, 30, 30, 9, 14, 4, palette::subtitle_text, 13},
      {102, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
      {203, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
      {304, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
      {405, 358, 100, 35, 30, 30, 9, 14, 4, palette::glass_text, 16},
      {1, 289, 68, 23.8f, 20.4f, 20.4f, 2, 2, 2, palette::label_text, 16},
      {70, 315, 42, 20, 26, 14, 8, 13, 2, palette::label_text, 16},
      {113, 315, 42, 14.7f, 12.6f, 12.6f, 8, 13, 2, palette::label_text, 16},
      {440, 12, 44, 15.4f, 13.2f, 13.2f, 6, 9, 4, palette::label_text, 16},
      {774, 78, 41, 14.35f, 12.3f, 12.3f, 1, 1, 1, palette::label_text, 16}};
  if (type < 11 || type > 20) return false;
  s = skins[type - 11];
  return true;
}

// A one-row bar skin: texel corner (rx, ry), source width, row height, and a cap used at both
// ends. extra widens the drawn bar and shift moves it vertically.
struct bar_skin {
  float rx, ry, width, height, cap, extra, shift;
};

// Type 6 has no entry here; the vertical track is drawn by BTN_frame0 instead.
bool bar_skin_of(int type, bar_skin& s) {
  switch (type) {
    case 0:
      s = {1, 487, 100, 26, 10, 0, -3};
      return true;
    case 1:
      s = {102, 487, 100, 26, 20, 0, -3};
      return true;
    case 2:
      s = {304, 486, 52, 26, 10, 0, 0};
      return true;
    case 3:
      s = {304, 459, 52, 26, 10, 0, 0};
      return true;
    case 4:
      s = {112, 161, 28, 16, 10, 0, 0};
      return true;
    case 5:
      s = {83, 161, 28, 16, 10, 0, 0};
      return true;
    case 7:
      s = {240, 242, 65, 24, 10, 0, 0};
      return true;
    case 8:
      s = {289, 219, 16, 16, 7, 0, 0};
      return true;
    case 9:
      s = {262, 133, 51, 26, 10, 4, 0};
      return true;
    case 10:
      s = {357, 488, 68, 24, 26, 4, 0};
      return true;
    default:
      return false;
  }
}

// Rows form the outer loop and columns the inner one, so tiles come out row by row. Each tile
// takes x and s from its column span, and y and t from its row span (3 columns by 3 rows give 9
// tiles).
std::vector<tile> cross(const std::vector<span>& cols, const std::vector<span>& rows) {
  std::vector<tile> out;
  out.reserve(cols.size() * rows.size());
  for (const span& r : rows) {
    for (const span& c : cols) out.push_back({c.p0, r.p0, c.p1, r.p1, c.t0, r.t0, c.t1, r.t1});
  }
  return out;
}

// Draws tiles from a texture of the given side, untinted unless told, as one quad batch.
void draw_tiles(const std::vector<tile>& tiles, int texture, float side,
                int colour = palette::untinted) {
  // With nothing to draw, or without a current GLX context, this returns before touching GL, so
  // the geometry helpers can run without a display.
  if (tiles.empty() || !glXGetCurrentContext()) return;
  bind_texture(texture, 0, 0);
  OGL_set_state(1, 1, 3, 5, 9, 11);
  OGL_colour(colour);
  glBegin(GL_QUADS);
  for (const tile& t : tiles) {
    // Texel coordinates are divided by the texture side to reach 0..1. The corners go x0y0, x0y1,
    // x1y1, x1y0, each paired with its matching texel corner.
    glTexCoord2f(t.s0 / side, t.t0 / side);
    glVertex2f(t.x0, t.y0);
    glTexCoord2f(t.s0 / side, t.t1 / side);
    glVertex2f(t.x0, t.y1);
    glTexCoord2f(t.s1 / side, t.t1 / side);
    glVertex2f(t.x1, t.y1);
    glTexCoord2f(t.s1 / side, t.t0 / side);
    glVertex2f(t.x1, t.y0);
  }
  glEnd();
}

}  // namespace

// Draws an atlas rectangle (texels s, t, size sw x sh) over (x, y, w, h) in interface units.
void draw_icon(float x, float y, float w, float h, float s, float t, float sw, float sh,
               int colour) {
  // Interface units become window units by adding the UI origin. The result is a single tile from
  // the 512-texel atlas.
  const float ox = static_cast<float>(ui_origin.x), oy = static_cast<float>(ui_origin.y);
  draw_tiles({{x + ox, y + oy, x + w + ox, y + h + oy, s, t, s + sw, t + sh}}, tex_interface_atlas,
             512, colour);
}

// ---- Geometry ----

std::vector<span> tile_axis(float start, float length, float cap_lo, float cap_hi, float region,
                            float tex_start) {
  // This needs region > cap_lo + cap_hi, or middle is zero or negative. Worked example: start 0,
  // length 100, caps 10 and 10, region 50 give middle 30 and count int(80 / 30) + 1 = 3. The
  // pieces are 10..40, 40..70 and 70..90, and the last one shows 20 / 30 of its texels. The caps
  // sit at 0..10 and 90..100. When the middle length is an exact multiple of middle, the last
  // piece has zero width.
  std::vector<span> out;
  const float middle = region - cap_lo - cap_hi;
  out.push_back({start, start + cap_lo, tex_start, tex_start + cap_lo});
  const int count = static_cast<int>((length - cap_lo - cap_hi) / middle) + 1;
  const float end = start + length - cap_hi;
  for (int i = 0; i < count; ++i) {
    const float p0 = start + cap_lo + i * middle;
    const float p1 = std::max(p0, std::min(p0 + middle, end));
    const float cut = std::clamp((p1 - p0) / middle, 0.0f, 1.0f);
    out.push_back({p0, p1, tex_start + cap_lo, tex_start + cap_lo + middle * cut});
  }
  out.push_back({end, start + length, tex_start + region - cap_hi, tex_start + region});
  return out;
}

std::vector<tile> frame2_tiles(int type, float x, float y, float w, float h, ui_point origin) {
  panel_skin s;
  if (!panel_skin_of(type, s)) return {};
  // The outsets move the corner left and down and grow both sides, so the requested rectangle lies
  // inside the skin's border.
  const float x0 = x + origin.x - s.out_x, y0 = y + origin.y - s.out_bottom;
  const float W = w + 2 * s.out_x, H = h + s.out_top + s.out_bottom;
  return cross(tile_axis(x0, W, s.cx, s.cx, s.size, s.rx),
               tile_axis(y0, H, s.cy_bottom, s.cy_top, s.size, s.ry));
}

std::vector<tile> frame1_tiles(int type, float x, float y, float w, ui_point origin) {
  bar_skin s;
  if (!bar_skin_of(type, s)) return {};
  // The width is rounded to an even number and x to a whole number, so both ends land on whole
  // units when the origin does. For example, w 51 gives 52 + extra. The single row uses the bar
  // texture's full height.
  const float W = 2 * std::round(w / 2) + s.extra;
  const float x0 = std::round(x) + origin.x - W / 2;
  const float yc = y + s.shift + origin.y;
  const span row{yc - s.height / 2, yc + s.height / 2, s.ry, s.ry + s.height};
  return cross(tile_axis(x0, W, s.cap, s.cap, s.width, s.rx), {row});
}

std::vector<tile> frame0_tiles(float x, float y, float h, ui_point origin) {
  // The height is rounded even and 8 is added; the strip is 20 wide, centred on x. There is a
  // 10-high cap at each end, with 20-high middle pieces between them. A short last piece samples
  // two thirds of its length in texels: h 30 leaves an 18-high piece showing 12 texels.
  const float H = 2 * std::round(h / 2) + 8;
  const float y0 = y - H / 2 + origin.y, top = y0 + H;
  std::vector<span> rows{{y0, y0 + 10, 248, 258}};
  for (float p = y0 + 10; p < top - 10; p += 20) {
    const float p1 = std::min(p + 20, top - 10);
    const float t = p1 - p < 20 ? std::min(20.0f, (p1 - p) * 2 / 3) : 20;
    rows.push_back({p, p1, 258, 258 + t});
  }
  rows.push_back({top - 10, top, 278, 288});
  const float xl = x - 10 + origin.x;
  return cross({{xl, xl + 20, 102, 122}}, rows);
}

label_parts split_label(std::string_view label) {
  label_parts p;
  // Example: "Size|px{?Pick" gives left "Size", right "px" and help "Pick". Without "|", the left
  // part ends at "{". A "{" placed before the "|" leaves the right part running to the end. A "{"
  // as the last byte gives no help.
  const size_t bar = label.rfind('|');
  const size_t brace = label.rfind('{');
  const size_t first_end = bar != std::string_view::npos     ? bar
                           : brace != std::string_view::npos ? brace
                                                             : label.size();
  p.left = std::string(label.substr(0, first_end));
  if (bar != std::string_view::npos) {
    const size_t right_end = brace != std::string_view::npos && brace > bar ? brace : label.size();
    p.right = std::string(label.substr(bar + 1, right_end - bar - 1));
  }
  if (brace != std::string_view::npos && brace + 2 <= label.size()) {
    p.help = std::string(label.substr(brace + 2));
  }
  return p;
}

label_lines label_layout(std::string_view text, int alignment) {
  label_lines out;
  // A leading "-" returns the rest whole, whatever the alignment.
  if (!text.empty() && text[0] == '-') {
    out.first = std::string(text.substr(1));
    return out;
  }
  out.first = std::string(text);
  // The search skips the first and last bytes, so best == 0 can mean that no break was found. On a
  // tie, the earlier break is kept. For "Sound volume/level" (18 bytes, middle 9), the "/" at 12
  // beats the space at 5, giving "Sound volume" and "level". The break byte itself is dropped.
  if (alignment == 1 || text.size() <= 12) return out;
  const double middle = text.size() / 2.0;
  size_t best = 0;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '-' && text[i] != '/') continue;
    if (best == 0 || std::fabs(i - middle) < std::fabs(best - middle)) best = i;
  }
  if (best == 0) return out;
  out.first = std::string(text.substr(0, best));
  out.second = std::string(text.substr(best + 1));
  out.split = true;
  return out;
}

// ---- Frames ----

void BTN_frame2(int type, float x, float y, float w, float h, std::string_view title) {
  panel_skin s;
  if (!panel_skin_of(type, s)) {
    alert("Bad BTN_frame2 call!");
    return;
  }
  // Type 20 is drawn from the 1024-texel image-button sheet; every other type comes from the
  // 512-texel atlas.
  if (type == 20) {
    draw_tiles(frame2_tiles(type, x, y, w, h, ui_origin), tex_button_sheet, 1024);
  } else {
    draw_tiles(frame2_tiles(type, x, y, w, h, ui_origin), tex_interface_atlas, 512);
  }
  if (!title.empty()) {
    const float ty = y + h - s.title_drop;
    if (type == 20) {
      OGL_draw_string(s.title_colour, x + 10, ty, title, 9999, charset_proportional, 0);
    } else {
      OGL_draw_string(s.title_colour, x + w / 2 - OGL_string_width(title) / 2, ty, title, 9999,
                      charset_proportional, 0);
    }
  }
  // Close boxes are placed by the screen's looked-up size, not by the w and h passed in.
  if (type == 11 && current_screen != 0 && !(current_screen >= 995 && current_screen <= 999)) {
    const screen_info si = screen_lookup(current_screen, main_win.width, main_win.height);
    draw_close_boxes(si.width, si.height, false);
  }
}

void BTN_frame1(int type, float x, float y, float w, int colour) {
  bar_skin s;
  if (!bar_skin_of(type, s)) {
    alert("Bad BTN_frame1 call!");
    return;
  }
  draw_tiles(frame1_tiles(type, x, y, w, ui_origin), tex_interface_atlas, 512, colour);
}

void BTN_frame0(int type, float x, float y, float h) {
  if (type != 6) {
    alert("Bad BTN_frame0 call!");
    return;
  }
  // A centre that is not a whole number is reported but still drawn.
  if (x != std::floor(x)) alert("BTN_frame0 non-int x_center!");
  if (y != std::floor(y)) alert("BTN_frame0 non-int y_center!");
  draw_tiles(frame0_tiles(x, y, h, ui_origin), tex_interface_atlas, 512);
}

// ---- Labels, screen, panel ----

void BTN_label(float x, float y, int alignment, std::string_view text, bool attention) {
  // The drawing call numbers alignments the other way round (0 left, 2 right), so 0 and 2 are
  // swapped here and anything else centres.
  const int colour = attention ? palette::attention : palette::label_text;
  const int align = alignment == 0 ? 2 : alignment == 2 ? 0 : 1;
  const label_lines l = label_layout(text, alignment);
  if (!l.split) {
    OGL_draw_string(colour, x, y, l.first, 9999, charset_proportional, align);
    return;
  }
  // Split lines sit 5 above and 5 below y, at the same x and alignment.
  OGL_draw_string(colour, x, y + 5, l.first, 9999, charset_proportional, align);
  OGL_draw_string(colour, x, y - 5, l.second, 9999, charset_proportional, align);
}

void BTN_screen(int flat, int kind) {
  const screen_info si = screen_lookup(current_screen, main_win.width, main_win.height);
  const float w = static_cast<float>(si.width), h = static_cast<float>(si.height);
  // A kind other than 1 or 21 is passed straight to BTN_frame2 as a panel type, so a kind outside
  // 11..20 raises that call's alert.
  BTN_frame2(flat ? 11 : 12, 0, 0, w, h, screen_title);
  if (kind == 1) {
    BTN_frame1(1, w / 2, h - 50, w, palette::untinted);
  } else if (kind != 21) {
    BTN_frame2(kind, 10, 10, w - 20, h - 40, "");
  }
}

void BTN_panel(float top_margin, int type, float x, float y, float w, float h,
               std::string_view title, float* right_out, float* top_out) {
  const screen_info si = screen_lookup(current_screen, main_win.width, main_win.height);
  // The defaults are applied in order, so the width default uses the adjusted x and the height
  // default the adjusted y. On an 800-wide screen, x -1 and w -1 become 10 and 780, and *right_out
  // becomes 800.
  if (x < 0) x = 10;
  if (y < 0) y = 10;
  if (w < 0) w = si.width - x - 10;
  if (h < 0) h = si.height - y - top_margin - 28;
  BTN_frame2(type, x, y, w, h, title);
  if (right_out) *right_out = x + w + 10;
  if (top_out) *top_out = y + h + 10;
}

// ---- Buttons and choices ----

namespace {

// The pressed face is drawn over the normal face, not instead of it. The caption is centred 3
// below y.
void button_face(float x, float y, float w, bool lit, int style, const label_parts& p) {
  BTN_frame1(2, x, y, w, palette::untinted);
  if (lit) BTN_frame1(3, x, y, w, palette::untinted);
  const int colour = style == 2 && lit ? palette::attention : palette::label_text;
  OGL_draw_string(colour, x, y - 3, p.left, 9999, charset_proportional, 1);
}

}  // namespace

btn_result BTN_button(float x, float y, float w, bool lit, int style, std::string_view label,
                      std::string_view help) {
  const label_parts p = split_label(label);
  // The default width measures the whole label string, including any "|" and "{" parts.
  if (w <= 0) w = 21 + OGL_string_width(label);
  button_face(x, y, w, lit, style, p);
  if (help != "-") {
    OGL_draw_string(palette::list_text, x + w / 2 + 10, y + 10, help, 500, charset_proportional, 0);
  }
  // The press area spans the button's width and 10 above and below y. Hover help is set even while
  // a pop-up holds the pointer.
  const bool over = pointer_in(x - w / 2, x + w / 2, y - 10, y + 10);
  if (over && !p.help.empty()) input.help_text = p.help;
  if (captured_widget != -1 || !over || !input.mouse_pressed) return btn_none;
  // The pressed face is drawn and the frame presented at once, because the caller may leave the
  // screen before the next frame.
  if (!lit && style != 0) {
    button_face(x, y, w, true, style, p);
    OGL_swap_buffers();
  }
  return btn_pressed;
}

btn_result BTN_check(float x, float y, int* value, std::string_view label, int look) {
  const label_parts p = split_label(label);
  // look picks the texel corner of the artwork, and the marked image lies 19 texels further along
  // t.
  const float s = look == 0 ? 139 : 83, t = look == 0 ? 178 : 123;
  draw_icon(x - 9, y + 3 - 9, 18, 18, s, t, 18, 18, palette::untinted);
  if (*value) draw_icon(x - 9, y + 3 - 9, 18, 18, s, t + 19, 18, 18, palette::untinted);
  OGL_draw_string(palette::label_text, x - 12, y, p.left, 9999, charset_proportional, 2);
  OGL_draw_string(palette::label_text, x + 12, y, p.right, 9999, charset_proportional, 0);
  // The hit box is 16 x 16 around (x, y + 4). Unlike BTN_button, help is only set while no pop-up
  // holds the pointer.
  if (captured_widget != -1 || !pointer_in(x - 8, x + 8, y - 4, y + 12)) return btn_none;
  if (!p.help.empty()) input.help_text = p.help;
  if (!input.mouse_pressed) return btn_none;
  *value = *value ? 0 : 1;
  return btn_toggled;
}

btn_result BTN_radio(float x, float y, int* selection, int my_value, std::string_view label) {
  // The check box works on a local copy. A toggle from either state means a press, so re-pressing
  // the selected button still reports btn_pressed.
  int on = *selection == my_value ? 1 : 0;
  if (BTN_check(x, y, &on, label, 1) != btn_toggled) return btn_none;
  *selection = my_value;
  return btn_pressed;
}

// ---- Pop-up text list ----

std::vector<std::string> text_list_items(std::string_view items) {
  // The list starts with one empty item, so "" yields one item and "a--b" yields "a", "", "b".
  // Once 300 items exist, the next "-" stops the scan and the remaining text is dropped.
  std::vector<std::string> out(1);
  for (char c : items) {
    if (c == '|') {
      alert("Found | char in text string!");
      continue;
    }
    if (c == '-') {
      if (out.size() >= 300) {
        alert("BTN_text_list overflow!");
        break;
      }
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

std::vector<menu_item> text_list_rows(const std::vector<std::string>& items, int selection, float x,
                                      float y, float widest) {
  std::vector<menu_item> rows;
  // Both edges are computed once from the widest item and stored as int16_t, as are the row tops
  // and bottoms.
  const auto left = static_cast<int16_t>(x - widest / 2 - 2);
  const auto right = static_cast<int16_t>(x + widest / 2 + 4);
  for (size_t j = 0; j < items.size(); ++j) {
    // Rows are offset 12 per index from the selection, so the selected row covers y - 3 .. y + 9.
    // Later rows go lower. With selection 2, row 0 covers y + 21 .. y + 33.
    const float d = 12.0f * (static_cast<int>(j) - selection);
    menu_item it;
    it.label = items[j];
    it.rect = {left, static_cast<int16_t>(y - 3 - d), right, static_cast<int16_t>(y + 9 - d)};
    rows.push_back(it);
  }
  return rows;
}

int text_list_walk(int selection, int count, float y, int origin_y, int win_h) {
  // lowest is the last row's bottom and highest the first row's top, both in window units. The
  // bottom is checked first. Each call moves the selection by one at most, so the caller clamps
  // the result and walks again on later frames.
  const float lowest = y + origin_y - 3 - 12.0f * (count - 1 - selection);
  const float highest = y + origin_y + 9 + 12.0f * selection;
  if (lowest < 0) return selection + 1;
  if (highest > win_h) return selection - 1;
  return selection;
}

btn_result BTN_text_list(float x, float y, int* selection, std::string_view items,
                         std::string_view label) {
  // text_list_items always returns at least one item, so count - 1 is never negative in the
  // clamps.
  const std::vector<std::string> list = text_list_items(items);
  const int count = static_cast<int>(list.size());
  *selection = std::clamp(*selection, 0, count - 1);
  float widest = 0;
  for (const std::string& s : list) widest = std::max(widest, OGL_string_width(s));
  const label_parts p = split_label(label);
  BTN_frame1(10, x + 10, y + 5, widest + 28, palette::untinted);
  OGL_draw_string(palette::label_text, x - widest / 2 - 5, y, p.left, 9999, charset_proportional,
                  2);
  OGL_draw_string(palette::label_text, x + widest / 2 + 25, y, p.right, 9999, charset_proportional,
                  0);
  // The list is identified by its position, so it keeps the same identity across frames while its
  // x and y stay the same. For example, x 100 and y 200 give 204900.
  const intptr_t identity = static_cast<intptr_t>(x + 1024 * y);
  const bool over = pointer_in(x + 10 - widest / 2 - 15, x + 10 + widest / 2 + 15, y - 2, y + 8);
  // A list without a visible item opens no pop-up: nothing in it could be chosen.
  if (input.mouse_pressed && over && captured_widget == -1 && widest > 0) open_list = identity;
  // A delivered choice is cleared once taken, so btn_chosen is reported on one frame only.
  if (popup_delivery.list == identity && popup_delivery.index >= 0) {
    *selection = std::clamp(popup_delivery.index, 0, count - 1);
    popup_delivery = {};
    return btn_chosen;
  }
  // While open, the rows are rebuilt every frame around the walked selection, and the pointer
  // stays captured. The well's own text is not drawn.
  if (open_list == identity) {
    *selection = std::clamp(text_list_walk(*selection, count, y, ui_origin.y, main_win.height), 0,
                            count - 1);
    menu_slot& slot = menu_table()[popup_slot];
    slot.items = text_list_rows(list, *selection, x, y, widest);
    captured_widget = popup_slot;
    return btn_none;
  }
  OGL_draw_string(palette::menu_text, x, y, list[*selection], 9999, charset_proportional, 1);
  if (over && !p.help.empty()) input.help_text = p.help;
  return btn_none;
}

// ---- Image buttons ----

bool image_button(float x, float y, float u, float v, float w, float h, bool hover, int tint) {
  // An out-of-range tint is clamped to 0..2. The tint slot is set on every call, so each button
  // takes its own tint.
  static const float tints[3][3] = {{1, 1, 1}, {0.8f, 1.0f, 0.8f}, {1.0f, 0.8f, 0.8f}};
  const float* c = tints[std::clamp(tint, 0, 2)];
  colour_table().set(palette::image_tint, c[0], c[1], c[2]);
  const bool inside = pointer_in(x, x + w, y, y + h);
  // The hover look sits one rectangle plus one pixel away on the sheet, and the held look sits two
  // away.
  if (hover && inside) v -= (input.mouse_held ? 2 : 1) * (h + 1);
  const float s0 = u / 1024, s1 = (u + w) / 1024, t0 = v / 1024, t1 = (v + h) / 1024;
  const tex_vertex q[4] = {
      {x, y, s0, t0}, {x, y + h, s0, t1}, {x + w, y + h, s1, t1}, {x + w, y, s1, t0}};
  OGL_textured_quad(tex_button_sheet, palette::image_tint, 1.0f, q, 1, 5);
  // The result ignores hover: any press inside reports true.
  return input.mouse_pressed && inside;
}
