// The generator's drawing surface: an RGBA picture stored bottom row first
// (y grows upward, like every image of the program), anti-aliased shapes
// drawn through signed distances, and the PNG writer.
//
// Drawing clips to the canvas and to an optional clip rectangle; write_png
// returns false (after a message on standard error) when the file cannot be
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};
constexpr rgba hex(uint32_t rgb, uint8_t a = 255) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb), a};
}
rgba mix(rgba a, rgba b, float t);  // a at t = 0, b at t = 1
rgba with_alpha(rgba c, uint8_t a);

// A rectangle in texel coordinates: x0 <= x < x1, y0 <= y < y1.
struct rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline rect region(int x, int y, int w, int h) {
  return {x, y, x + w, y + h};
}

class canvas {
 public:
  canvas(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h * 4, 0) {}
  int width, height;
  std::vector<uint8_t> px;

  rgba get(int x, int y) const;
  void set(int x, int y, rgba c);
  // Straight-alpha "over" of c with its alpha scaled by coverage.
  void blend(int x, int y, rgba c, float coverage);
  void fill(const rect& r, rgba c);  // replaces the pixels

  rect clip{0, 0, 1 << 30, 1 << 30};
};

// Paints every pixel of `area` whose coverage (0..1, sampled at the pixel's
// centre) is above 0 with the colour given for that point.
using coverage_fn = std::function<float(float x, float y)>;
using colour_fn = std::function<rgba(float x, float y)>;
void paint(canvas& c, const rect& area, const coverage_fn& cov, const colour_fn& colour);

// Signed distances (negative inside).
float round_rect_distance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float segment_distance(float x, float y, float ax, float ay, float bx, float by);

// Shapes over float boxes (x0, y0)..(x1, y1).
struct box {
  float x0, y0, x1, y1, radius;
};
void fill_box(canvas& c, const box& b, rgba bottom, rgba top);
void stroke_box(canvas& c, const box& b, float width, rgba colour);
void shadow_box(canvas& c, const box& b, float spread, rgba colour);
void fill_circle(canvas& c, float cx, float cy, float r, rgba colour);
void stroke_circle(canvas& c, float cx, float cy, float r, float width, rgba colour);
void draw_line(canvas& c, float ax, float ay, float bx, float by, float width, rgba colour);
// Even-odd polygon, 4 x 4 samples per pixel.
void fill_polygon(canvas& c, const std::vector<float>& xy, rgba colour);

// PNG with a display-gamma chunk, rows top first as the format wants.
bool encode_png(const canvas& c, std::string& out);
bool write_png(const canvas& c, const std::string& path);  // through write_file_atomic
