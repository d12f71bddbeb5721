/*
 * Implements the drawing surface. Each shape finds a pixel area with bounds, a coverage function
 * from a signed distance (or from polygon samples) and a colour function, and hands all three to
 * paint, which blends every covered pixel through canvas::blend. Pixels reach memory only through
 * set, so every shape is clipped. encode_png turns the finished buffer into PNG bytes in memory,
 * and write_png stores them through write_file_atomic.
 */
#include "tools/artgen/canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QKutils/Files/io_utils.h"

rgba mix(rgba a, rgba b, float t) {
  auto m = [t](uint8_t p, uint8_t q) {
    // Alpha is mixed like the colours, with t clamped to 0..1. (q - p) is computed as int, so
    // falling channels work: p = 0, q = 255, t = 0.5 gives 127.5, which rounds to 128.
    return static_cast<uint8_t>(std::lround(p + (q - p) * std::clamp(t, 0.0f, 1.0f)));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

rgba with_alpha(rgba c, uint8_t a) {
  return {c.r, c.g, c.b, a};
}

rgba canvas::get(int x, int y) const {
  // Outside the canvas the result is transparent black, so blend treats off-canvas pixels as
  // empty; the clip rectangle is not consulted here.
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void canvas::set(int x, int y, rgba c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Clipping happens only here, so fill, blend and every shape respect clip without checking it
  // themselves.
  if (x < clip.x0 || y < clip.y0 || x >= clip.x1 || y >= clip.y1) return;
  uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void canvas::blend(int x, int y, rgba c, float coverage) {
  const float sa = c.a / 255.0f * std::clamp(coverage, 0.0f, 1.0f);
  // Zero coverage or a fully transparent colour leaves the pixel untouched, which also keeps oa
  // above 0 for the division below.
  if (sa <= 0) return;
  const rgba d = get(x, y);
  const float da = d.a / 255.0f;
  // An opaque colour at coverage 0.5 over a transparent pixel gives sa = 0.5, da = 0 and oa = 0.5:
  // the channels equal the source and the stored alpha is lround(127.5) = 128.
  const float oa = sa + da * (1 - sa);
  auto ch = [&](uint8_t s, uint8_t t) {
    return static_cast<uint8_t>(std::lround((s * sa + t * da * (1 - sa)) / oa));
  };
  set(x, y,
      {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), static_cast<uint8_t>(std::lround(oa * 255))});
}

void canvas::fill(const rect& r, rgba c) {
  // Goes through set without blending, so the rectangle is clipped but its old pixels, alpha
  // included, are replaced.
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) set(x, y, c);
  }
}

void paint(canvas& c, const rect& area, const coverage_fn& cov, const colour_fn& colour) {
  // The area is clamped to the canvas first, and coverage and colour are sampled at each pixel's
  // centre.
  for (int y = std::max(area.y0, 0); y < std::min(area.y1, c.height); ++y) {
    for (int x = std::max(area.x0, 0); x < std::min(area.x1, c.width); ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      const float k = cov(fx, fy);
      if (k > 0) c.blend(x, y, colour(fx, fy), k);
    }
  }
}

float round_rect_distance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  // For a 10 x 10 box from 0 with radius 0, pixel (5, 0) has its centre at (5.5, 0.5): qx = -4.5,
  // qy = -0.5 and the distance is -0.5. Pixel (5, -1) gets +0.5.
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float segment_distance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0;
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

namespace {

rect bounds(float x0, float y0, float x1, float y1, float margin) {
  // Rounds outward and widens by margin, so the anti-aliased fringe half a pixel beyond the shape
  // stays inside the painted area.
  return {static_cast<int>(std::floor(x0 - margin)), static_cast<int>(std::floor(y0 - margin)),
          static_cast<int>(std::ceil(x1 + margin)), static_cast<int>(std::ceil(y1 + margin))};
}

float edge(float d) {
  // Coverage is 1 when the pixel centre is at least half a pixel inside and 0 at half a pixel
  // outside, linear between, so a distance of 0 gives 0.5.
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

}  // namespace

// The gradient runs up the box, with bottom at b.y0 and top at b.y1; the max with 1 keeps a
// zero-height box from dividing by zero.
void fill_box(canvas& c, const box& b, rgba bottom, rgba top) {
  paint(
      c, bounds(b.x0, b.y0, b.x1, b.y1, 1),
      [&](float x, float y) {
        return edge(round_rect_distance(x, y, b.x0, b.y0, b.x1, b.y1, b.radius));
      },
      [&](float, float y) { return mix(bottom, top, (y - b.y0) / std::max(b.y1 - b.y0, 1.0f)); });
}

void stroke_box(canvas& c, const box& b, float width, rgba colour) {
  paint(
      c, bounds(b.x0, b.y0, b.x1, b.y1, 1),
      [&](float x, float y) {
        const float d = round_rect_distance(x, y, b.x0, b.y0, b.x1, b.y1, b.radius);
        // The stroke lies inside the outline. For width 2, d = -1 gives min(1, 1) = 1, while d =
        // -3 gives edge(1) = 0.
        return std::min(edge(d), edge(-d - width));
      },
      [&](float, float) { return colour; });
}

void shadow_box(canvas& c, const box& b, float spread, rgba colour) {
  paint(
      c, bounds(b.x0, b.y0, b.x1, b.y1, spread + 1),
      [&](float x, float y) {
        const float d = round_rect_distance(x, y, b.x0, b.y0, b.x1, b.y1, b.radius);
        // Coverage is 1 at the outline and anywhere inside and falls to 0 at spread pixels out,
        // squared for a softer tail: spread 10 and d = 5 give 0.25.
        const float t = std::clamp(1.0f - d / spread, 0.0f, 1.0f);
        return t * t;
      },
      [&](float, float) { return colour; });
}

void fill_circle(canvas& c, float cx, float cy, float r, rgba colour) {
  paint(
      c, bounds(cx - r, cy - r, cx + r, cy + r, 1),
      [&](float x, float y) { return edge(std::hypot(x - cx, y - cy) - r); },
      [&](float, float) { return colour; });
}

void stroke_circle(canvas& c, float cx, float cy, float r, float width, rgba colour) {
  paint(
      c, bounds(cx - r, cy - r, cx + r, cy + r, width + 1),
      [&](float x, float y) { return edge(std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2); },
      [&](float, float) { return colour; });
}

void draw_line(canvas& c, float ax, float ay, float bx, float by, float width, rgba colour) {
  paint(
      c, bounds(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), width + 1),
      [&](float x, float y) { return edge(segment_distance(x, y, ax, ay, bx, by) - width / 2); },
      [&](float, float) { return colour; });
}

void fill_polygon(canvas& c, const std::vector<float>& xy, rgba colour) {
  // Fewer than three points (six floats) draws nothing; an odd trailing float is ignored.
  if (xy.size() < 6) return;
  float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    x0 = std::min(x0, xy[i]);
    x1 = std::max(x1, xy[i]);
    y0 = std::min(y0, xy[i + 1]);
    y1 = std::max(y1, xy[i + 1]);
  }
  auto inside = [&](float x, float y) {
    bool in = false;
    const size_t n = xy.size() / 2;
    // Even-odd crossing test: j trails i around the closed outline, and each edge that straddles
    // the line through y and lies right of x flips the result.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  paint(
      c, bounds(x0, y0, x1, y1, 1),
      [&](float x, float y) {
        int hits = 0;
        // Sixteen samples at quarter-pixel spacing, offset -0.375 to +0.375 from the centre; 12 of
        // them inside gives coverage 0.75.
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i)
            hits += inside(x - 0.375f + 0.25f * i, y - 0.375f + 0.25f * j);
        }
        return hits / 16.0f;
      },
      [&](float, float) { return colour; });
}

namespace {

void append_bytes(png_structp png, png_bytep data, size_t size) {
  // The libpng write callback: the io pointer is the string given to png_set_write_fn, and each
  // chunk is appended to it.
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}

void flush_nothing(png_structp) {}

}  // namespace

bool encode_png(const canvas& c, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, which frees both structures and returns
  // false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, flush_nothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, c.width, c.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Display gamma: the program's reader then leaves the pixels exactly as drawn.
  png_set_gAMA(png, info, 1.0 / 2.2);
  png_write_info(png, info);
  // PNG rows run top first; the canvas is stored bottom first.
  for (int y = c.height - 1; y >= 0; --y) {
    png_write_row(png, const_cast<png_bytep>(&c.px[static_cast<size_t>(y) * c.width * 4]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_png(const canvas& c, const std::string& path) {
  std::string data;
  if (!encode_png(c, data)) {
    std::fprintf(stderr, "artgen: cannot encode %s\n", path.c_str());
    return false;
  }
  // A nonzero result is an error number, printed through strerror.
  if (const int err = write_file_atomic(path, data, false)) {
    std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return false;
  }
  return true;
}
