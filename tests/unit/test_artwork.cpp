// The embedded pictures as the program decodes them: their sizes, the font
// cells and width table the text code relies on, the sampled swatches, and
// every atlas and sheet rectangle that the widget code cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "tools/artgen/art.h"

namespace {

// Returns a reference to the picture embedded under tex_interface_atlas, so every test below reads
// the same decoded atlas.
const embedded_picture& atlas() {
  return embedded_image(tex_interface_atlas);
}

// RGBA of a texel: column x, stored row y (row 0 is the first stored row).
rgba texel(const embedded_picture& p, int x, int y) {
  // Rows are texture_width texels apart, not width apart, with 4 bytes per texel. For example,
  // with texture_width 1024, texel (3, 2) starts at byte (2 * 1024 + 3) * 4 = 8204. Callers must
  // keep x below texture_width and y below rows.
  const unsigned char* t = &p.pixels[(static_cast<size_t>(y) * p.texture_width + x) * 4];
  return {t[0], t[1], t[2], t[3]};
}

// Counts the texels with any alpha above zero in the w by h rectangle whose first stored row is
// y0. A zero width or height gives 0.
int inked(const embedded_picture& p, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) n += texel(p, x, y).a > 0;
  }
  return n;
}

// All four channels must match, so a colour that differs only in alpha counts as different.
bool same(rgba a, rgba b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

// Each row gives a picture number, its declared size, its stored texture width and rows, and the
// least number of bytes the pixel buffer must hold.
TEST(Artwork, EmbeddedSizes) {
  const struct {
    int number, width, height, texture_width, rows;
    size_t stored;  // bytes the start-up copies into the texture
  } cases[] = {{392, 512, 512, 512, 512, 1048576},
               {393, 1010, 764, 1024, 1024, 3086560},
               {394, 1024, 768, 1024, 768, 3145728}};
  for (const auto& c : cases) {
    const embedded_picture& p = embedded_image(c.number);
    EXPECT_EQ(p.number, c.number);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.texture_width, c.texture_width);
    EXPECT_EQ(p.rows, c.rows);
    // For 393 the minimum equals width * height * 4 = 1010 * 764 * 4 = 3086560 bytes. The buffer
    // holds more because its rows are 1024 texels wide.
    EXPECT_GE(p.pixels.size(), c.stored) << c.number;
    // The buffer is exactly texture_width * rows * 4 bytes. For 392 that is 512 * 512 * 4 =
    // 1048576, the same figure as its minimum.
    EXPECT_EQ(p.pixels.size(), static_cast<size_t>(p.texture_width) * p.rows * 4);
    EXPECT_GT(embedded_png(c.number).size(), 0u);
  }
  // Numbers without a picture are expected to give an empty pixel buffer and an empty PNG rather
  // than fail.
  EXPECT_TRUE(embedded_image(395).pixels.empty());
  EXPECT_EQ(embedded_png(1).size(), 0u);
  // The full-screen picture and the atlas's swatches are opaque where drawn.
  EXPECT_EQ(inked(embedded_image(394), 0, 0, 1024, 768), 1024 * 768);
}

// glyph_cell maps a byte to its cell in the atlas font. Characters without a cell, such as '"',
// '~' and 0xE0, give 0, the same cell as the space.
TEST(Artwork, FontTables) {
  EXPECT_EQ(glyph_cell(' '), 0);
  EXPECT_EQ(glyph_cell('0'), 1);
  EXPECT_EQ(glyph_cell('A'), 11);
  EXPECT_EQ(glyph_cell('P'), 21 + 20);
  EXPECT_EQ(glyph_cell('\\'), 63 + 17);
  EXPECT_EQ(glyph_cell(0xFB), 84 + 7);
  EXPECT_EQ(glyph_cell(0xBF), 84 + 20);
  EXPECT_EQ(glyph_cell('"'), 0);
  EXPECT_EQ(glyph_cell('~'), 0);
  EXPECT_EQ(glyph_cell(0xE0), 0);
  const struct {
    unsigned char c;
    int w;
  } widths[] = {{0, 0},   {'"', 0},  {'{', 0},  {127, 0},  {0x80, 0}, {',', 2}, {'.', 2}, {' ', 3},
                {'I', 3}, {'l', 3},  {0xFB, 3}, {'!', 4},  {'t', 4},  {'c', 5}, {'0', 6}, {'E', 6},
                {'z', 6}, {0xBF, 6}, {0xFA, 6}, {'B', 7},  {'u', 7},  {'A', 8}, {'U', 8}, {'@', 9},
                {'w', 9}, {'M', 10}, {'m', 10}, {'%', 11}, {'W', 11}, {0xFF, 0}};
  // Each entry prints its byte on failure. Bytes with no glyph, including 0, 127, 0x80 and 0xFF,
  // must have width 0.
  for (const auto& w : widths) EXPECT_EQ(glyph_width(w.c), w.w) << int(w.c);
  // Every cell's character but the space has a width.
  for (const auto& row : glyph_row_chars) {
    // Only the space may have zero width. Every other character placed in a cell must advance the
    // pen.
    for (char ch : row) {
      if (ch != ' ') {
        EXPECT_GT(glyph_width(static_cast<unsigned char>(ch)), 0) << ch;
      }
    }
  }
}

TEST(Artwork, GlyphsInkInsideTheirAdvanceOnTheBaseline) {
  const embedded_picture& a = atlas();
  for (int r = 0; r < glyph_rows; ++r) {
    for (size_t i = 0; i < glyph_row_chars[r].size(); ++i) {
      const auto ch = static_cast<unsigned char>(glyph_row_chars[r][i]);
      // Cell i of row r starts glyph_cell_w * i texels across and glyph_cell_h * r stored rows up.
      const int x0 = glyph_cell_w * static_cast<int>(i), y0 = glyph_cell_h * r;
      const int advance = glyph_width(ch);
      int ink = 0;
      for (int y = y0; y < y0 + glyph_cell_h; ++y) {
        for (int x = x0; x < x0 + glyph_cell_w; ++x) {
          const rgba t = texel(a, x, y);
          // Transparent texels are skipped. Any inked texel must lie left of the glyph's advance
          // and must be pure white.
          if (t.a == 0) continue;
          ++ink;
          EXPECT_LT(x - x0, advance) << "glyph " << ch << " inks column " << x - x0;
          EXPECT_TRUE(t.r == 255 && t.g == 255 && t.b == 255) << "glyph " << ch << " not white";
        }
      }
      // The space cell must be blank, and every other cell must hold some ink.
      EXPECT_EQ(ink > 0, ch != ' ') << "glyph " << ch;
    }
  }
  // Letters stand on the baseline, 4 texels above the cell's bottom; descenders go below.
  auto lowest_strong_row = [&](unsigned char ch) {
    const int cell = glyph_cell(ch);
    // A cell number is turned back into a column and a row using glyph_columns.
    const int x0 = glyph_cell_w * (cell % glyph_columns);
    const int y0 = glyph_cell_h * (cell / glyph_columns);
    // The scan starts at the cell's stored row 0 and returns the offset of the first row that
    // holds a texel with alpha of at least 128. The test treats that row as the glyph's lowest.
    for (int y = y0; y < y0 + glyph_cell_h; ++y) {
      for (int x = x0; x < x0 + glyph_cell_w; ++x) {
        if (texel(a, x, y).a >= 128) return y - y0;
      }
    }
    // A cell with no texel of alpha 128 or more gives -1.
    return -1;
  };
  for (unsigned char ch : std::string("HEx0m"))
    EXPECT_EQ(lowest_strong_row(ch), glyph_baseline) << ch;
  for (unsigned char ch : std::string("gpy"))
    EXPECT_LT(lowest_strong_row(ch), glyph_baseline) << ch;
}

TEST(Artwork, SampledSwatchesAreOpaqueThemeColours) {
  const struct {
    int colour;
    rgba want;
  } table[] = {{34, theme::background},     {35, theme::menu_rect}, {36, theme::menu_highlight},
               {37, theme::menu_rect_2},    {38, theme::menu_text}, {40, theme::subtitle_text},
               {41, theme::tab_front},      {42, theme::tab_back},  {43, theme::metal_text},
               {44, theme::secondary_text}, {45, theme::list_text}, {46, theme::pen_line},
               {47, theme::glass_help_text}};
  // Stops here if the two lists differ in length. A swatch whose colour is not in the table still
  // gets the opacity check.
  ASSERT_EQ(std::size(sampled_swatches), std::size(table));
  for (const atlas_swatch& s : sampled_swatches) {
    // The swatch position is a column and a stored row, as texel expects.
    const rgba got = texel(atlas(), s.x, s.y);
    EXPECT_EQ(got.a, 255) << s.role;
    for (const auto& t : table) {
      if (t.colour == s.colour) {
        EXPECT_TRUE(same(got, t.want)) << s.role;
      }
    }
  }
}

namespace {

// A named rectangle of the atlas in stored-row coordinates.
struct piece {
  const char* what;
  int x, y, w, h;
};

// Rectangles the widget, cursor and list code cut from the atlas.
const piece atlas_pieces[] = {
    {"panel 11", 1, 358, 100, 100},   {"panel 12", 102, 358, 100, 100},
    {"panel 13", 203, 358, 100, 100}, {"panel 14", 304, 358, 100, 100},
    {"panel 15", 405, 358, 100, 100}, {"panel 16", 1, 289, 68, 68},
    {"panel 17", 70, 315, 42, 42},    {"panel 18", 113, 315, 42, 42},
    {"panel 19", 440, 12, 44, 44},    {"bar 0", 1, 487, 100, 25},
    {"bar 1", 102, 487, 100, 25},     {"bar 2", 304, 486, 52, 26},
    {"bar 3", 304, 459, 52, 26},      {"bar 4", 112, 161, 28, 16},
    {"bar 5", 83, 161, 28, 16},       {"bar 7", 240, 242, 65, 24},
    {"bar 8", 289, 219, 16, 16},      {"bar 9", 262, 133, 51, 26},
    {"bar 10", 357, 488, 68, 24},     {"track", 102, 248, 20, 40},
    {"close box", 120, 178, 18, 18},  {"close box pressed", 120, 197, 18, 18},
    {"check box", 139, 178, 18, 18},  {"check mark", 139, 197, 18, 18},
    {"radio", 83, 123, 18, 18},       {"radio mark", 83, 142, 18, 18},
    {"up arrow", 83, 266, 18, 22},    {"knob", 83, 240, 18, 24},
    {"down arrow", 83, 216, 18, 22},  {"icon 1", 34, 82, 12, 12},
    {"icon 3", 48, 82, 12, 12},       {"icon 4", 62, 82, 12, 12},
    {"icon 5", 90, 82, 12, 12},       {"icon 7", 76, 82, 12, 12},
    {"icon 9", 104, 82, 12, 12},      {"icon 10", 118, 82, 12, 12},
    {"icon 11", 132, 82, 12, 12}};

// Tiled skins: region, corner width and height (bottom, top).
struct tiled {
  const char* what;
  int x, y, w, h;
  float cx, cy_bottom, cy_top;  // cx < 0: not tiled across; cy 0: not tiled up
};
// Uses the same rectangles as the panels, bars and track in atlas_pieces, adding the size of the
// part that must not repeat at each end.
const tiled tiled_skins[] = {{"panel 11", 1, 358, 100, 100, 35, 30, 30},
                             {"panel 12", 102, 358, 100, 100, 35, 30, 30},
                             {"panel 13", 203, 358, 100, 100, 35, 30, 30},
                             {"panel 14", 304, 358, 100, 100, 35, 30, 30},
                             {"panel 15", 405, 358, 100, 100, 35, 30, 30},
                             {"panel 16", 1, 289, 68, 68, 23.8f, 20.4f, 20.4f},
                             {"panel 17", 70, 315, 42, 42, 20, 26, 14},
                             {"panel 18", 113, 315, 42, 42, 14.7f, 12.6f, 12.6f},
                             {"panel 19", 440, 12, 44, 44, 15.4f, 13.2f, 13.2f},
                             {"bar 0", 1, 487, 100, 25, 10, 0, 0},
                             {"bar 1", 102, 487, 100, 25, 10, 0, 0},
                             {"bar 2", 304, 486, 52, 26, 10, 0, 0},
                             {"bar 3", 304, 459, 52, 26, 10, 0, 0},
                             {"bar 4", 112, 161, 28, 16, 10, 0, 0},
                             {"bar 5", 83, 161, 28, 16, 10, 0, 0},
                             {"bar 7", 240, 242, 65, 24, 10, 0, 0},
                             {"bar 8", 289, 219, 16, 16, 7, 0, 0},
                             {"bar 9", 262, 133, 51, 26, 10, 0, 0},
                             {"bar 10", 357, 488, 68, 24, 26, 0, 0},
                             {"track", 102, 248, 20, 40, -1, 10, 10}};

}  // namespace

// Each piece must be inked in more than an eighth of its texels. For example, a 100 by 25 bar
// needs more than 312.
TEST(Artwork, EveryAtlasPieceIsDrawn) {
  for (const piece& p : atlas_pieces) {
    EXPECT_GT(inked(atlas(), p.x, p.y, p.w, p.h), p.w * p.h / 8) << p.what;
  }
  // Cursor cells: columns -1..5, rows 0 and 1, 30 x 30.
  for (int c = -1; c <= 5; ++c) {
    for (int r = 0; r < 2; ++r) {
      // Cell c starts at x = 200 + 32c, so c = -1 starts at 168 and c = 5 at 360. The two rows
      // start at 293 and 325. At least 61 of the 900 texels must be inked.
      EXPECT_GT(inked(atlas(), 200 + 32 * c, 293 + 32 * r, 30, 30), 60) << c << "," << r;
    }
  }
}

// Middle tiles repeat any number of times: every texel there equals its
// neighbour along the tiling direction, so the joins never show.
TEST(Artwork, TiledMiddlesJoinWithoutSeams) {
  const embedded_picture& a = atlas();
  for (const tiled& t : tiled_skins) {
    // The middle runs from ceil(cx) past the left edge to ceil(cx) before the right edge. For
    // panel 16, ceil(23.8) is 24, so the middle is x = 25 up to 45.
    const int mx0 = t.x + static_cast<int>(std::ceil(t.cx)),
              mx1 = t.x + t.w - static_cast<int>(std::ceil(t.cx));
    // Putting cx >= 0 in the loop condition skips the across check for the track, whose cx is -1.
    for (int y = t.y; y < t.y + t.h && t.cx >= 0; ++y) {
      // Compares each adjacent pair inside [mx0, mx1). ASSERT ends the test at the first seam
      // found.
      for (int x = mx0; x + 1 < mx1; ++x) {
        ASSERT_TRUE(same(texel(a, x, y), texel(a, x + 1, y))) << t.what << " at " << x << "," << y;
      }
    }
    // A cy_bottom of 0 marks bars, which only tile across.
    if (t.cy_bottom == 0) continue;
    const int my0 = t.y + static_cast<int>(std::ceil(t.cy_bottom));
    // For panel 17, my0 = 315 + 26 = 341 and my1 = 315 + 42 - 14 = 343, so only rows 341 and 342
    // are compared.
    const int my1 = t.y + t.h - static_cast<int>(std::ceil(t.cy_top));
    for (int x = t.x; x < t.x + t.w; ++x) {
      for (int y = my0; y + 1 < my1; ++y) {
        ASSERT_TRUE(same(texel(a, x, y), texel(a, x, y + 1))) << t.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(Artwork, SheetButtonsInThreeDistinctStates) {
  // The button sheet is picture 393, whose rows are padded from 1010 to 1024 texels.
  const embedded_picture& sheet = embedded_image(tex_button_sheet);
  const struct {
    const char* what;
    int u, w;
  } buttons[] = {{"destination", 513, 126},
                 {"install", 640, 83},
                 {"exit", 780, 51},
                 {"decline", 832, 85},
                 {"accept", 918, 59}};
  for (const auto& b : buttons) {
    // Normal at v 166, hover h + 1 = 23 rows below, pressed 46 below.
    const rgba normal = texel(sheet, b.u + 4, 166 + 11);
    // Each state is sampled 4 texels in from the button's left edge and 11 rows into its 22-row
    // strip.
    const rgba hover = texel(sheet, b.u + 4, 143 + 11);
    const rgba pressed = texel(sheet, b.u + 4, 120 + 11);
    for (rgba face : {normal, hover, pressed}) EXPECT_EQ(face.a, 255) << b.what;
    EXPECT_FALSE(same(normal, hover)) << b.what;
    EXPECT_FALSE(same(hover, pressed)) << b.what;
    // Pressed is clearly darker than normal (sum of channels).
    EXPECT_GT(normal.r + normal.g + normal.b, pressed.r + pressed.g + pressed.b + 150) << b.what;
    // Each 22-row strip must be over 90% inked. For "destination" that means more than 126 * 22 *
    // 9 / 10 = 2494 texels.
    for (int v : {120, 143, 166}) EXPECT_GT(inked(sheet, b.u, v, b.w, 22), b.w * 22 * 9 / 10);
  }
  // The logo and icon 0 need more than half their texels inked, and panel type 20 more than 90%.
  EXPECT_GT(inked(sheet, 644, 33, 128, 86), 128 * 86 / 2);     // logo
  EXPECT_GT(inked(sheet, 0, 66, 64, 64), 64 * 64 / 2);         // icon 0
  EXPECT_GT(inked(sheet, 774, 78, 41, 41), 41 * 41 * 9 / 10);  // panel type 20
  // The map stays within the stored rows (753 whole rows of the declared image).
  EXPECT_EQ(inked(sheet, 0, 753, 1024, 1024 - 753), 0);
}
