/*
 * Draws the 2-D interface through fixed-function OpenGL and skips every GL call when no context is
 * current. A state cache, filled from GL on first use and cleared by OGL_forget_state, lets
 * OGL_set_state issue only the enables that change; each primitive and text call goes through it
 * before its glBegin. Colours come from one function-static ColourTable: the constructor seeds it
 * with start values, atlas sampling overwrites some slots at load time, and pulse_colours
 * overwrites others. Text flows from OGL_draw_string through wrap_text into OGL_draw_line, which
 * emits one quad per glyph with OGL_draw_glyph.
 */
#include "QKutils/OOPS_cpp/oglp.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_frame.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"

ALERT_UNIT("QKutils/OOPS_cpp/oglp");

namespace {

// Both the window's context and a current GL context must exist; each drawing call checks this
// first, so with no display they do nothing.
bool gl_live() {
  return main_win.context != nullptr && glXGetCurrentContext() != nullptr;
}

// ---- State cache ----

struct state_cache {
  bool known = false;
  // These defaults matter only while known is false; the first OGL_set_state replaces them with
  // the real GL state through load_cache.
  int fog = 1, units = 0, lighting = 3, blending = 4, depth_test = 9, depth_write = 11;
};
state_cache cache;

void enable(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

void load_cache() {
  cache.known = true;
  cache.fog = glIsEnabled(GL_FOG) ? 0 : 1;
  // -1 never equals a clamped request (0..8), so set_units writes every unit the next time it
  // runs.
  cache.units = -1;  // unknown: the first request sets every unit
  cache.lighting = glIsEnabled(GL_LIGHTING) ? 2 : 3;
  const bool blend = glIsEnabled(GL_BLEND), alpha = glIsEnabled(GL_ALPHA_TEST);
  // The two flags combine into the 4..7 code, e.g. blend on and alpha test off gives 4 + 1 = 5,
  // both on gives 7.
  cache.blending = 4 + (blend ? 1 : 0) + (alpha ? 2 : 0);
  cache.depth_test = glIsEnabled(GL_DEPTH_TEST) ? 8 : 9;
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  cache.depth_write = mask ? 10 : 11;
}

void set_units(int units) {
  // The unit count is clamped to 1..8 whatever the driver reports, and the request to 0..that
  // count, e.g. 12 requested on 4 units becomes 4.
  const int available = std::clamp(gl_caps.texture_units, 1, 8);
  units = std::clamp(units, 0, available);
  if (units == cache.units) return;
  // The loop walks from the highest unit down, so unit 0 is the active texture unit when it ends.
  // With units 1 on 4 units, units 3, 2 and 1 are disabled and unit 0 is enabled.
  for (int u = available - 1; u >= 0; --u) {
    // glActiveTexture is not called on a single-unit context.
    if (available > 1) glActiveTexture(GL_TEXTURE0 + u);
    enable(GL_TEXTURE_2D, u < units);
  }
  cache.units = units;
}

int round_half_away(float v) {
  // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(std::lround(v));
}

bool is_break(char c) {
  return c == ' ' || c == '-' || c == '/';
}

}  // namespace

void OGL_forget_state() {
  // Resetting known to false makes the next OGL_set_state re-read the state from GL, not from this
  // copy.
  cache = state_cache{};
}

void OGL_set_state(int fog, int units, int lighting, int blending, int depth_test,
                   int depth_write) {
  if (!gl_live()) return;
  if (!cache.known) load_cache();
  // Fog and depth values are stored even when they do not differ, and any value other than the
  // listed "on" value turns the feature off.
  if (fog != cache.fog) enable(GL_FOG, fog == 0);
  cache.fog = fog;
  set_units(units);
  if (lighting != cache.lighting) {
    enable(GL_LIGHTING, lighting == 2);
    // Light 0 follows lighting, so codes 2 and 3 switch both at once.
    enable(GL_LIGHT0, lighting == 2);
    cache.lighting = lighting;
  }
  if (blending != cache.blending) {
    enable(GL_BLEND, blending == 5 || blending == 7);
    enable(GL_ALPHA_TEST, blending == 6 || blending == 7);
    cache.blending = blending;
  }
  if (depth_test != cache.depth_test) enable(GL_DEPTH_TEST, depth_test == 8);
  cache.depth_test = depth_test;
  // Depth writing uses the mask, not an enable, so it has its own call.
  if (depth_write != cache.depth_write) glDepthMask(depth_write == 10 ? GL_TRUE : GL_FALSE);
  cache.depth_write = depth_write;
}

// ---- Colour table ----

ColourTable::ColourTable() {
  // The start value of every listed slot, by number; the others are black.
  struct entry {
    int i;
    float r, g, b;
  };
  static const entry defaults[] = {{0, 1, 1, 1},
                                   {1, 1, 0.2f, 0.2f},
                                   {2, 1, 1, 0.2f},
                                   {3, 0.7f, 0.7f, 0.7f},
                                   {4, 0.8f, 0, 0},
                                   {5, 1, 1, 0},
                                   {6, 0.3f, 0.3f, 0.3f},
                                   {7, 0.2f, 0, 0},
                                   {8, 1, 0.8f, 0.2f},
                                   {9, 0.1f, 0.1f, 0.1f},
                                   {10, 0, 0.8f, 0},
                                   {13, 0, 0.4f, 0},
                                   {15, 0.4f, 0.4f, 1},
                                   {17, 0, 0, 0.6f},
                                   {18, 0.9f, 0.9f, 0.9f},
                                   {19, 0.8f, 0.1f, 0.1f},
                                   {20, 0.9f, 0.9f, 1},
                                   {21, 0.9f, 0.9f, 0.9f},
                                   {22, 0.1f, 0.1f, 0.1f},
                                   {24, 1, 1, 0},
                                   {26, 1, 1, 1},
                                   {27, 1, 1, 1},
                                   {28, 1, 1, 1},
                                   {29, 1, 1, 0},
                                   {31, 1, 1, 1},
                                   {32, 1, 1, 1},
                                   {33, 1, 1, 1},
                                   {49, 1, 1, 1},
                                   {50, 0.4f, 1, 0.4f},
                                   {51, 1, 0.4f, 0.4f},
                                   {52, 1, 1, 0.6f},
                                   {53, 0.7f, 0.7f, 1},
                                   {54, 1, 0.5f, 0},
                                   {55, 0.8f, 0.8f, 0.8f},
                                   {56, 0, 1, 0},
                                   {57, 1, 0.2f, 0.2f},
                                   {58, 1, 1, 0.2f},
                                   {59, 0.4f, 0.4f, 1},
                                   {60, 0.5f, 0.3f, 0},
                                   {61, 0.5f, 0.5f, 0.5f},
                                   {62, 0, 0.6f, 0},
                                   {63, 0.6f, 0.2f, 0},
                                   {64, 1, 1, 0},
                                   {65, 0.2f, 0.2f, 0.8f},
                                   {66, 1, 0.4f, 0},
                                   {67, 0.2f, 0.2f, 0.2f},
                                   {68, 0, 0.2f, 0},
                                   {69, 1, 0, 0},
                                   {70, 0.6f, 0.6f, 0},
                                   {71, 0.15f, 0.15f, 0.6f},
                                   {72, 0.49f, 0.43f, 0.24f},
                                   {74, 0, 0.1f, 0},
                                   {75, 1, 0.2f, 1},
                                   {76, 1, 0, 1},
                                   {77, 0, 1, 1},
                                   {78, 0.44f, 0.53f, 0.54f},
                                   {85, 1, 0, 1},
                                   {87, 1, 0, 1},
                                   {88, 1, 1, 1},
                                   {97, 0.5f, 0.5f, 0.4f},
                                   {98, 1, 0.3f, 0},
                                   {99, 0.5f, 0.5f, 0.4f},
                                   {100, 0.8f, 0.8f, 0.7f},
                                   {101, 0, 0.6f, 0.2f},
                                   {102, 1, 1, 0.9f},
                                   {105, 1, 1, 1}};
  // rgb_ starts zero-filled, so slots not listed here stay black until set.
  for (const entry& e : defaults) rgb_[e.i] = {e.r, e.g, e.b};
}

void ColourTable::set(int index, float r, float g, float b) {
  // Indices outside 0..colour_count-1 are ignored silently.
  if (index < 0 || index >= colour_count) return;
  rgb_[index] = {r, g, b};
}

const float* ColourTable::get(int index) const {
  static const float black[3] = {0, 0, 0};
  // An out-of-range index reads a shared static black, never memory outside the table.
  if (index < 0 || index >= colour_count) return black;
  return rgb_[index].data();
}

ColourTable& colour_table() {
  // Created on first call; every caller shares this one table.
  static ColourTable table;
  return table;
}

void sample_interface_colours(const unsigned char* rgba, int row_pixels) {
  if (!rgba) return;
  for (const atlas_swatch& s : sampled_swatches) {
    // Four bytes per pixel: a swatch at x 3, y 2 in rows of 512 pixels starts at (2 * 512 + 3) * 4
    // = 4108. Alpha is not read.
    const unsigned char* p = rgba + (static_cast<size_t>(s.y) * row_pixels + s.x) * 4;
    colour_table().set(s.colour, p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
  }
  const float* a = colour_table().get(palette::menu_rule_dark);
  const float* b = colour_table().get(palette::menu_text);
  // This runs after the loop because both inputs are sampled slots; it takes the per-channel mean,
  // e.g. 0.2 and 0.8 give 0.5.
  colour_table().set(palette::menu_mid, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
}

void pulse_colours(double now) {
  // p swings between 0.4 and 1.0 with a period of 2π/20, about 0.31 s; at now 0 it is 0.7.
  const float p = static_cast<float>(0.3 * std::sin(20 * now) + 0.7);
  ColourTable& t = colour_table();
  t.set(palette::pulse_grey, p, p, p);
  t.set(palette::pulse_orange, p, 0.5f * p, 0);
  t.set(palette::attention, p, 0.3f * p, 0.3f * p);
  t.set(palette::pulse_blue, 0.3f * p, 0.3f * p, p);
  t.set(palette::pulse_green, 0.2f * p, 0.8f * p, 0.2f * p);
  t.set(palette::pulse_yellow, 0.7f * p, 0.7f * p, 0.2f * p);
}

void load_embedded_textures() {
  load_embedded_pictures();
  // The sampling reads scratch_array() as rows of 512 pixels after the pictures are loaded; a null
  // array leaves the colours alone.
  sample_interface_colours(scratch_array(), 512);
}

void OGL_colour(int index, float alpha) {
  const float* c = colour_table().get(index);
  // Above 0.99 glColor3fv is used, which sets alpha to 1, so 0.995 draws fully opaque.
  if (alpha <= 0.99f) {
    glColor4f(c[0], c[1], c[2], alpha);
  } else {
    glColor3fv(c);
  }
}

// ---- Primitives ----

void OGL_clear_screen() {
  if (!gl_live()) return;
  // The same pixels as an opaque window-sized rectangle in the background
  // colour, at a fraction of the cost on software renderers.
  const float* c = colour_table().get(palette::background);
  // glClear honours the scissor box, so without this only the last clipped area would be cleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(c[0], c[1], c[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

namespace {

// An untextured rectangle as a filled quad or, shifted onto pixel centres, a line loop.
void untextured_rect(GLenum mode, float shift, int colour, float alpha, float x, float y, float w,
                     float h) {
  if (!gl_live()) return;
  // Untextured, unlit, blended, with no depth test or depth write.
  OGL_set_state(1, 0, 3, 5, 9, 11);
  OGL_colour(colour, alpha);
  // The 0.5 shift puts the line loop on pixel centres so each edge covers one row or column of
  // pixels; the filled quad stays on pixel corners.
  x += ui_origin.x + shift;
  y += ui_origin.y + shift;
  glBegin(mode);
  glVertex2f(x, y);
  glVertex2f(x, y + h);
  glVertex2f(x + w, y + h);
  glVertex2f(x + w, y);
  glEnd();
}

}  // namespace

void OGL_fill_rect(int colour, float alpha, float x, float y, float w, float h) {
  untextured_rect(GL_QUADS, 0, colour, alpha, x, y, w, h);
}

void OGL_frame_rect(int colour, float alpha, float x, float y, float w, float h) {
  untextured_rect(GL_LINE_LOOP, 0.5f, colour, alpha, x, y, w, h);
}

void OGL_line(int colour, float alpha, float x1, float y1, float x2, float y2) {
  if (!gl_live()) return;
  OGL_set_state(1, 0, 3, 5, 9, 11);
  OGL_colour(colour, alpha);
  // Both ends move onto pixel centres, as the frame rectangle does.
  const float ox = ui_origin.x + 0.5f, oy = ui_origin.y + 0.5f;
  glBegin(GL_LINES);
  glVertex2f(x1 + ox, y1 + oy);
  glVertex2f(x2 + ox, y2 + oy);
  glEnd();
}

void OGL_textured_quad(int texture, int colour, float alpha, const tex_vertex (&v)[4], int units,
                       int blending) {
  if (!gl_live()) return;
  // A texture of 0 or less keeps whatever texture is already bound.
  if (texture > 0) bind_texture(texture, 0, 0);
  OGL_set_state(1, units, 3, blending, 9, 11);
  OGL_colour(colour, alpha);
  glBegin(GL_QUADS);
  for (const tex_vertex& p : v) {
    glTexCoord2f(p.s, p.t);
    glVertex2f(p.x + ui_origin.x, p.y + ui_origin.y);
  }
  glEnd();
}

void OGL_scissor(float x, float y, float w, float h) {
  if (!gl_live()) return;
  // The box is in window pixels: interface units times the scale.
  const int k = main_win.scale;
  glEnable(GL_SCISSOR_TEST);
  // Each value is truncated to an integer before scaling, e.g. x 10.7 at origin 0 and scale 2
  // gives 20; negative sizes become 0.
  glScissor(static_cast<int>(x + ui_origin.x) * k, static_cast<int>(y + ui_origin.y) * k,
            static_cast<int>(std::max(0.0f, w)) * k, static_cast<int>(std::max(0.0f, h)) * k);
}

void OGL_scissor_off() {
  if (gl_live()) glDisable(GL_SCISSOR_TEST);
}

void OGL_reset_projection() {
  if (!gl_live()) return;
  // Interface units over the whole window: at scale k each unit is k x k
  // pixels, and lines are k pixels wide, so every picture keeps its shape.
  glViewport(0, 0, window_pixel_width(), window_pixel_height());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The projection spans main_win's width and height in interface units while the viewport covers
  // the window's pixels.
  glOrtho(0, main_win.width, 0, main_win.height, -1, 1);
  glLineWidth(static_cast<float>(main_win.scale));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // This blend function is what blending codes 5 and 7 draw with.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

namespace {

// --frame_times=FILE: one line per presented frame: its wall-clock time in
// seconds since 1970, the gap since the previous frame, and the screen
// number.  The file is opened for appending, so that a benchmark may empty
// it to measure from a chosen moment on.
void log_frame_time() {
  static std::FILE* out = nullptr;
  static bool checked = false;
  static double previous = -1;
  // The option is looked up once; if fopen fails, out stays null and logging stays off for the
  // run.
  if (!checked) {
    checked = true;
    if (has_option("--frame_times")) out = std::fopen(option_value("--frame_times").c_str(), "a");
  }
  if (!out) return;
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The first line's gap is 0, since there is no earlier frame yet.
  std::fprintf(out, "%.6f %.6f %d\n", now, previous < 0 ? 0.0 : now - previous, current_screen);
  // Each line is flushed at once, so another process reading the file sees it straight away.
  std::fflush(out);
  previous = now;
}

}  // namespace

void OGL_swap_buffers() {
  if (!gl_live()) return;
  // Setting opaque white leaves a known colour for the next frame's first call.
  glColor4f(1, 1, 1, 1);
  glXSwapBuffers(main_win.display, main_win.window);
  log_frame_time();
}

// ---- Text ----

font_cell font_metrics(int set) {
  switch (set) {
    case charset_proportional:
      // Advance 0 means each glyph moves by its own glyph_width.
      return {0, glyph_cell_w, glyph_cell_h, true};
    case charset_fixed:
      return {10, glyph_cell_w, glyph_cell_h, true};
    case charset_large:
      // The large set has a fixed 15-unit advance over 13 by 13 cells.
      return {15, 13, 13, true};
    default:
      return {};
  }
}

font_cell OGL_set_font(int set, int colour) {
  font_cell cell = font_metrics(set);
  if (!cell.ok) {
    ALERT(t_alert, "String proc with bad charset!", "", "", "");
    // A bad set returns with ok false before any GL call, so callers can test ok and draw nothing.
    return cell;
  }
  // Without a context the metrics are still returned, so layout code works in tests.
  if (!gl_live()) return cell;
  // One texture unit, blending on, no fog, lighting or depth.
  OGL_set_state(1, 1, 3, 5, 9, 11);
  OGL_colour(colour);
  bind_texture(set == charset_large ? 396 : tex_interface_atlas, 0, 0);
  return cell;
}

float OGL_string_width(std::string_view s) {
  int w = 0;
  // This sums glyph_width for each byte, whatever the set; an empty string is 0 wide.
  for (unsigned char c : s) w += glyph_width(c);
  return static_cast<float>(w);
}

void OGL_draw_glyph(float x, float y, const font_cell& cell, unsigned char c, int set) {
  int col = 0, row = 0;
  if (set == charset_large) {
    // The large set has 40 glyphs per row: 'A' (65) is column 25, row 1.
    col = c % 40;
    row = c / 40;
  } else {
    const int n = glyph_cell(c);
    col = n % glyph_columns;
    row = n / glyph_columns;
  }
  const float left = static_cast<float>(static_cast<int>(x));
  // The position is truncated to whole units and the quad starts 4 units below y.
  const float bottom = static_cast<float>(static_cast<int>(y) - 4);
  // Coordinates are fractions of a 512-wide texture: large-set column 25 spans 325/512 to 338/512.
  const float s0 = col * cell.cell_w / 512.0f, s1 = (col + 1) * cell.cell_w / 512.0f;
  const float t0 = row * cell.cell_h / 512.0f, t1 = (row + 1) * cell.cell_h / 512.0f;
  // t0 goes at the quad's bottom and t1 at its top.
  glTexCoord2f(s0, t0);
  glVertex2f(left, bottom);
  glTexCoord2f(s0, t1);
  glVertex2f(left, bottom + cell.cell_h);
  glTexCoord2f(s1, t1);
  glVertex2f(left + cell.cell_w, bottom + cell.cell_h);
  glTexCoord2f(s1, t0);
  glVertex2f(left + cell.cell_w, bottom);
}

float aligned_x(float x, std::string_view s, int alignment) {
  // Centred text moves left by half its width: width 40 at x 100 starts at 80.
  if (alignment == 1) return x - OGL_string_width(s) / 2;
  if (alignment == 2) return x - OGL_string_width(s);
  return x;
}

// x and y are window positions here (the UI origin already added).
void OGL_draw_line(int colour, float x, float y, std::string_view s, int set, int alignment) {
  // The font and GL state are set even when the string is empty.
  const font_cell cell = OGL_set_font(set, colour);
  if (!cell.ok || !gl_live() || s.empty()) return;
  x = aligned_x(x, s, alignment);
  // All glyphs share one glBegin, which is why OGL_draw_glyph emits bare vertices.
  glBegin(GL_QUADS);
  for (unsigned char c : s) {
    // Skipped characters do not advance x either.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    OGL_draw_glyph(x, y, cell, c, set);
    x += cell.advance ? static_cast<float>(cell.advance) : static_cast<float>(glyph_width(c));
  }
  glEnd();
}

wrapped_text wrap_text(std::string_view s, float x0, float y, float wrap_width, int advance) {
  wrapped_text out;
  const float limit = x0 + wrap_width;
  auto step = [advance](unsigned char c) {
    return advance ? static_cast<float>(advance) : static_cast<float>(glyph_width(c));
  };
  std::string line;
  float x = x0;
  auto end_line = [&] {
    out.lines.push_back(line);
    line.clear();
    x = x0;
    y -= 10;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Each character, break characters and newlines included, stays on the line it ends;
    // OGL_draw_line later skips the newline.
    line += c;
    x += step(static_cast<unsigned char>(c));
    // Because the last character ends the line here, s[i + 1] below is always in range.
    const bool last = i + 1 == s.size();
    if (c == '\n' || last) {
      end_line();
      continue;
    }
    if (!is_break(c)) continue;
    float estimate = x;
    if (!is_break(s[i + 1])) {
      size_t j = i + 1;
      while (j < s.size() && !is_break(s[j])) ++j;
      // The next word's width is estimated at 6 units per character up to the next break or the
      // end: x 80, a 5-letter word and limit 100 give 110, so the line ends after the break. A
      // word longer than the width is never split.
      estimate = x + 6.0f * static_cast<float>(j - i - 1);
    }
    if (estimate > limit) end_line();
  }
  // Each ended line lowered y by 10; an empty string gives no lines and end_y equals y.
  out.end_y = y;
  return out;
}

float OGL_draw_string(int colour, float x, float y, std::string_view s, float wrap_width, int set,
                      int alignment) {
  const font_cell cell = font_metrics(set);
  if (!cell.ok) {
    // This call only raises the alert; the function then returns y unchanged.
    OGL_set_font(set, colour);  // raises the alert
    return y;
  }
  const float x0 = static_cast<float>(round_half_away(x + ui_origin.x));
  // y is lowered 2 before rounding and the returns add 2 back after removing the origin: y 100.3
  // at origin 0 draws at 98 and returns 100.
  const float y0 = static_cast<float>(round_half_away(y + ui_origin.y - 2));
  // Without wrapping the whole string is one line and the returned y is that line's, not the one
  // below.
  if (wrap_width <= 0 || wrap_width >= 9999) {
    OGL_draw_line(colour, x0, y0, s, set, alignment);
    return y0 - ui_origin.y + 2;
  }
  const wrapped_text w = wrap_text(s, x0, y0, wrap_width, cell.advance);
  float line_y = y0;
  for (const std::string& line : w.lines) {
    OGL_draw_line(colour, x0, line_y, line, set, alignment);
    // Lines step down 10 units, the same spacing wrap_text used for end_y: three lines from y0 98
    // end at 68 and return 70.
    line_y -= 10;
  }
  return w.end_y - ui_origin.y + 2;
}
