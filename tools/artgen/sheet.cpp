// The image-button sheet (texture 393, declared 1010 x 764 in a 1024 x 1024
// texture): the world map in its upper part, the installer's buttons in three
// states stacked (normal, hover h + 1 rows below, pressed 2 (h + 1) below),
// the logo, the icons and the skin of panel type 20.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/artgen/art.h"

namespace {

using namespace theme;

const rect whole{0, 0, 1 << 30, 1 << 30};

// ---- world map: 36 x 18 cells of 28 pixels ----------------------------------

constexpr int map_x = 1, map_y = 240, map_cell = 28;

// Coarse outlines, longitude and latitude pairs.
const std::vector<std::vector<float>> land_outlines = {
    {-168, 66, -156, 71, -140, 70, -125, 72, -95,  72, -80,  73, -62,  66,
     -55,  52, -66,  45, -75,  35, -81,  25, -82,  30, -90,  29, -97,  26,
     -97,  20, -88,  15, -83,  9,  -78,  8,  -85,  12, -92,  15, -105, 20,
     -112, 28, -117, 33, -124, 40, -124, 48, -135, 57, -150, 60, -165, 60},
    {-73, 78, -60, 82, -30, 83, -20, 75, -40, 65, -50, 61, -55, 68},
    {-78, 8,   -72, 12,  -62, 10,  -50, 2,   -35, -5,  -38, -13, -40, -22, -48, -26, -58, -38,
     -65, -42, -68, -52, -74, -50, -73, -40, -71, -25, -70, -18, -76, -13, -81, -5,  -80, 0},
    {-10, 36, -9,  43, -2,  44, -5,  48, 2,   51, 8,   54, 10,  58, 5,   62, 15,  69, 28,  71,
     45,  68, 60,  70, 80,  73, 100, 77, 120, 73, 140, 72, 160, 70, 180, 69, 180, 65, 170, 60,
     162, 58, 155, 59, 143, 52, 140, 47, 130, 42, 127, 35, 121, 31, 122, 25, 110, 20, 106, 10,
     100, 14, 98,  8,  92,  21, 80,  15, 77,  8,  72,  20, 67,  25, 57,  25, 52,  28, 48,  30,
     55,  24, 59,  22, 52,  16, 45,  13, 43,  16, 35,  28, 32,  31, 35,  36, 28,  37, 26,  40,
     23,  36, 20,  40, 16,  38, 18,  40, 12,  44, 13,  46, 8,   44, 3,   43, -1,  37},
    {-17, 21,  -10, 30, -6, 35, 10, 37,  11, 33,  20, 31,  32,  31,  35,  28,
     43,  12,  51,  12, 42, -2, 40, -15, 35, -24, 32, -29, 20,  -35, 17,  -29,
     12,  -17, 13,  -6, 9,  -1, 9,  4,   4,  6,   -8, 4,   -13, 8,   -17, 14},
    {114, -22, 114, -34, 118, -35, 130, -31, 137, -34, 140, -38, 147, -38, 150, -37,
     153, -28, 153, -24, 146, -19, 142, -11, 136, -12, 131, -12, 126, -14, 122, -18},
    {-5, 50, 1, 51, 1, 53, -2, 56, -5, 58, -6, 55, -3, 54},
    {130, 31, 131, 34, 136, 35, 140, 36, 142, 40, 141, 45, 139, 42, 137, 37, 133, 34},
    {44, -25, 47, -25, 50, -15, 49, -12, 44, -17},
    {109, 0, 111, 2, 117, 7, 119, 1, 116, -4, 110, -3},
    {95, 5, 98, 4, 106, -6, 104, -5},
    {131, -1, 141, -3, 150, -10, 143, -9, 138, -8},
    {172, -35, 178, -38, 174, -42, 167, -46, 170, -44},
    {-24, 64, -22, 66, -14, 66, -13, 64, -18, 63},
    {-180, -90, 180, -90, 180, -78, 150, -70,  100, -66,  60,  -68,  20,
     -70,  -20, -72, -60, -65, -75, -72, -120, -74, -160, -78, -180, -78}};

// Projects each outline equirectangularly onto the 1008 x 504 area: longitude -180..180 maps to x
// from map_x, and latitude -90..90 maps to y from map_y upward, so higher latitudes get larger y;
// e.g. longitude 0, latitude 0 lands at (505, 492). Clipping to the area keeps land and grid
// inside it.
void draw_map(canvas& c) {
  const rect area = region(map_x, map_y, 36 * map_cell, 18 * map_cell);
  c.clip = area;
  fill_box(c, {float(area.x0), float(area.y0), float(area.x1), float(area.y1), 0}, hex(0x24527D),
           hex(0x2F6496));
  for (const auto& outline : land_outlines) {
    std::vector<float> pts;
    // Reads coordinates in pairs; the i + 1 bound drops an unpaired last value.
    for (size_t i = 0; i + 1 < outline.size(); i += 2) {
      pts.push_back(map_x + (outline[i] + 180) / 360 * 36 * map_cell);
      pts.push_back(map_y + (outline[i + 1] + 90) / 180 * 18 * map_cell);
    }
    fill_polygon(c, pts, land);
  }
  // 37 lines bound the 36 columns, one at each edge; the half-pixel offset centres each 1-pixel
  // line on a pixel column.
  for (int i = 0; i <= 36; ++i) {
    const float x = map_x + i * map_cell + 0.5f;
    draw_line(c, x, area.y0, x, area.y1, 1, hex(0xFFFFFF, 70));
  }
  for (int j = 0; j <= 18; ++j) {
    const float y = map_y + j * map_cell + 0.5f;
    draw_line(c, area.x0, y, area.x1, y, 1, hex(0xFFFFFF, 70));
  }
  // Restores the open clip, since later drawing relies on c.clip being reset.
  c.clip = whole;
}

// ---- buttons -----------------------------------------------------------------

struct button_look {
  rgba bottom, top, edge, text;
  // 1 for pressed and 0 otherwise, subtracted from the caption's v.
  int text_drop;  // the pressed look moves its caption down a pixel
};

// Each button fills a 22-row cell. A translucent dark box that starts 0.8 pixels before the
// button's own box is drawn first, so it shows along that edge as a shadow. Then come the gradient
// fill, the 1-pixel edge and the centred caption, with the clip keeping everything inside the
// cell.
void draw_button(canvas& c, const typeface& f, int u, int v, int w, const char* caption,
                 const button_look& look) {
  const rect r = region(u, v, w, 22);
  c.clip = r;
  // The half-pixel inset puts the 1-pixel stroke on pixel centres so that it stays inside the
  // cell.
  const box b{u + 0.5f, v + 1.0f, u + w - 0.5f, v + 21.5f, 5};
  fill_box(c, {b.x0, v + 0.2f, b.x1, b.y1 - 1, 5}, hex(0x0B1520, 45), hex(0x0B1520, 45));
  fill_box(c, b, look.bottom, look.top);
  stroke_box(c, b, 1, look.edge);
  draw_text_centred(c, f, u + w / 2.0f, v + 7 - look.text_drop, caption, look.text);
  c.clip = whole;
}

// The three rows sit 23 apart (166, 143, 120): the 22-row height plus one spare row, matching the
// stacked states that are cut from the sheet. Each item's u plus w lands one pixel before the next
// u, e.g. 513 + 126 = 639 against 640, except between Install and Exit.
void draw_buttons(canvas& c, const typeface& f) {
  const button_look normal{hex(0xEEF2F6), white, border, metal_text, 0};
  const button_look hover{hex(0xDCEAFB), hex(0xEEF5FE), accent, accent_dark, 0};
  const button_look pressed{accent_dark, accent, hex(0x1D58AE), white, 1};
  struct item {
    int u, w;
    const char* caption;
  };
  const item items[] = {{513, 126, "Destination"},
                        {640, 83, "Install"},
                        {780, 51, "Exit"},
                        {832, 85, "Disagree"},
                        {918, 59, "Agree"}};
  for (const item& it : items) {
    draw_button(c, f, it.u, 166, it.w, it.caption, normal);
    draw_button(c, f, it.u, 143, it.w, it.caption, hover);
    draw_button(c, f, it.u, 120, it.w, it.caption, pressed);
  }
}

// ---- logo, icons, panel skin --------------------------------------------------

void draw_logo(canvas& c, const typeface& f) {
  // Drawn at the main screen's top left with icon 0 over it, 29 right and 13 up.
  c.clip = region(644, 33, 128, 86);
  // The box spans x 650..766 inside the clip's 644..772, leaving margins on both sides.
  fill_box(c, {650, 33.5f, 766, 118.5f, 10}, hex(0x1B3556), hex(0x2A5A93));
  stroke_box(c, {650, 33.5f, 766, 118.5f, 10}, 1, hex(0x3F74B4));
  // A faint circle centred at (705, 78) brightens the middle of the logo.
  fill_circle(c, 644 + 61, 33 + 45, 36, hex(0xFFFFFF, 18));
  draw_text_centred(c, f, 644 + 61, 36, "VOLARIX", hex(0xDDEBFA));
  c.clip = whole;
}

// Draws layered circles: a grey rim one pixel wider than the light face, two translucent rings and
// a darker hub of radius 7, all around (cx, cy).
void draw_disc(canvas& c, float cx, float cy) {
  fill_circle(c, cx, cy, 27, hex(0xB9C4CF));
  fill_circle(c, cx, cy, 26, hex(0xDCE3EA));
  stroke_circle(c, cx, cy, 19, 6, hex(0xC7E0F7, 160));
  stroke_circle(c, cx, cy, 13, 3, hex(0xF3D9F0, 140));
  fill_circle(c, cx, cy, 7, hex(0x9AA8B6));
  // The centre hole shows what is behind the icon.
  for (int y = int(cy) - 6; y <= int(cy) + 6; ++y) {
    for (int x = int(cx) - 6; x <= int(cx) + 6; ++x) {
      // Tests the pixel centre, hence + 0.5, over a 13 x 13 square; pixels closer than 4.5 are
      // reset to a default rgba, cutting the hole inside the radius-7 hub.
      if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) < 4.5f) c.set(x, y, {});
    }
  }
}

// A grey outline polygon with a white one inset by a pixel on top, both with the lower right
// corner cut off, and a light triangle filling the cut as a folded corner.
void draw_document(canvas& c, float x, float y) {
  fill_polygon(c, {x + 12, y + 4, x + 52, y + 4, x + 52, y + 48, x + 40, y + 60, x + 12, y + 60},
               hex(0xB9C4CF));
  fill_polygon(c,
               {x + 13, y + 5, x + 51, y + 5, x + 51, y + 47.5f, x + 39.5f, y + 59, x + 13, y + 59},
               white);
  fill_polygon(c, {x + 40, y + 48, x + 52, y + 48, x + 40, y + 60}, hex(0xDCE3EA));
  for (int k = 0; k < 6; ++k) {
    const float ly = y + 50 - 7 * k;
    draw_line(c, x + 18, ly, x + (k == 0 ? 34 : 46), ly, 1.6f, hex(0x9DB7D5));
  }
}

}  // namespace

// The shadow circle is the same size, shifted by 0.04 r. paint takes a coverage function, which is
// 1 up to r - 0.5 from the centre and 0 beyond r + 0.5, so the edge is antialiased over one pixel,
// and a colour function whose diagonal gradient reaches 0.5 at the centre.
void draw_emblem(canvas& c, float cx, float cy, float r) {
  fill_circle(c, cx, cy - r * 0.04f, r, hex(0x0B1520, 50));
  paint(
      c, {int(cx - r - 1), int(cy - r - 1), int(cx + r + 2), int(cy + r + 2)},
      [&](float x, float y) { return std::clamp(r + 0.5f - std::hypot(x - cx, y - cy), 0.f, 1.f); },
      [&](float x, float y) {
        return mix(accent_dark, hex(0x63B3F5), ((x - cx) * -0.4f + (y - cy)) / (2 * r) + 0.5f);
      });
  // Parallels and meridians.
  const rgba line = hex(0xFFFFFF, 90);
  for (int k = -2; k <= 2; ++k) {
    const float y = cy + k * r * 0.38f;
    // The half chord of the circle at height y, inset by one pixel at each end; max guards against
    // a negative root.
    const float half = std::sqrt(std::max(r * r - (y - cy) * (y - cy), 0.f));
    draw_line(c, cx - half + 1, y, cx + half - 1, y, r / 28, line);
  }
  // Each meridian pair is a half ellipse with horizontal radius s times r, taken at 25 points from
  // the top (angle -pi/2) to the bottom, then drawn once for each side by mirroring about cx.
  for (float s : {0.45f, 0.85f}) {
    std::vector<float> pts;
    for (int k = 0; k <= 24; ++k) {
      const float a = -1.5708f + k * 3.14159f / 24;
      pts.push_back(cx + s * r * std::cos(a));
      pts.push_back(cy + r * std::sin(a));
    }
    for (int side = -1; side <= 1; side += 2) {
      for (size_t i = 0; i + 3 < pts.size(); i += 2) {
        draw_line(c, cx + side * (pts[i] - cx), pts[i + 1], cx + side * (pts[i + 2] - cx),
                  pts[i + 3], r / 28, line);
      }
    }
  }
  // The central meridian, a straight vertical line.
  draw_line(c, cx, cy - r + 1, cx, cy + r - 1, r / 28, line);
  // A swept-wing aircraft climbing across the globe.
  const float u = r / 32;
  auto at = [&](float x, float y) { return std::vector<float>{cx + x * u, cy + y * u}; };
  std::vector<float> plane;
  for (auto p : {at(-30, -22), at(-4, 2), at(-10, 20), at(-2, 22), at(12, 8), at(34, 22), at(26, 8),
                 at(14, -2), at(26, -12), at(18, -14), at(6, -6), at(-2, -12), at(-26, -26)}) {
    plane.insert(plane.end(), p.begin(), p.end());
  }
  std::vector<float> shade = plane;
  // A copy moved 1.5 units in y and drawn first in translucent dark shows as a shadow under the
  // white aircraft.
  for (size_t i = 1; i < shade.size(); i += 2) shade[i] -= 1.5f * u;
  fill_polygon(c, shade, hex(0x0B1520, 70));
  fill_polygon(c, plane, white);
}

// Draws in order the map, the three button rows and the logo, then the three icons, each clipped
// to its 64 x 64 cell in the row starting at y 66 (x 0, 64 and 128), and finally the panel skin in
// a 41 x 41 region. The emblem centre (32, 98) with radius 29 sits in the middle of the first
// cell.
void draw_sheet(canvas& c, const art_fonts& fonts) {
  draw_map(c);
  draw_buttons(c, fonts.caption);
  draw_logo(c, fonts.caption);
  c.clip = sheet_icon_cell;
  draw_emblem(c, 32, 98, 29);
  c.clip = region(64, 66, 64, 64);
  draw_disc(c, 96, 98);
  c.clip = region(128, 66, 64, 64);
  draw_document(c, 128, 66);
  // The clip is reopened before the skin, which is drawn into the region passed to draw_skin.
  c.clip = whole;
  draw_skin(c, region(774, 78, 41, 41),
            {0.5f, 0.5f, 0.5f, 0.5f, 6, hex(0xFBFCFD, 240), hex(0xB5C1CD)});
}
