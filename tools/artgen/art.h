// The three pictures of the program and the look they share: the theme's
// colours (the sampled swatches among them, so that the interface colours
// follow the artwork) and the fonts they are drawn with.
//
// The painters draw into a canvas of the picture's size and report nothing;
// fonts that fail to load are reported by main before any painting.
#pragma once

#include "QKutils/OOPS_cpp/palette.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/glyphs.h"

namespace theme {
// The sampled interface colours; the comment names the palette slot each fills.
inline constexpr rgba background = hex(0x1E2B38);       // background: behind every dialog
inline constexpr rgba menu_rect = hex(0xC3CDD8);        // menu_rule_dark
inline constexpr rgba menu_highlight = hex(0x2F7BEA);   // menu_highlight: hovered item, at 25 %
inline constexpr rgba menu_rect_2 = hex(0xFFFFFF);      // menu_rule_light
inline constexpr rgba menu_text = hex(0x1D2935);        // menu_text: menu and pop-up text
inline constexpr rgba subtitle_text = hex(0xF5F8FB);    // subtitle_text: titles on the dark header
inline constexpr rgba tab_front = hex(0xFFFFFF);        // tab_front
inline constexpr rgba tab_back = hex(0xD5DDE6);         // tab_back
inline constexpr rgba metal_text = hex(0x2A3947);       // label_text: labels and light-panel titles
inline constexpr rgba secondary_text = hex(0x5E6E80);   // secondary_text
inline constexpr rgba list_text = hex(0x163A5F);        // list_text: lists, fields, help of buttons
inline constexpr rgba pen_line = hex(0x1C2733);         // pen_text: ordinary text
inline constexpr rgba glass_help_text = hex(0xD6ECFF);  // glass_text: text on the dark glass panels

// The rest of the look.
inline constexpr rgba accent = hex(0x2F7BEA);
inline constexpr rgba accent_dark = hex(0x2366C8);
inline constexpr rgba accent_light = hex(0x5B9BF0);
inline constexpr rgba slate = hex(0x243241);
inline constexpr rgba slate_light = hex(0x34475B);
inline constexpr rgba panel = hex(0xEEF2F6);
inline constexpr rgba border = hex(0x9AA8B6);
inline constexpr rgba border_light = hex(0xC2CCD6);
inline constexpr rgba glass = hex(0x17263A, 242);
inline constexpr rgba glass_border = hex(0x4F6B8A);
inline constexpr rgba shadow = hex(0x0B1520, 90);
inline constexpr rgba white = hex(0xFFFFFF);
inline constexpr rgba danger = hex(0xE5484D);
inline constexpr rgba ocean = hex(0x2C5F8E);
inline constexpr rgba land = hex(0x9CC59A);
}  // namespace theme

// A sampled palette slot to the colour its swatch holds (none for other slots).
rgba swatch_colour(int colour_index);

struct art_fonts {
  typeface ui;       // the bitmap font of the atlas
  typeface label;    // swatch labels
  typeface caption;  // button captions of the sheet
  typeface heading;  // the product name
  bool open(const char* font_dir);
};

void draw_atlas(canvas& c, const art_fonts& fonts);     // 512 x 512
void draw_sheet(canvas& c, const art_fonts& fonts);     // 1024 x 1024
void draw_backdrop(canvas& c, const art_fonts& fonts);  // 1024 x 768

// Icon 0 of the sheet (the product emblem), which is also the installer's
// desktop icon; write_icon cuts it from the sheet's PNG into a 64 x 64 PNG
// and returns false, after a message, when a file cannot be read or written.
inline constexpr rect sheet_icon_cell = {0, 66, 64, 130};
bool write_icon(const std::string& sheet_path, const std::string& out_path);

// Shared pieces: the product emblem and a flat panel skin.
void draw_emblem(canvas& c, float cx, float cy, float r);
struct skin {
  float inset_l, inset_r, inset_b, inset_t;  // from the region's edges to the body
  float radius;
  rgba fill, edge;
  float shadow = 0;  // spread below and around the body
  int header = 0;    // rows of a dark band at the top of the body
};
void draw_skin(canvas& c, const rect& region, const skin& s);
