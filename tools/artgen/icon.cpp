// The installer's desktop icon, cut from the committed image-button sheet, so
// that the icon shows exactly the pixels the program embeds.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/artgen/art.h"

namespace {

// Reads any 8- or 16-bit PNG into `into` as 8-bit RGBA, bottom row first; no
// gamma transformation, so the pixels stay as they are stored.
bool read_png_file(const std::string& path, canvas& into) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    into = canvas(w, h);
    rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[y] = &into.px[static_cast<size_t>(h - 1 - y) * w * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace

bool write_icon(const std::string& sheet_path, const std::string& out_path) {
  canvas sheet(0, 0);
  const rect cell = sheet_icon_cell;
  if (!read_png_file(sheet_path, sheet) || sheet.width < cell.x1 || sheet.height < cell.y1) {
    std::fprintf(stderr, "artgen: cannot read the image-button sheet %s\n", sheet_path.c_str());
    return false;
  }
  canvas icon(cell.x1 - cell.x0, cell.y1 - cell.y0);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) icon.set(x, y, sheet.get(cell.x0 + x, cell.y0 + y));
  }
  return write_png(icon, out_path);
}
