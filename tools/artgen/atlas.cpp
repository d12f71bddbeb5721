// The interface atlas (texture 392, 512 x 512): the bitmap font, the colour
// swatches and every widget piece, each at the texel rectangle the drawing
// code cuts it from.  Skins that the widgets tile are flat in their tiled
// middle parts, so that any number of tiles joins without seams.
#include <cmath>
#include <string>

#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "tools/artgen/art.h"

namespace {

using namespace theme;

// A clip large enough for any canvas; each clipped piece sets it back afterwards so the next piece
// starts unclipped.
const rect whole{0, 0, 1 << 30, 1 << 30};

// ---- font -------------------------------------------------------------

uint32_t code_point(unsigned char c) {
  // Byte 0xFB is drawn as code point 0x00B0; every other byte is taken as its own code point.
  return c == 0xFB ? 0x00B0 : c;
}

// Renders one glyph so that its ink fits the advance and the cell's 11 rows
// above and 4 below the baseline: a glyph too wide is narrowed (keeping its
// height, so that it still lines up with its neighbours), one too tall is
// drawn smaller.
glyph_bitmap fitted_glyph(const typeface& f, unsigned char ch, int advance) {
  float scale = 1, squeeze = 1;
  glyph_bitmap g = f.render(code_point(ch));
  // At most eight re-renders. A glyph that still does not fit is returned as it is, and
  // draw_font's clip cuts off whatever sticks out of its cell.
  for (int pass = 0; pass < 8; ++pass) {
    const bool wide = g.ink_w > advance;
    const bool tall = g.ink_top > 10 || g.ink_bottom < -glyph_baseline;
    if (!wide && !tall) break;
    // Each tall pass shrinks both axes by 5 %, so the glyph's height falls step by step until it
    // lies within the rows.
    if (tall) scale *= 0.95f;
    // The squeeze aims a little under the advance and never narrows by more than half per pass.
    // For example, advance 6 and ink width 9 give max(0.9·6/9, 0.5) = 0.6.
    if (wide) squeeze *= std::max(0.9f * advance / g.ink_w, 0.5f);
    g = f.render(code_point(ch), scale, squeeze);
  }
  return g;
}

void draw_font(canvas& c, const typeface& f) {
  // Clear texels are white so that filtering never darkens a glyph's edge.
  c.fill({0, 0, glyph_cell_w * glyph_columns, glyph_cell_h * glyph_rows}, with_alpha(white, 0));
  for (int r = 0; r < glyph_rows; ++r) {
    for (size_t i = 0; i < glyph_row_chars[r].size(); ++i) {
      const auto ch = static_cast<unsigned char>(glyph_row_chars[r][i]);
      const int advance = glyph_width(ch);
      // Spaces and characters with no advance leave their cell transparent.
      if (ch == ' ' || advance == 0) continue;
      const glyph_bitmap g = fitted_glyph(f, ch, advance);
      const int cell_x = glyph_cell_w * static_cast<int>(i), cell_y = glyph_cell_h * r;
      // Keep the advance's last column free when the ink allows it.
      const int room = g.ink_w < advance && advance >= 4 ? advance - 1 : advance;
      // Keeps the glyph's own left bearing where it fits. For example, room 5, ink width 4 and
      // ink_x 3 give start 1; ink_x −1 gives start 0.
      const int start = std::clamp(g.ink_x, 0, std::max(room - g.ink_w, 0));
      c.clip = {cell_x, cell_y, cell_x + advance, cell_y + glyph_cell_h};
      // Subtracting ink_x puts the ink's left edge exactly at start within the cell.
      draw_glyph(c, g, cell_x + start - g.ink_x, cell_y + glyph_baseline, white);
    }
  }
  // Restores the clip after the last glyph's cell.
  c.clip = whole;
}

// ---- swatches ---------------------------------------------------------

// Short forms of the roles, printed beside the swatches.
const char* label_of(int colour) {
  // Only the sampled slots get a label; any other slot gets an empty one.
  switch (colour) {
    case palette::background:
      return "34 background";
    case palette::menu_rule_dark:
      return "35 menu rect";
    case palette::menu_highlight:
      return "36 menu hilite";
    case palette::menu_rule_light:
      return "37 menu rect 2";
    case palette::menu_text:
      return "38 menu text";
    case palette::subtitle_text:
      return "40 subtitle";
    case palette::tab_front:
      return "41 tab front";
    case palette::tab_back:
      return "42 tab back";
    case palette::label_text:
      return "43 metal text";
    case palette::secondary_text:
      return "44 secondary";
    case palette::list_text:
      return "45 list text";
    case palette::pen_text:
      return "46 pen line";
    case palette::glass_text:
      return "47 glass help";
    default:
      return "";
  }
}

void draw_swatches(canvas& c, const typeface& small) {
  // Each swatch is a 7 × 7 square from x−3 to x+4 around its point. Its label sits in a strip 68
  // texels wide to the right, clipped so that a long label stops there.
  for (const atlas_swatch& s : sampled_swatches) {
    c.fill({s.x - 3, s.y - 3, s.x + 4, s.y + 4}, swatch_colour(s.colour));
    c.clip = {s.x + 6, s.y - 4, s.x + 74, s.y + 5};
    // The label grey is fixed, not taken from the theme.
    draw_text(c, small, s.x + 6, s.y - 2, label_of(s.colour), hex(0x8896A5));
    c.clip = whole;
  }
}

// ---- frames, bars and the track ----------------------------------------

void draw_panels(canvas& c) {
  // Fields in order: insets left, right, bottom, top, then radius, fill, edge, shadow spread and
  // header rows. This panel adds a 26-row slate band at the top.
  const skin light{3, 3, 5, 0, 8, panel, border, 5, 26};
  draw_skin(c, region(1, 358, 100, 100), light);                                        // 11
  draw_skin(c, region(102, 358, 100, 100), {3, 3, 5, 0, 8, hex(0xF3F6F9), border, 5});  // 12
  draw_skin(c, region(203, 358, 100, 100), {3, 3, 5, 0, 8, white, border_light, 5});    // 13
  draw_skin(c, region(304, 358, 100, 100), {3, 3, 5, 0, 8, hex(0xE9F1FB), hex(0x9DB7D5), 5});
  draw_skin(c, region(405, 358, 100, 100), {4, 4, 7, 1, 10, glass, glass_border, 5});  // 15
  // The one skin with no shadow: its body comes within one texel of each edge.
  draw_skin(c, region(1, 289, 68, 68), {1, 1, 1, 1, 4, white, hex(0xA9B6C3)});         // 16
  draw_skin(c, region(70, 315, 42, 42), {5, 5, 9, 0, 5, white, hex(0xAEBAC6), 5});     // 17
  draw_skin(c, region(113, 315, 42, 42), {5, 5, 8, 0, 3, hex(0xF7F9FB), hex(0xB8C3CE), 5});
  draw_skin(c, region(440, 12, 44, 44), {3, 3, 5, 1, 6, glass, glass_border, 4});  // 19
}

// A horizontal bar: a rounded body `height` rows high, centred in the region.
void bar(canvas& c, const rect& r, float body_h, float radius, rgba bottom, rgba top, rgba edge) {
  // Clips to the region so the offset shadow and the stroke cannot spill into neighbouring pieces.
  c.clip = r;
  const float mid = (r.y0 + r.y1) / 2.0f;
  // The body is centred vertically. In a region 25 rows high, a 20-row body leaves 2.5 rows above
  // and below it.
  const box b{r.x0 + 1.0f, mid - body_h / 2, r.x1 - 1.0f, mid + body_h / 2, radius};
  // A translucent dark copy shifted one row lower gives a thin drop shadow under the body.
  fill_box(c, {b.x0, b.y0 - 1, b.x1, b.y1 - 1, radius}, hex(0x0B1520, 40), hex(0x0B1520, 40));
  // Painted as a gradient from the bottom colour to the top colour.
  fill_box(c, b, bottom, top);
  stroke_box(c, b, 1, edge);
  c.clip = whole;
}

void chevron(canvas& c, float cx, float cy, float size, bool down, float width, rgba colour) {
  // d flips the vertical offsets. With down set, the two outer ends are at cy + size/2 and the
  // middle point is at cy − size/2.
  const float d = down ? -1 : 1;
  draw_line(c, cx - size, cy - d * size / 2, cx, cy + d * size / 2, width, colour);
  draw_line(c, cx, cy + d * size / 2, cx + size, cy - d * size / 2, width, colour);
}

void draw_bars(canvas& c) {
  // Title bars: the region's top row lies outside the texture, so the bodies
  // keep clear of it.
  bar(c, region(1, 487, 100, 25), 20, 6, hex(0x5A6B7D), hex(0x718396), hex(0x4A5968));  // 0
  bar(c, region(102, 487, 100, 25), 20, 6, slate, slate_light, hex(0x1A2633));          // 1
  bar(c, region(304, 486, 52, 26), 20, 5, hex(0xF0F3F6), white, border);                // 2 face
  bar(c, region(304, 459, 52, 26), 20, 5, hex(0xC3D9F5), hex(0xD6E6FA), accent);        // 3 pressed
  // The body is 10 rows high in a 16-row region, so 3 rows stay clear above and below.
  bar(c, region(112, 161, 28, 16), 10, 5, hex(0xDDE3E9), hex(0xC9D2DB), hex(0xAAB6C2));  // 4
  bar(c, region(83, 161, 28, 16), 10, 5, accent_dark, accent_light, accent_dark);        // 5
  bar(c, region(240, 242, 65, 24), 18, 9, slate, slate_light, hex(0x1A2633));            // 7
  bar(c, region(289, 219, 16, 16), 12, 6, hex(0xE4E9EE), white, border);                 // 8
  // 9: the text-field well.
  c.clip = region(262, 133, 51, 26);
  fill_box(c, {263, 135, 312, 157, 4}, white, white);
  // A faint line inside the well, 1.5 texels in from its y1 edge.
  draw_line(c, 266, 155.5f, 308, 155.5f, 1, hex(0xE2E7EC));
  stroke_box(c, {263, 135, 312, 157, 4}, 1, hex(0x9DAAB8));
  c.clip = whole;
  // 10: the pop-up list well, its chevron in the right cap.
  c.clip = region(357, 488, 68, 24);
  fill_box(c, {358, 489, 424, 511, 4}, hex(0xF6F8FA), white);
  // The right cap, 24 wide, is painted over the left fill. The line at x 399.5 then separates the
  // two.
  fill_box(c, {400, 489, 424, 511, 4}, hex(0xE3EAF2), hex(0xEDF2F7));
  draw_line(c, 399.5f, 490, 399.5f, 510, 1, hex(0xC5CFDA));
  chevron(c, 411.5f, 499.5f, 4, true, 1.6f, accent);
  stroke_box(c, {358, 489, 424, 511, 4}, 1, hex(0x9DAAB8));
  c.clip = whole;
  // Track of the slider (frame type 6): caps of 10 rows, tiled middle of 20.
  c.clip = region(102, 248, 20, 40);
  // The same colour at both ends of the gradient keeps the track flat, so its tiled middle joins
  // without seams.
  fill_box(c, {107, 249, 117, 287, 5}, hex(0xDCE3EA), hex(0xDCE3EA));
  stroke_box(c, {107, 249, 117, 287, 5}, 1, hex(0xB4C0CC));
  c.clip = whole;
}

// ---- small controls ------------------------------------------------------

void cross(canvas& c, float cx, float cy, float s, float w, rgba colour) {
  // Two diagonal strokes, each reaching s from the centre in x and in y.
  draw_line(c, cx - s, cy - s, cx + s, cy + s, w, colour);
  draw_line(c, cx - s, cy + s, cx + s, cy - s, w, colour);
}

void tick(canvas& c, float x, float y, rgba colour) {
  // The mark is placed relative to (x, y). Drawn at (139, 197), it falls inside the box from 141
  // to 155.
  draw_line(c, x + 4.5f, y + 9, x + 7.5f, y + 5.5f, 2, colour);
  draw_line(c, x + 7.5f, y + 5.5f, x + 13.5f, y + 12.5f, 2, colour);
}

void draw_controls(canvas& c) {
  // Close boxes (normal, pressed), 18 x 18.
  fill_circle(c, 129, 187, 7.5f, hex(0x5C6F84));
  cross(c, 129, 187, 3, 1.6f, white);
  fill_circle(c, 129, 206, 7.5f, danger);
  cross(c, 129, 206, 3, 1.6f, white);
  // Check box and its mark.
  fill_box(c, {141, 180, 155, 194, 3}, white, white);
  stroke_box(c, {141, 180, 155, 194, 3}, 1, hex(0x8796A6));
  fill_box(c, {141, 199, 155, 213, 3}, accent, accent);
  tick(c, 139, 197, white);
  // Radio button and its mark.
  fill_circle(c, 92, 132, 7, white);
  stroke_circle(c, 92, 132, 6.5f, 1, hex(0x8796A6));
  fill_circle(c, 92, 151, 7, accent);
  fill_circle(c, 92, 151, 3, white);
  // Slider: down arrow, knob, up arrow (18 wide).
  for (int i = 0; i < 2; ++i) {
    // Arrow boxes from 217 to 237 and from 267 to 287, with the knob from 241 to 263 between them.
    const float y0 = i == 0 ? 217 : 267, y1 = y0 + 20;
    fill_box(c, {84, y0, 100, y1, 4}, hex(0xEEF2F6), white);
    stroke_box(c, {84, y0, 100, y1, 4}, 1, border);
    chevron(c, 92, (y0 + y1) / 2, 3.5f, i == 0, 1.6f, hex(0x44566A));
  }
  fill_box(c, {86, 241, 98, 263, 6}, hex(0x6F849A), hex(0x8A9DB1));
  stroke_box(c, {86, 241, 98, 263, 6}, 1, hex(0x56697D));
  // Three grip lines at 249.5, 252.5 and 255.5. The half-texel positions make each one-texel line
  // cover a single row.
  for (int k = -1; k <= 1; ++k)
    draw_line(c, 89, 252.5f + 3 * k, 95, 252.5f + 3 * k, 1, hex(0xDCE4EC));
}

// ---- list icons (12 x 12 on stored rows 82..93) -----------------------------

void draw_list_icons(canvas& c) {
  // Every icon's coordinates are offsets from this one row.
  const float y = 82;
  // 1 folder
  fill_box(c, {35, y + 8, 40, y + 10.5f, 1}, hex(0xE0A93B), hex(0xE0A93B));
  fill_box(c, {35, y + 1, 46, y + 9, 1}, hex(0xF2BE4B), hex(0xF6CC66));
  // 3 aircraft
  fill_polygon(
      c, {54,    y + 11.5f, 55.5f, y + 10,   55.5f, y + 7,    59.5f, y + 4.5f, 59.5f, y + 3.5f,
          55.5f, y + 5,     55.5f, y + 2,    57,    y + 0.5f, 51,    y + 0.5f, 52.5f, y + 2,
          52.5f, y + 5,     48.5f, y + 3.5f, 48.5f, y + 4.5f, 52.5f, y + 7,    52.5f, y + 10},
      accent);
  // 4 airfoil
  fill_polygon(c,
               {62.5f, y + 5.5f, 64, y + 8, 68, y + 8.5f, 73.5f, y + 6.5f, 73.5f, y + 5.5f, 68,
                y + 4, 64, y + 4},
               hex(0x5E6E80));
  // 7 object (a cube)
  fill_polygon(c, {77, y + 8.5f, 82, y + 11, 87, y + 8.5f, 82, y + 6}, hex(0xA9D0F5));
  fill_polygon(c, {77, y + 8.5f, 82, y + 6, 82, y + 0.5f, 77, y + 3}, hex(0x5B9BF0));
  fill_polygon(c, {87, y + 8.5f, 82, y + 6, 82, y + 0.5f, 87, y + 3}, hex(0x2366C8));
  // 5 weapon
  fill_polygon(c, {90.5f, y + 1.5f, 99, y + 10, 101.5f, y + 11.5f, 100, y + 9, 91.5f, y + 0.5f},
               hex(0x5E6E80));
  draw_line(c, 91, y + 4, 94, y + 1, 1.2f, danger);
  // 9 situation (a map pin)
  fill_circle(c, 110, y + 8, 3.5f, danger);
  fill_polygon(c, {106.8f, y + 7, 110, y + 0.5f, 113.2f, y + 7}, danger);
  fill_circle(c, 110, y + 8, 1.3f, white);
  // 10 movie (film strip)
  fill_box(c, {118.5f, y + 1.5f, 129.5f, y + 10.5f, 1}, hex(0x34475B), hex(0x34475B));
  for (int k = 0; k < 4; ++k) {
    // Four one-texel holes at x 120, 123, 126 and 129, along both edges of the strip.
    c.fill({120 + 3 * k, static_cast<int>(y) + 2, 121 + 3 * k, static_cast<int>(y) + 3}, white);
    c.fill({120 + 3 * k, static_cast<int>(y) + 9, 121 + 3 * k, static_cast<int>(y) + 10}, white);
  }
  // 11 flight model (a gauge)
  stroke_circle(c, 138, y + 6, 5, 1.2f, hex(0x34475B));
  draw_line(c, 138, y + 6, 141, y + 8.5f, 1.2f, danger);
}

// ---- cursors (30 x 30 cells at 200 + 32c, 293 + 32r) ------------------------

struct cell_pen {
  // Holds a canvas and a cell's origin. Every shape is drawn as a wider dark version first and
  // then white, so each cursor has a dark rim.
  canvas& c;
  float ox, oy;
  // The points come in as a copy, so shifting them by the origin leaves the caller's list
  // unchanged.
  void poly(std::vector<float> pts) const {
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      pts[i] += ox;
      pts[i + 1] += oy;
    }
    const size_t n = pts.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // The index wraps to 0, so the last point joins the first and the outline closes.
      const size_t j = (i + 1) % n;
      draw_line(c, pts[2 * i], pts[2 * i + 1], pts[2 * j], pts[2 * j + 1], 2.6f, hex(0x111A24));
    }
    // The white fill covers the inner half of the 2.6-wide strokes, leaving only their outer part
    // dark.
    fill_polygon(c, pts, white);
  }
  void line(float ax, float ay, float bx, float by, float w) const {
    // Two texels wider than the white stroke, so one texel of dark shows on each side.
    draw_line(c, ox + ax, oy + ay, ox + bx, oy + by, w + 2, hex(0x111A24));
    draw_line(c, ox + ax, oy + ay, ox + bx, oy + by, w, white);
  }
  void ring(float cx, float cy, float r, float w) const {
    stroke_circle(c, ox + cx, oy + cy, r, w + 2, hex(0x111A24));
    stroke_circle(c, ox + cx, oy + cy, r, w, white);
  }
  void blob(float x0, float y0, float x1, float y1, float r) const {
    // One texel larger on every side than the matching body, so that the later body leaves a dark
    // rim.
    fill_box(c, {ox + x0 - 1, oy + y0 - 1, ox + x1 + 1, oy + y1 + 1, r + 1}, hex(0x111A24),
             hex(0x111A24));
  }
  void body(float x0, float y0, float x1, float y1, float r) const {
    fill_box(c, {ox + x0, oy + y0, ox + x1, oy + y1, r}, white, white);
  }
};

void arrow(const cell_pen& p, int dir) {  // 0 left, 1 right, 2 down, 3 up
  // A left-pointing arrow with its tip at (3, 15). Direction 1 mirrors x, moving the tip to (27,
  // 15). Direction 2 swaps x and y, giving (15, 3). Direction 3 also flips y, giving (15, 27).
  std::vector<float> pts = {3, 15, 13, 25, 13, 19, 27, 19, 27, 11, 13, 11, 13, 5};
  for (size_t i = 0; i < pts.size(); i += 2) {
    float x = pts[i], y = pts[i + 1];
    if (dir == 1) x = 30 - x;
    if (dir == 2) std::swap(x, y);
    if (dir == 3) {
      std::swap(x, y);
      y = 30 - y;
    }
    pts[i] = x;
    pts[i + 1] = y;
  }
  p.poly(pts);
}

void rotate_arrow(const cell_pen& p, bool clockwise) {
  std::vector<float> arc;
  for (int k = 0; k <= 12; ++k) {
    // Thirteen points 20° apart on a circle of radius 9 around (15, 14). Counter-clockwise runs
    // from 30° to 270°; clockwise runs from 150° down to −90°.
    const float a = (clockwise ? 150 - 20 * k : 30 + 20 * k) * 3.14159f / 180;
    arc.push_back(15 + 9 * std::cos(a));
    arc.push_back(14 + 9 * std::sin(a));
  }
  // The whole outline first, so that no segment's outline crosses another's white.
  for (int pass = 0; pass < 2; ++pass) {
    // Stopping at i + 3 keeps a following point available, giving 12 segments.
    for (size_t i = 0; i + 3 < arc.size(); i += 2) {
      draw_line(p.c, p.ox + arc[i], p.oy + arc[i + 1], p.ox + arc[i + 2], p.oy + arc[i + 3],
                pass == 0 ? 4.4f : 2.4f, pass == 0 ? hex(0x111A24) : white);
    }
  }
  const float ex = arc[arc.size() - 2], ey = arc.back();
  const float s = clockwise ? -1 : 1;
  // An arrowhead at the arc's last point. s mirrors it so that it follows the turning direction.
  p.poly({ex - 5 * s, ey + 1, ex + 4 * s, ey + 5, ex + 2 * s, ey - 5});
}

void magnifier(const cell_pen& p, bool plus) {
  p.line(19, 11, 26, 4, 3.5f);
  p.ring(13, 17, 8, 2.4f);
  p.line(9, 17, 17, 17, 2);
  if (plus) p.line(13, 13, 13, 21, 2);
}

void hand(const cell_pen& p, bool closed, bool pointing) {
  const float finger = closed ? 4 : 9;
  const float xs[4] = {8, 12, 16, 20};
  // Every dark blob is drawn before any white body, so the rim of one finger never covers the
  // white of another.
  for (int pass = 0; pass < 2; ++pass) {
    auto shape = [&](float x0, float y0, float x1, float y1, float r) {
      pass == 0 ? p.blob(x0, y0, x1, y1, r) : p.body(x0, y0, x1, y1, r);
    };
    shape(7, 4, 24, 17, 4);
    for (int k = 0; k < 4; ++k) {
      const float len =
          pointing ? (k == 0 ? (closed ? 7 : 11) : 2) : finger + (k == 1 || k == 2 ? 2 : 0);
      shape(xs[k], 13, xs[k] + 3.4f, 15 + len, 1.7f);
    }
    shape(3, 9, 9, 12.5f, 1.7f);
  }
}

void crosshair(const cell_pen& p) {
  p.ring(15, 15, 7, 2);
  p.line(15, 2, 15, 10, 2);
  p.line(15, 20, 15, 28, 2);
  p.line(2, 15, 10, 15, 2);
  p.line(20, 15, 28, 15, 2);
}

void move_arrows(const cell_pen& p) {
  p.line(15, 5, 15, 25, 2.4f);
  p.line(5, 15, 25, 15, 2.4f);
  p.poly({15, 29, 11, 24, 19, 24});
  p.poly({15, 1, 11, 6, 19, 6});
  p.poly({1, 15, 6, 11, 6, 19});
  p.poly({29, 15, 24, 11, 24, 19});
}

void draw_cursors(canvas& c) {
  // Cells are 30 wide on a 32-texel pitch, leaving 2 texels between cursors. Column −1 therefore
  // starts at x 168.
  auto pen = [&](int col, int row) { return cell_pen{c, 200.0f + 32 * col, 293.0f + 32 * row}; };
  auto in_cell = [&](int col, int row, auto draw) {
    c.clip = region(200 + 32 * col, 293 + 32 * row, 30, 30);
    draw(pen(col, row));
    c.clip = whole;
  };
  in_cell(0, 1, [](const cell_pen& p) { arrow(p, 0); });
  in_cell(1, 1, [](const cell_pen& p) { arrow(p, 1); });
  in_cell(0, 0, [](const cell_pen& p) { arrow(p, 2); });
  in_cell(1, 0, [](const cell_pen& p) { arrow(p, 3); });
  in_cell(2, 1, [](const cell_pen& p) { rotate_arrow(p, false); });
  in_cell(3, 1, [](const cell_pen& p) { rotate_arrow(p, true); });
  in_cell(2, 0, [](const cell_pen& p) { magnifier(p, false); });
  in_cell(3, 0, [](const cell_pen& p) { magnifier(p, true); });
  in_cell(4, 1, [](const cell_pen& p) { hand(p, false, false); });
  in_cell(5, 1, [](const cell_pen& p) { hand(p, true, false); });
  in_cell(4, 0, [](const cell_pen& p) { hand(p, false, true); });
  in_cell(5, 0, [](const cell_pen& p) { hand(p, true, true); });
  in_cell(-1, 1, [](const cell_pen& p) { crosshair(p); });
  in_cell(-1, 0, [](const cell_pen& p) { move_arrows(p); });
}

}  // namespace

// The theme colour sampled for each slot; any other slot gets a default-constructed rgba.
rgba swatch_colour(int colour_index) {
  switch (colour_index) {
    case palette::background:
      return background;
    case palette::menu_rule_dark:
      return menu_rect;
    case palette::menu_highlight:
      return menu_highlight;
    case palette::menu_rule_light:
      return menu_rect_2;
    case palette::menu_text:
      return menu_text;
    case palette::subtitle_text:
      return subtitle_text;
    case palette::tab_front:
      return tab_front;
    case palette::tab_back:
      return tab_back;
    case palette::label_text:
      return metal_text;
    case palette::secondary_text:
      return secondary_text;
    case palette::list_text:
      return list_text;
    case palette::pen_text:
      return pen_line;
    case palette::glass_text:
      return glass_help_text;
    default:
      return {};
  }
}

void draw_skin(canvas& c, const rect& r, const skin& s) {
  c.clip = r;
  // The body is the region shrunk by the insets. For example, insets 3, 3, 5, 0 keep the top edge
  // and raise the bottom by 5.
  const box b{r.x0 + s.inset_l, r.y0 + s.inset_b, r.x1 - s.inset_r, r.y1 - s.inset_t, s.radius};
  if (s.shadow > 0) {
    // The shadow sits one texel inside each side and 1.5 to 2 texels lower, so it shows mostly
    // below the body.
    shadow_box(c, {b.x0 + 1, b.y0 - 1.5f, b.x1 - 1, b.y1 - 2, b.radius}, s.shadow, theme::shadow);
  }
  fill_box(c, b, s.fill, s.fill);
  if (s.header > 0) {
    // Clips to the top header rows of the body and repaints the whole body in slate, so the band
    // keeps the body's rounded corners.
    c.clip = {r.x0, static_cast<int>(b.y1) - s.header, r.x1, r.y1};
    fill_box(c, b, slate, slate);
    c.clip = r;
    // A dark rule half a texel below the band, along its lower edge.
    draw_line(c, b.x0, b.y1 - s.header - 0.5f, b.x1, b.y1 - s.header - 0.5f, 1, hex(0x1A2633));
  }
  // Translucent fills, such as glass at alpha 242, get a faint light stroke one texel inside the
  // edge.
  if (s.fill.a < 255)
    stroke_box(c, {b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1, b.radius - 1}, 1, hex(0xFFFFFF, 28));
  // The edge is stroked last so that it lies over both the fill and the header band.
  stroke_box(c, b, 1, s.edge);
  c.clip = whole;
}

void draw_atlas(canvas& c, const art_fonts& fonts) {
  // Each step sets the clip back to whole when it finishes, so the order here does not carry clips
  // from one step to the next.
  draw_font(c, fonts.ui);
  draw_swatches(c, fonts.label);
  draw_panels(c);
  draw_bars(c);
  draw_controls(c);
  draw_list_icons(c);
  draw_cursors(c);
}
