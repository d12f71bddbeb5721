/*
 * Draws the documentation's previews. The mock class rebuilds interface pieces from the atlas and
 * the image-button sheet with nearest-sampled, tinted textured quads, taking its colours from
 * mock_colour. main_screen starts from the backdrop's pixels and widget_screen from a plain
 * background; both then place frames, bars, icons and text at fixed coordinates. write_previews
 * draws both screens and writes them together with the atlas, the sheet and the backdrop.
 */
#include "tools/artgen/preview.h"

#include <cmath>
#include <string>

#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "tools/artgen/art.h"

namespace {

struct colour3 {
  float r, g, b;
};

colour3 from(rgba c) {
  // Scales the channels to 0..1 and drops alpha.
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

// The colour-table entries the mock screens use, as the program holds them.
colour3 mock_colour(int i) {
  switch (i) {
    case palette::warning:
      return {1, 0.2f, 0.2f};
    case palette::success:
      return {0, 0.4f, 0};
    case palette::error:
      return {1, 0, 0};
    case palette::attention:
      return {1, 0.3f, 0.3f};
    case palette::list_selection:
      return {0, 0, 0};
    case palette::image_tint:  // as the green tint sets it
      return {0.8f, 1, 0.8f};
    case palette::menu_mid: {
      const colour3 a = from(theme::menu_rect), b = from(theme::menu_text);
      // menu_mid is the channel-wise average of the menu rectangle and menu text colours.
      return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    }
    default:
      // Indexes from background to glass_text come from the swatch colours; any other index is
      // white.
      if (i >= palette::background && i <= palette::glass_text) return from(swatch_colour(i));
      return {1, 1, 1};
  }
}

// A textured quad with nearest sampling, modulated by a colour.
void quad(canvas& dst, const canvas& tex, float x0, float y0, float x1, float y1, float s0,
          float t0, float s1, float t1, colour3 tint, float alpha = 1) {
  // Maps the destination rectangle linearly onto the texels s0..s1, t0..t1 and samples the texel
  // under each pixel's centre; an empty or inverted rectangle draws nothing.
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
    const float cy = y + 0.5f;
    // Centres outside the half-open rectangle are skipped, so quads that share an edge never paint
    // the same pixel twice.
    if (cy < y0 || cy >= y1) continue;
    const int ty = static_cast<int>(std::floor(t0 + (cy - y0) / (y1 - y0) * (t1 - t0)));
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const float cx = x + 0.5f;
      if (cx < x0 || cx >= x1) continue;
      const int tx = static_cast<int>(std::floor(s0 + (cx - x0) / (x1 - x0) * (s1 - s0)));
      rgba t =
          tex.get(std::clamp(tx, 0, tex.width - 1), ((ty % tex.height) + tex.height) % tex.height);
      // The tint multiplies and truncates each colour channel; the texel's alpha is scaled by the
      // extra alpha in blend.
      t.r = static_cast<uint8_t>(t.r * tint.r);
      t.g = static_cast<uint8_t>(t.g * tint.g);
      t.b = static_cast<uint8_t>(t.b * tint.b);
      dst.blend(x, y, t, alpha);
    }
  }
}

void fill(canvas& dst, int colour, float alpha, float x, float y, float w, float h) {
  const colour3 c = mock_colour(colour);
  const rgba px{static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255),
                static_cast<uint8_t>(c.b * 255), 255};
  // The bounds are truncated to whole pixels, and the opaque colour is blended with alpha.
  for (int j = static_cast<int>(y); j < static_cast<int>(y + h); ++j) {
    for (int i = static_cast<int>(x); i < static_cast<int>(x + w); ++i) dst.blend(i, j, px, alpha);
  }
}

class mock {
 public:
  // Holds references only, so the destination, the atlas and the sheet must outlive the mock.
  mock(canvas& dst, const canvas& atlas, const canvas& sheet) : d_(dst), a_(atlas), s_(sheet) {}

  // Text as the drawing layer draws it: baseline 2 below y, cells 14 x 15.
  float text(int colour, float x, float y, const std::string& s, int align = 0) {
    int width = 0;
    for (unsigned char ch : s) width += glyph_width(ch);
    // align 0 starts at x, 1 centres on x and 2 ends at x: a 40-pixel string at x = 100 with align
    // 1 starts its pen at 80.
    float pen = std::round(x - (align == 1 ? width / 2.0f : align == 2 ? width : 0));
    const float base = std::round(y - 2);
    for (unsigned char ch : s) {
      const int cell = glyph_cell(ch);
      // The glyph index picks a cell in a grid glyph_columns wide, counted from texel row 0 of the
      // atlas.
      const float s0 = glyph_cell_w * (cell % glyph_columns),
                  t0 = glyph_cell_h * (cell / glyph_columns);
      // Each cell's bottom edge sits 4 pixels below the baseline, 6 below y.
      const float gx = std::trunc(pen), gy = std::trunc(base) - 4;
      quad(d_, a_, gx, gy, gx + glyph_cell_w, gy + glyph_cell_h, s0, t0, s0 + glyph_cell_w,
           t0 + glyph_cell_h, mock_colour(colour));
      pen += glyph_width(ch);
    }
    return y;
  }

  void frame2(int type, float x, float y, float w, float h, const std::string& title) {
    struct piece {
      float ox, oy, size, cx, cyb, cyt, ol, ob, ot;
      int title_colour, title_drop;
    };
    static const piece table[] = {
        {1, 358, 100, 35, 30, 30, 9, 14, 4, palette::subtitle_text, 13},
        {102, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
        {203, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
        {304, 358, 100, 35, 30, 30, 9, 14, 4, palette::label_text, 16},
        {405, 358, 100, 35, 30, 30, 9, 14, 4, palette::glass_text, 16},
        {1, 289, 68, 23.8f, 20.4f, 20.4f, 2, 2, 2, palette::label_text, 16},
        {70, 315, 42, 20, 26, 14, 8, 13, 2, palette::label_text, 16},
        {113, 315, 42, 14.7f, 12.6f, 12.6f, 8, 13, 2, palette::label_text, 16},
        {440, 12, 44, 15.4f, 13.2f, 13.2f, 6, 9, 4, palette::label_text, 16},
        {774, 78, 41, 14.35f, 12.3f, 12.3f, 1, 1, 1, palette::label_text, 16}};
    // type must be 11..20: the table row is type - 11, and only type 20 samples the image-button
    // sheet.
    const piece& p = table[type - 11];
    const canvas& tex = type == 20 ? s_ : a_;
    // ol, ob and ot grow the frame past the content rectangle: by ol on the left and right, by ob
    // below and by ot above.
    const float x0 = x - p.ol, y0 = y - p.ob, W = w + 2 * p.ol, H = h + p.ot + p.ob;
    auto spans = [](float total, float c0, float c1, float size, std::vector<float>& at,
                    std::vector<float>& from) {
      // Splits a length into a c0 corner, middle tiles of size - c0 - c1 texels with the last one
      // cut short, and a c1 corner; at holds the destination offsets and from the texel offsets.
      // For total 100, corners 35 and size 100, the middle is 30 and the spans are 0-35, 35-65 and
      // 65-100.
      const float mid = size - c0 - c1;
      at = {0, c0};
      from = {0, c0};
      const int count = static_cast<int>((total - c0 - c1) / mid) + 1;
      for (int k = 0; k < count; ++k) {
        const float a = c0 + k * mid, b = std::min(a + mid, total - c1);
        // count allows one tile more than fits whole; this break drops the empty span that is left
        // when the tiles fit exactly.
        if (b <= a) break;
        at.push_back(a);
        at.push_back(b);
        from.push_back(c0);
        from.push_back(c0 + (b - a));
      }
      at.push_back(total - c1);
      at.push_back(total);
      from.push_back(size - c1);
      from.push_back(size);
    };
    std::vector<float> cx, cs, ry, rt;
    spans(W, p.cx, p.cx, p.size, cx, cs);
    spans(H, p.cyb, p.cyt, p.size, ry, rt);
    // Every row span pairs with every column span, which gives the corners, the edges and a tiled
    // centre.
    for (size_t j = 0; j < ry.size(); j += 2) {
      for (size_t i = 0; i < cx.size(); i += 2) {
        quad(d_, tex, x0 + cx[i], y0 + ry[j], x0 + cx[i + 1], y0 + ry[j + 1], p.ox + cs[i],
             p.oy + rt[j], p.ox + cs[i + 1], p.oy + rt[j + 1], {1, 1, 1});
      }
    }
    if (!title.empty()) {
      // Sheet frames put the title left-aligned 10 pixels in, the others centre it; title_drop
      // sets the text's distance below the frame's top.
      if (type == 20) {
        text(p.title_colour, x + 10, y + h - p.title_drop, title);
      } else {
        text(p.title_colour, x + w / 2, y + h - p.title_drop, title, 1);
      }
    }
  }

  void frame1(int type, float xc, float yc, float w) {
    struct piece {
      float ox, oy, rw, h, cap, extra, shift;
    };
    static const piece table[] = {
        {1, 487, 100, 26, 10, 0, -3}, {102, 487, 100, 26, 20, 0, -3}, {304, 486, 52, 26, 10, 0, 0},
        {304, 459, 52, 26, 10, 0, 0}, {112, 161, 28, 16, 10, 0, 0},   {83, 161, 28, 16, 10, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},        {240, 242, 65, 24, 10, 0, 0},   {289, 219, 16, 16, 7, 0, 0},
        {262, 133, 51, 26, 10, 4, 0}, {357, 488, 68, 24, 26, 4, 0}};
    const piece& p = table[type];
    // The width becomes even, plus extra, and x0 centres it on the rounded xc: w = 300 at xc = 285
    // gives W = 300 and x0 = 135.
    const float W = 2 * std::round(w / 2) + p.extra, x0 = std::round(xc) - W / 2;
    const float y0 = yc + p.shift - p.h / 2, y1 = y0 + p.h;
    const float tile = p.rw - 2 * p.cap;
    quad(d_, a_, x0, y0, x0 + p.cap, y1, p.ox, p.oy, p.ox + p.cap, p.oy + p.h, {1, 1, 1});
    // Middle tiles of rw - 2 * cap texels repeat between the caps, and the last one is cut to fit.
    const int count = static_cast<int>((W - 2 * p.cap) / tile) + 1;
    for (int k = 0; k < count; ++k) {
      const float a = p.cap + k * tile, b = std::min(a + tile, W - p.cap);
      if (b <= a) break;
      quad(d_, a_, x0 + a, y0, x0 + b, y1, p.ox + p.cap, p.oy, p.ox + p.cap + (b - a), p.oy + p.h,
           {1, 1, 1});
    }
    quad(d_, a_, x0 + W - p.cap, y0, x0 + W, y1, p.ox + p.rw - p.cap, p.oy, p.ox + p.rw, p.oy + p.h,
         {1, 1, 1});
  }

  void icon(float x, float y, float w, float h, float s, float t, colour3 tint = {1, 1, 1}) {
    quad(d_, a_, x, y, x + w, y + h, s, t, s + w, t + h, tint);
  }

  void sheet_button(float x, float y, float u, float v, float w, float h, int tint, int state) {
    // Button states sit h + 1 texels apart in the sheet: a 22-high button in state 2 samples from
    // v - 46.
    const float dv = state * (h + 1);
    quad(d_, s_, x, y, x + w, y + h, u, v - dv, u + w, v - dv + h, mock_colour(tint));
  }

  void button(float x, float y, float w, const std::string& label, bool lit) {
    frame1(2, x, y, w);
    // The lit look is a second bar drawn over the plain one.
    if (lit) frame1(3, x, y, w);
    text(palette::label_text, x, y - 3, label, 1);
  }

  void check(float x, float y, bool on, const std::string& label, int look) {
    // look 0 and look 1 pick two icon sets in the atlas; the checked image sits 19 texels above
    // the unchecked one.
    const float s = look == 0 ? 139 : 83, t = look == 0 ? 178 : 123;
    icon(x - 9, y + 3 - 9, 18, 18, s, t);
    if (on) icon(x - 9, y + 3 - 9, 18, 18, s, t + 19);
    text(palette::label_text, x + 12, y, label);
  }

 private:
  canvas& d_;
  const canvas& a_;
  const canvas& s_;
};

void main_screen(canvas& c, const canvas& atlas, const canvas& sheet, const canvas& backdrop) {
  // c and the backdrop are both 1024 x 768 here, so the copied pixels line up.
  c.px = backdrop.px;
  mock m(c, atlas, sheet);
  m.frame1(9, 285, 89, 300);
  m.text(palette::list_text, 142, 86, "/home/pilot/Volarix 9/");
  m.sheet_button(10, 78, 513, 166, 126, 22, palette::image_tint, 1);
  quad(c, sheet, 0, 595, 128, 681, 644, 33, 772, 119, {1, 1, 1});
  quad(c, sheet, 29, 608, 93, 672, 0, 66, 64, 130, {1, 1, 1});
  m.frame2(20, 135, 600, 790, 72, "DVD: Volarix 9 Global Scenery");
  m.frame2(20, 935, 600, 80, 72, "Disk Reqmt");
  m.text(palette::pen_text, 954, 635, "1234.5 Meg");
  m.text(palette::pen_text, 154, 615, "I am installing this now...");
  m.sheet_button(960, 78, 780, 166, 51, 22, palette::image_tint, 0);
  m.frame2(20, 135, 32, 880, 40, "");
  m.text(palette::pen_text, 144, 58,
         "Reading and installing file Resources/default scenery/earth nav data.zip.");
  m.text(palette::pen_text, 144, 48,
         " 42.7% done with the DVD install, having installed 527.3 Meg of 1234.5 Meg for the DVD "
         "install.");
  m.text(palette::pen_text, 144, 38,
         "About 3 minutes left in the install, installing at 10512 kilobytes/second.");
  m.frame1(4, 574, 15, 884);
  // The track runs from x = 132 and is 884 wide, so at 42.7% X = int(377.47 + 132) = 509.
  const int X = static_cast<int>(0.427f * 884 + 132);
  // Centre 2 * round(160.25) = 320 and width 4 * round(94.25) = 376 place the fill from 132 to
  // 508, flush with the track's left end.
  m.frame1(5, 2 * std::round((X + 132) / 4.0f), 15, 4 * std::round((X - 132) / 4.0f));
}

void widget_screen(canvas& c, const canvas& atlas, const canvas& sheet) {
  fill(c, palette::background, 1, 0, 0, 1024, 768);
  mock m(c, atlas, sheet);
  m.frame2(11, 0, 0, 1024, 768, "General Preferences");
  m.icon(16 - 9, 768 - 10 - 9, 18, 18, 120, 178);
  m.icon(1024 - 16 - 9, 768 - 10 - 9, 18, 18, 120, 178);
  // Every glyph, in a few colours.
  std::string all;
  // all joins every glyph row; from its second character on, it is written five times in different
  // colours.
  for (const auto& row : glyph_row_chars) all += row;
  const int colours[] = {palette::pen_text, palette::list_text, palette::label_text,
                         palette::warning, palette::success};
  m.frame2(13, 30, 560, 964, 150, "The font");
  for (int k = 0; k < 5; ++k) m.text(colours[k], 40, 670 - 14 * k, all.substr(1));
  m.text(palette::pen_text, 40, 585,
         "The quick brown fox jumps over the lazy dog: 0123456789 (MWm%@) \xBFQu\xE9 pas\xF3?");
  // Labels, check boxes, radios, pop-up list, text field, buttons.
  m.frame2(12, 30, 300, 460, 220, "Settings");
  m.check(60, 480, true, "re-name the Skydock folder when done", 0);
  m.check(60, 458, false, "always ask for the Skydock folder on startup", 0);
  m.check(60, 436, true, "log installer actions", 0);
  m.check(60, 410, false, "Macintosh", 1);
  m.check(160, 410, false, "Windows", 1);
  m.check(260, 410, true, "Linux", 1);
  m.text(palette::label_text, 150, 380, "Operating System:", 2);
  m.frame1(10, 220 + 10, 380 + 5, 70 + 28);
  m.text(palette::menu_text, 220, 380, "Linux", 1);
  m.text(palette::label_text, 150, 350, "proxy host", 2);
  m.frame1(9, 160 + 200 / 2 - 2, 350 + 3, 200 + 10);
  m.text(palette::list_text, 160, 350, "proxy.example.org");
  m.button(110, 322, 100, "Cancel", false);
  m.button(230, 322, 100, "Select", true);
  // A list with icons and a slider, in its panel.
  m.frame2(16, 520, 300, 290, 220, "");
  const char* names[] = {"Aircraft",       "Airfoils",      "Global Scenery", "Resources",
                         "Cessna 172.acf", "NACA 2412.afl", "Missile.wpn",    "hangar.obj",
                         "Approach.sit",   "Replay.smo",    "Gyro.fms"};
  // kinds picks each row's icon, and icon_x holds that icon's texel column, indexed by kind rather
  // than by row.
  const int kinds[] = {1, 1, 1, 1, 3, 4, 5, 7, 9, 10, 11};
  const int icon_x[] = {0, 34, 0, 48, 62, 90, 0, 76, 0, 104, 118, 132};
  for (int k = 0; k < 11; ++k) {
    // Rows run downward 10 pixels apart from 490; row 2 gets a quarter-strength selection band.
    const float row_y = 500 - 10 - 10 * k;
    if (k == 2) fill(c, palette::list_selection, 0.25f, 520 + 18, row_y - 5, 290 - 22, 10);
    const int kind = kinds[k];
    m.icon(520 + 4, row_y - 6, 12, 12, icon_x[kind], 82);
    m.text(palette::list_text, 520 + 20, row_y - 3, names[k]);
  }
  // The scroll track is a 10-pixel end at each side, with 20-texel middle pieces between 310 and
  // 510 and the last piece trimmed to fit.
  quad(c, atlas, 826 - 10, 300, 826 + 10, 310, 102, 248, 122, 258, {1, 1, 1});
  for (float y = 310; y < 510; y += 20) {
    quad(c, atlas, 816, y, 836, std::min(y + 20, 510.0f), 102, 258, 122,
         258 + std::min(20.0f, 510 - y), {1, 1, 1});
  }
  quad(c, atlas, 816, 510, 836, 520, 102, 278, 122, 288, {1, 1, 1});
  m.icon(826 - 9, 520 + 8 - 11, 18, 22, 83, 266);
  m.icon(826 - 9, 470 - 12, 18, 24, 83, 240);
  m.icon(826 - 9, 300 - 10 - 11, 18, 22, 83, 216);
  // Glass panel, pop-up menu, progress.
  m.frame2(15, 30, 60, 460, 150, "Scanning");
  m.text(palette::glass_text, 42, 180, "Currently SCANNING the directory text file.");
  m.text(palette::untinted, 42, 160, "Reading the manifest of Volarix 9 Global Scenery...");
  m.frame1(4, 260, 100, 440);
  m.frame1(5, 185, 100, 290);
  m.frame2(17, 560, 90, 160, 120, "");
  const char* items[] = {"Macintosh", "Windows", "Linux", "-", "Other..."};
  for (int k = 0; k < 5; ++k) {
    const float y1 = 190 - 24 * k;
    // A '-' item is drawn as a dark and a light one-pixel rule instead of text.
    if (items[k][0] == '-') {
      fill(c, palette::menu_rule_dark, 1, 560, y1 + 12, 160, 1);
      fill(c, palette::menu_rule_light, 1, 560, y1 + 11, 160, 1);
      continue;
    }
    if (k == 1) fill(c, palette::menu_highlight, 0.25f, 560, y1 - 4, 160, 22);
    m.text(palette::menu_text, 566, y1 + 3, items[k]);
  }
  m.frame2(19, 760, 90, 230, 120, "");
  m.text(palette::glass_text, 772, 190, "Help: hold the pointer still over");
  m.text(palette::glass_text, 772, 176, "any control to read what it does.");
  // Seven 30 x 30 cells, 32 texels apart in two texel rows, are laid out as two rows.
  for (int k = 0; k < 7; ++k) {
    quad(c, atlas, 770 + 32 * k, 110, 800 + 32 * k, 140, 168 + 32 * k, 293, 198 + 32 * k, 323,
         {1, 1, 1});
    quad(c, atlas, 770 + 32 * k, 145, 800 + 32 * k, 175, 168 + 32 * k, 325, 198 + 32 * k, 355,
         {1, 1, 1});
  }
  m.frame1(1, 512, 728, 1024);
  m.text(palette::subtitle_text, 512, 725, "Title bar", 1);
  m.sheet_button(760, 40, 832, 166, 85, 22, palette::image_tint, 0);
  m.sheet_button(860, 40, 918, 166, 59, 22, palette::image_tint, 1);
  m.sheet_button(930, 40, 780, 166, 51, 22, palette::image_tint, 2);
}

canvas on_background(const canvas& src, rgba bg) {
  canvas out(src.width, src.height);
  // An opaque colour lies under the image, so its transparent parts show as that colour.
  out.fill({0, 0, out.width, out.height}, bg);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const rgba p = src.get(x, y);
      out.blend(x, y, p, 1);
    }
  }
  return out;
}

canvas zoom(const canvas& src, int factor) {
  canvas out(src.width * factor, src.height * factor);
  for (int y = 0; y < out.height; ++y) {
    // Nearest-neighbour enlargement: each source pixel becomes a factor x factor block.
    for (int x = 0; x < out.width; ++x) out.set(x, y, src.get(x / factor, y / factor));
  }
  return out;
}

}  // namespace

bool write_previews(const canvas& atlas, const canvas& sheet, const canvas& backdrop,
                    const std::string& dir) {
  canvas main_mock(1024, 768), widgets(1024, 768);
  main_screen(main_mock, atlas, sheet, backdrop);
  widget_screen(widgets, atlas, sheet);
  const rgba grey = hex(0x6B7785);
  // Only the atlas is doubled. Each later write runs even after a failure, because the write comes
  // before && ok.
  bool ok = write_png(zoom(on_background(atlas, grey), 2), dir + "/interface_atlas.png");
  ok = write_png(on_background(sheet, grey), dir + "/button_sheet.png") && ok;
  ok = write_png(backdrop, dir + "/full_screen.png") && ok;
  ok = write_png(main_mock, dir + "/main_screen_mock.png") && ok;
  ok = write_png(widgets, dir + "/widgets_mock.png") && ok;
  return ok;
}
