/*
 * Wraps FreeType. A typeface opens a font at a pixel size, and render rasterises one code point
 * into a glyph_bitmap with its metrics and inked extent. The drawing functions blend those bitmaps
 * onto a canvas, turning FreeType's top-first rows into the canvas's upward y.
 */
#include "tools/artgen/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

FT_Library library() {
  // Runs once, on first use. If FreeType fails, the message prints once and every later call gets
  // null, which open rejects.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) std::fprintf(stderr, "artgen: FreeType did not start\n");
    return l;
  }();
  return lib;
}

void measure_ink(glyph_bitmap& g) {
  int x0 = g.width, x1 = -1, y0 = g.rows, y1 = -1;
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.coverage[static_cast<size_t>(y) * g.width + x] == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // A glyph with no ink keeps all ink fields at 0, so ink_w = 0 marks it empty. With top = 10 and
  // the first inked row at 0, ink_top is 9.
  if (x1 < 0) return;
  g.ink_x = g.left + x0;
  g.ink_w = x1 - x0 + 1;
  g.ink_top = g.top - 1 - y0;     // highest inked row above the baseline
  g.ink_bottom = g.top - 1 - y1;  // lowest (negative below the baseline)
}

}  // namespace

typeface::~typeface() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

bool typeface::open(const std::string& path, int pixel_size) {
  FT_Face face = nullptr;
  if (!library() || FT_New_Face(library(), path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "artgen: cannot load the font %s\n", path.c_str());
    return false;
  }
  face_ = face;
  pixel_size_ = pixel_size;
  return true;
}

glyph_bitmap typeface::render(uint32_t code, float scale, float squeeze_x) const {
  glyph_bitmap g;
  auto face = static_cast<FT_Face>(face_);
  if (!face) return g;
  // The size is set on every call in 26.6 fixed point at 72 dpi, so points equal pixels:
  // pixel_size 11 at scale 1 gives 704.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size_ * scale * 64)), 72, 72);
  // This 16.16 fixed-point matrix narrows x only; it is set again on every render, so one call's
  // squeeze does not carry over.
  FT_Matrix narrow{static_cast<FT_Fixed>(std::lround(squeeze_x * 65536)), 0, 0, 0x10000};
  FT_Set_Transform(face, &narrow, nullptr);
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0) {
    return g;
  }
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  // The 26.6 advance is rounded to whole pixels: 460 + 32 = 492, shifted right by 6, gives 7.
  g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      g.coverage[static_cast<size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
    }
  }
  measure_ink(g);
  return g;
}

int typeface::text_width(std::string_view latin1) const {
  int w = 0;
  // Each byte is taken as a code point, as Latin-1 maps into Unicode, and every character is
  // rendered just for its advance.
  for (unsigned char ch : latin1) w += render(ch).advance;
  return w;
}

void draw_glyph(canvas& c, const glyph_bitmap& g, int pen_x, int baseline, rgba colour) {
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const uint8_t k = g.coverage[static_cast<size_t>(y) * g.width + x];
      // Bitmap row y lands top - 1 - y above the baseline.
      if (k) c.blend(pen_x + g.left + x, baseline + g.top - 1 - y, colour, k / 255.0f);
    }
  }
}

int draw_text(canvas& c, const typeface& f, int pen_x, int baseline, std::string_view text,
              rgba colour) {
  for (unsigned char ch : text) {
    const glyph_bitmap g = f.render(ch);
    draw_glyph(c, g, pen_x, baseline, colour);
    pen_x += g.advance;
  }
  return pen_x;
}

void draw_text_centred(canvas& c, const typeface& f, float centre_x, int baseline,
                       std::string_view text, rgba colour) {
  const int w = f.text_width(text);
  draw_text(c, f, static_cast<int>(std::lround(centre_x - w / 2.0f)), baseline, text, colour);
}
