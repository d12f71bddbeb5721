// The 2-D drawing layer: the GL state cache, the numbered colour table with
// its sampled and pulsing colours, the primitives (rectangles, lines,
// textured quads, scissor), the bitmap font and its text calls, and the
// frame calls (clearing, projection, buffer swap).
//
// Main thread only, with the window's context current; without a context
// every drawing call does nothing, so the pure parts (widths, wrapping,
// colours) work in tests without a display.  The one failure is a bad
// character set, reported as a t_alert ("String proc with bad charset!",
// source "QKutils/OOPS_cpp/oglp"); that call then draws nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "QKutils/OOPS_cpp/palette.h"

// ---- GL state cache ----
// fog 1 off / 0 on; units 0..8; lighting 2 on / 3 off; blending 4 none,
// 5 blend, 6 alpha test, 7 both; depth test 8 on / 9 off; depth write 10 on / 11 off.
void OGL_set_state(int fog, int units, int lighting, int blending, int depth_test, int depth_write);
// Forgets the cached state (a new context starts from its own defaults).
void OGL_forget_state();

// ---- Colour table ----
// Colours are named by slot (palette.h); the calls below take them as int.
inline constexpr int colour_count = 106;
class ColourTable {
 public:
  ColourTable();
  void set(int index, float r, float g, float b);
  const float* get(int index) const;  // an index out of range reads black

 private:
  std::array<std::array<float, 3>, colour_count> rgb_{};
};
ColourTable& colour_table();
// Colours 34..47 from the atlas pixels (RGBA, rows of row_pixels, stored row
// 0 first), then menu_mid from them.
void sample_interface_colours(const unsigned char* rgba, int row_pixels);
// Loads the compiled-in pictures as textures (load_embedded_pictures) and
// samples the interface colours from the atlas.
void load_embedded_textures();
// The pulsing colours 79..84 (attention among them) from the program clock.
void pulse_colours(double now);
// glColor for a palette entry: opaque unless alpha <= 0.99.
void OGL_colour(int index, float alpha = 1.0f);

// ---- Primitives (interface units; the UI origin is added here) ----
void OGL_clear_screen();
void OGL_fill_rect(int colour, float alpha, float x, float y, float w, float h);
void OGL_frame_rect(int colour, float alpha, float x, float y, float w, float h);
void OGL_line(int colour, float alpha, float x1, float y1, float x2, float y2);
struct tex_vertex {
  float x, y, s, t;
};
void OGL_textured_quad(int texture, int colour, float alpha, const tex_vertex (&v)[4], int units,
                       int blending);
void OGL_scissor(float x, float y, float w, float h);
void OGL_scissor_off();
// Orthographic projection over the window in interface units (the window's
// scale in pixels each), origin bottom left.
void OGL_reset_projection();
// Presents the frame (buffer swap) with the current colour set to opaque white.
void OGL_swap_buffers();

// ---- Text ----
enum charset { charset_proportional = 100, charset_fixed = 102, charset_large = 103 };
struct font_cell {
  int advance = 0;  // 0: proportional
  int cell_w = 0, cell_h = 0;
  bool ok = false;
};
// The geometry of a character set; ok false for an unknown set.
font_cell font_metrics(int set);
font_cell OGL_set_font(int set, int colour);
float OGL_string_width(std::string_view s);
// One glyph quad inside an open glBegin(GL_QUADS).
void OGL_draw_glyph(float x, float y, const font_cell& cell, unsigned char c, int set);
// One line of text at window position (x, y) (the UI origin already added,
// as OGL_draw_string passes it); tab, newline and carriage return are skipped.
void OGL_draw_line(int colour, float x, float y, std::string_view s, int set, int alignment);
// Draws text, wrapped at wrap_width (<= 0 or >= 9999: no wrapping); returns
// where the next line would go.
float OGL_draw_string(int colour, float x, float y, std::string_view s, float wrap_width, int set,
                      int alignment);

// The lines a wrapped string breaks into (pure; x0 and y already in window
// terms).  `end_y` is y lowered by 10 per line drawn.
struct wrapped_text {
  std::vector<std::string> lines;
  float end_y = 0;
};
wrapped_text wrap_text(std::string_view s, float x0, float y, float wrap_width, int advance);
// The x at which an aligned line starts (0 left, 1 centred, 2 right).
float aligned_x(float x, std::string_view s, int alignment);
