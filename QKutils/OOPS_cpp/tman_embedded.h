// The three pictures compiled into the program (the interface atlas 392, the
// image-button sheet 393 and the full-screen picture 394) and the layout that
// code relies on inside the atlas: the font's cells, its width table and the
// sampled colour swatches.
//
// The pictures are stored as PNG data and decoded on first use (thread-safe);
// a picture that fails to decode comes back with no pixels after the alerts
// of what the PNG reader reported.  The layout functions are pure and
// constexpr.
#pragma once

#include <string_view>
#include <vector>

#include "QKutils/OOPS_cpp/palette.h"
#include "QKutils/TEX/TEX_utils.h"

inline constexpr int tex_interface_atlas = 392;
inline constexpr int tex_button_sheet = 393;
inline constexpr int tex_full_screen = 394;

// A decoded picture: RGBA, bottom row first, rows of texture_width pixels.
struct embedded_picture {
  int number = 0;
  int width = 0, height = 0;  // the declared image size
  int texture_width = 0;      // row length of `pixels`
  int rows = 0;               // rows held in `pixels`
  std::vector<unsigned char> pixels;
};

// 392, 393 or 394; any other number gives an empty picture.
const embedded_picture& embedded_image(int number);
// The compressed data compiled into the program.
byte_view embedded_png(int number);

// The texture manager's side of the image readers: what a reader reported,
// shown as t_alert alerts of the reader's unit at the lines it noted, and its
// decoder warnings written to the log.
void show_codec_report(const codec_report& report);

// Font cells: 21 x 5 cells of 14 x 15 texels from texel (0, 0); the baseline
// sits 4 texels above each cell's bottom.
inline constexpr int glyph_cell_w = 14, glyph_cell_h = 15, glyph_columns = 21, glyph_rows = 5;
inline constexpr int glyph_baseline = 4;

// The characters of each cell row, from column 0; the last row ends with the
// high bytes degree sign, A a E e I i O o U u (acute), N n (tilde) and the
// inverted question mark.
inline constexpr std::string_view glyph_row_chars[glyph_rows] = {
    " 0123456789AaBbCcDdEe", "FfGgHhIiJjKkLlMmNnOoP", "pQqRrSsTtUuVvWwXxYyZz",
    "!@#$%^&*()-_+=[]|\\':;", "<.>,?/`\xFB\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xDA\xFA\xD1\xF1\xBF"};

// Cell of a byte as column + 21 x row; bytes without a glyph use cell 0 (blank).
constexpr int glyph_cell(unsigned char c) {
  for (int r = 0; r < glyph_rows; ++r) {
    for (size_t i = 0; i < glyph_row_chars[r].size(); ++i) {
      if (static_cast<unsigned char>(glyph_row_chars[r][i]) == c) {
        return static_cast<int>(i) + glyph_columns * r;
      }
    }
  }
  return 0;
}

// The advance of a byte in the proportional character set, in pixels.
constexpr int glyph_width(unsigned char c) {
  constexpr std::string_view by_width[] = {"",
                                           "",
                                           ",.",
                                           " '/:;I\\`ijl|\xFB",
                                           "!()-J[]frst",
                                           "c",
                                           "",
                                           "+<=>BCKRVXYbdghnopqu",
                                           "&ADGHNU",
                                           "@OQw",
                                           "Mm",
                                           "%W"};
  if (c < 32 || c == '"' || c == '{' || c == '}' || c == '~' || c == 127) return 0;
  for (int w = 0; w < 12; ++w) {
    if (by_width[w].find(static_cast<char>(c)) != std::string_view::npos) return w;
  }
  if (c < 128) return 6;
  constexpr std::string_view wide_high = "\xBF\xC1\xC9\xCD\xD1\xD3\xDA\xE1\xE9\xED\xF1\xF3\xFA";
  return wide_high.find(static_cast<char>(c)) != std::string_view::npos ? 6 : 0;
}

// The colour swatches the drawing layer samples at start-up: palette slot,
// texel column, stored row, role.
struct atlas_swatch {
  palette::slot colour;
  int x, y;
  const char* role;
};
inline constexpr atlas_swatch sampled_swatches[] = {
    {palette::background, 319, 155, "background"},
    {palette::menu_rule_dark, 319, 147, "menu rectangle"},
    {palette::menu_highlight, 319, 139, "menu highlight"},
    {palette::menu_rule_light, 319, 131, "second menu rectangle"},
    {palette::menu_text, 319, 123, "menu text"},
    {palette::subtitle_text, 319, 115, "subtitle bar text"},
    {palette::tab_front, 319, 107, "tab front"},
    {palette::tab_back, 319, 99, "tab back"},
    {palette::label_text, 319, 91, "metal text"},
    {palette::list_text, 319, 83, "list text"},
    {palette::pen_text, 319, 75, "pen line"},
    {palette::glass_text, 319, 67, "glass help text"},
    {palette::secondary_text, 395, 115, "secondary text"}};
