// The full-screen picture behind the installer's main screen (texture 394,
// 1024 x 768): a dark bar on the left under the logo and the destination
// button, light bands at the top and bottom under the panels, a quiet sky
// between them, and the product logo in the top right corner.
#include <cmath>
#include <vector>

#include "tools/artgen/art.h"

namespace {

using namespace theme;

constexpr int bar_right = 126;    // the left bar's width
constexpr int bottom_band = 110;  // the bottom band's top edge
constexpr int top_band = 584;     // the top band's bottom edge

void draw_sky(canvas& c) {
  fill_box(c, {0, 0, 1024, 768, 0}, hex(0xD3E2F1), hex(0xEEF4FA));
  // Great-circle routes, faint, for a sense of flight.
  const rgba route = hex(0x2F7BEA, 46);
  for (int k = 0; k < 4; ++k) {
    const float cx = 520 + 140 * k, cy = -900 + 60 * k, r = 1330 - 40 * k;
    for (int a = 0; a < 60; ++a) {
      const float t0 = 1.2f + a * 0.012f, t1 = t0 + 0.006f;
      draw_line(c, cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1),
                cy + r * std::sin(t1), 1.5f, route);
    }
  }
  // A large faint globe outline on the right.
  stroke_circle(c, 860, 330, 210, 1.5f, hex(0xFFFFFF, 120));
  for (float s : {0.35f, 0.7f}) {
    std::vector<float> pts;
    for (int k = 0; k <= 48; ++k) {
      const float a = -1.5708f + k * 3.14159f / 48;
      pts.push_back(210 * s * std::cos(a));
      pts.push_back(330 + 210 * std::sin(a));
    }
    for (int side = -1; side <= 1; side += 2) {
      for (size_t i = 0; i + 3 < pts.size(); i += 2) {
        draw_line(c, 860 + side * pts[i], pts[i + 1], 860 + side * pts[i + 2], pts[i + 3], 1.2f,
                  hex(0xFFFFFF, 100));
      }
    }
  }
  for (int k = -2; k <= 2; ++k) {
    const float y = 330 + k * 75.0f, half = std::sqrt(210.f * 210 - (y - 330) * (y - 330));
    draw_line(c, 860 - half, y, 860 + half, y, 1.2f, hex(0xFFFFFF, 100));
  }
}

void draw_bands(canvas& c) {
  c.fill({bar_right, 0, 1024, bottom_band}, hex(0xF6F8FA));
  c.fill({bar_right, top_band, 1024, 768}, hex(0xF6F8FA));
  for (int k = 0; k < 6; ++k) {  // soft shadows where the bands meet the sky
    c.clip = {bar_right, 0, 1024, 768};
    draw_line(c, bar_right, bottom_band - 0.5f - k, 1024, bottom_band - 0.5f - k, 1,
              hex(0xFFFFFF, 0));
    draw_line(c, bar_right, bottom_band + 0.5f + k, 1024, bottom_band + 0.5f + k, 1,
              hex(0x1E2B38, static_cast<uint8_t>(22 - 4 * k)));
    draw_line(c, bar_right, top_band - 0.5f - k, 1024, top_band - 0.5f - k, 1,
              hex(0x1E2B38, static_cast<uint8_t>(22 - 4 * k)));
  }
  c.clip = {0, 0, 1 << 30, 1 << 30};
  draw_line(c, bar_right, bottom_band - 0.5f, 1024, bottom_band - 0.5f, 1, hex(0xC9D3DD));
  draw_line(c, bar_right, top_band + 0.5f, 1024, top_band + 0.5f, 1, hex(0xC9D3DD));
}

void draw_left_bar(canvas& c) {
  fill_box(c, {0, 0, float(bar_right), 768, 0}, hex(0x172230), hex(0x263749));
  draw_line(c, bar_right - 0.5f, 0, bar_right - 0.5f, 768, 1, hex(0x3E5369));
  for (int k = 1; k <= 8; ++k) {
    c.clip = {bar_right, 0, 1024, 768};
    draw_line(c, bar_right + k - 0.5f, 0, bar_right + k - 0.5f, 768, 1,
              hex(0x0B1520, static_cast<uint8_t>(40 - 5 * k)));
  }
  c.clip = {0, 0, 1 << 30, 1 << 30};
}

void draw_product_logo(canvas& c, const art_fonts& fonts) {
  const int right = 1004, baseline = 716;
  const int name_w = fonts.heading.text_width("VOLARIX");
  const int name_x = right - name_w;
  draw_text(c, fonts.heading, name_x, baseline, "VOLARIX", slate);
  const int sub_w = fonts.caption.text_width("INSTALLER");
  draw_text(c, fonts.caption, right - sub_w, baseline - 18, "INSTALLER", accent);
  draw_emblem(c, name_x - 34, baseline + 6, 26);
}

}  // namespace

void draw_backdrop(canvas& c, const art_fonts& fonts) {
  draw_sky(c);
  draw_bands(c);
  draw_left_bar(c);
  draw_product_logo(c, fonts);
}
