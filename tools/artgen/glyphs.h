// Glyphs rendered with FreeType from the fonts of the system's font package,
// for the bitmap font of the atlas and for the captions of the pictures.
//
// open() returns false (after a message on standard error) when the font
// cannot be loaded; a character the font lacks renders as an empty glyph.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/artgen/canvas.h"

struct glyph_bitmap {
  int width = 0, rows = 0;  // coverage is rows x width, top row first
  int left = 0, top = 0;    // pen to bitmap's left column; baseline to its top row
  int advance = 0;
  std::vector<uint8_t> coverage;
  // Inked columns and rows relative to the pen and baseline (empty: ink_w = 0).
  int ink_x = 0, ink_w = 0, ink_bottom = 0, ink_top = 0;
};

class typeface {
 public:
  typeface() = default;
  typeface(const typeface&) = delete;
  typeface& operator=(const typeface&) = delete;
  ~typeface();

  bool open(const std::string& path, int pixel_size);
  // Renders a Unicode code point, optionally at a fraction of the face's size
  // and narrowed by squeeze_x.
  glyph_bitmap render(uint32_t code, float scale = 1, float squeeze_x = 1) const;
  int text_width(std::string_view latin1) const;

 private:
  void* face_ = nullptr;
  int pixel_size_ = 0;
};

void draw_glyph(canvas& c, const glyph_bitmap& g, int pen_x, int baseline, rgba colour);
// Latin-1 text from pen_x on the baseline; returns the pen after the text.
int draw_text(canvas& c, const typeface& f, int pen_x, int baseline, std::string_view text,
              rgba colour);
// The same, centred on centre_x.
void draw_text_centred(canvas& c, const typeface& f, float centre_x, int baseline,
                       std::string_view text, rgba colour);
