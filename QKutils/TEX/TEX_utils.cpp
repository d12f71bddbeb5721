/*
 * Size arithmetic and in-place pixel work for the texture readers. gamma_table builds its table
 * once through a function-local static and is the only shared state. image_bytes, layout_rows and
 * prepare_target size buffers. reduce_image and set_row_length rework uncompressed pixels in
 * place, and flip_image turns each mip level upside down. For S3TC data the flip is done block by
 * block: block rows are reversed, then the texel rows inside each block, and the colour endpoints
 * are gamma-corrected in a way that keeps each DXT1 block's mode.
 */
#include "QKutils/TEX/TEX_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/OOPS_cpp/xmap.h"

namespace {

ALERT_UNIT("QKutils/TEX/TEX_utils");

std::array<uint8_t, 256> make_gamma_table() {
  std::array<uint8_t, 256> t{};
  // exponent is 1.8 / 2.2, about 0.818. Entry 128 is 255 x 0.502^0.818, about 145.1, stored as
  // 145; entries 0 and 255 stay put.
  const double exponent = art_gamma / display_gamma;
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<uint8_t>(255.0 * std::pow(i / 255.0, exponent) + 0.5);
  }
  return t;
}

int block_bytes(int format) {
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
      return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return 16;
    default:
      return 0;
  }
}

bool is_dxt1(int format) {
  return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
}

size_t level_bytes(int format, int w, int h, int pad) {
  const size_t sw = static_cast<size_t>(w), sh = static_cast<size_t>(h);
  // One block per started 4x4 tile: DXT5 at 10x6 gives 3 x 2 blocks of 16 bytes, 96.
  if (const int bb = block_bytes(format)) return ((sw + 3) / 4) * ((sh + 3) / 4) * bb;
  if (format == GL_DEPTH_COMPONENT) return 4 * sw * sh;
  const int b = pixel_bytes(format);
  // Unknown formats give 0, which image_bytes and flip_image pass on.
  return b ? sh * (b * sw + static_cast<size_t>(pad)) : 0;
}

int log2_of(int n) {
  int s = 0;
  while ((1 << (s + 1)) <= n) ++s;
  return s;
}

uint16_t read16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void write16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

uint16_t gamma_565(uint16_t c) {
  const auto& t = gamma_table();
  const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  // Each 5- or 6-bit field is widened to 8 bits by repeating its top bits (red 31 becomes 255)
  // before the lookup, then truncated back below.
  const int r8 = t[(r << 3) | (r >> 2)], g8 = t[(g << 2) | (g >> 4)], b8 = t[(b << 3) | (b >> 2)];
  return static_cast<uint16_t>(((r8 >> 3) << 11) | ((g8 >> 2) << 5) | (b8 >> 3));
}

// Swaps palette entries 0 and 1 of every index, and 2 and 3 too in four-colour mode.
void remap_indices(unsigned char* idx, bool four_colour) {
  for (int i = 0; i < 4; ++i) {
    unsigned char v = idx[i];
    unsigned char out = 0;
    for (int p = 0; p < 4; ++p) {
      int k = (v >> (2 * p)) & 3;
      // Swapping the endpoints swaps colours 0 and 1, and in four-colour mode the two blends 2 and
      // 3 as well. In three-colour mode index 2 is the midpoint and 3 the transparent one, so both
      // keep their meaning.
      if (four_colour || k < 2) k ^= 1;
      out = static_cast<unsigned char>(out | (k << (2 * p)));
    }
    idx[i] = out;
  }
}

// Gamma-corrects the two endpoints of a colour block.  For DXT1 the order of
// the endpoints is the block's mode, so it is kept: swapped back (with the
// indices remapped) or, when they became equal in four-colour mode, moved
// apart by one step of the 565 grid.
void gamma_colour_block(unsigned char* block, bool keep_mode) {
  const uint16_t c0 = read16(block), c1 = read16(block + 2);
  uint16_t n0 = gamma_565(c0), n1 = gamma_565(c1);
  if (keep_mode) {
    // A DXT1 block is four-colour when its first endpoint is greater than its second.
    const bool four_colour = c0 > c1;
    if (four_colour && n0 == n1) {
      // Bumping the blue field of n0 makes n0 > n1 again. When blue is already 31, n1's blue (also
      // 31) drops to 30 instead.
      if ((n0 & 31) < 31) {
        ++n0;
      } else {
        --n1;
      }
    } else if (four_colour ? n0 < n1 : n0 > n1) {
      std::swap(n0, n1);
      remap_indices(block + 4, four_colour);
    }
  }
  write16(block, n0);
  write16(block + 2, n1);
}

// Reverses the first `rows` rows of a block's index data.
void flip_colour_rows(unsigned char* idx, int rows) {
  for (int r = 0; r < rows / 2; ++r) std::swap(idx[r], idx[rows - 1 - r]);
}

void flip_dxt3_alpha(unsigned char* a, int rows) {
  for (int r = 0; r < rows / 2; ++r) {
    // Each texel row of DXT3 alpha is 2 bytes, four 4-bit values.
    std::swap(a[2 * r], a[2 * (rows - 1 - r)]);
    std::swap(a[2 * r + 1], a[2 * (rows - 1 - r) + 1]);
  }
}

void flip_dxt5_alpha(unsigned char* a, int rows) {
  uint64_t bits = 0;
  // Bytes 0 and 1 hold the two alpha endpoints and are left alone. The next 48 bits are 3-bit
  // indices, 12 bits per texel row, and rows at or past `rows` keep their place.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(a[2 + i]) << (8 * i);
  uint64_t out = bits;
  for (int r = 0; r < rows; ++r) {
    const uint64_t row = (bits >> (12 * r)) & 0xFFF;
    const int to = rows - 1 - r;
    out &= ~(static_cast<uint64_t>(0xFFF) << (12 * to));
    out |= row << (12 * to);
  }
  for (int i = 0; i < 6; ++i) a[2 + i] = static_cast<unsigned char>(out >> (8 * i));
}

// Flips one block in place: alpha rows, colour rows, then the endpoints.
// Returns whether it is a DXT1 block in three-colour mode.
bool flip_block(unsigned char* block, int format, int rows) {
  unsigned char* colour = block;
  if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
    flip_dxt3_alpha(block, rows);
    colour = block + 8;
  } else if (format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
    flip_dxt5_alpha(block, rows);
    colour = block + 8;
  }
  // The colour block is two 16-bit endpoints followed by four index bytes, one per texel row.
  flip_colour_rows(colour + 4, rows);
  if (gamma_correction) gamma_colour_block(colour, is_dxt1(format));
  // Read after the gamma step; since the mode is kept, the result is the same as for the block's
  // original endpoints.
  return is_dxt1(format) && read16(colour) <= read16(colour + 2);
}

void flip_rows(unsigned char* p, size_t row, int h) {
  std::vector<unsigned char> tmp(row);
  // For odd h the middle row stays where it is.
  for (int r = 0; r < h / 2; ++r) {
    unsigned char* a = p + r * row;
    unsigned char* b = p + (h - 1 - r) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

bool flip_dxt_level(int format, int w, int h, unsigned char* p) {
  const int bb = block_bytes(format);
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  // Reversing whole block rows first, then the texel rows inside each block, reverses the level's
  // texel rows.
  flip_rows(p, static_cast<size_t>(bw) * bb, bh);  // block rows
  // A level less than one block high holds only its first h rows.
  const int rows = h < 4 ? h : 4;
  bool transparent = false;
  for (size_t i = 0; i < static_cast<size_t>(bw) * bh; ++i) {
    transparent |= flip_block(p + i * bb, format, rows);
  }
  return transparent;
}

}  // namespace

const std::array<uint8_t, 256>& gamma_table() {
  // Function-local static: built once, on first call, even when several threads call at once.
  static const std::array<uint8_t, 256> table = make_gamma_table();
  return table;
}

byte_view view_of(const xmap& file) {
  // A missing file has no begin, so the view's size() is 0.
  return {reinterpret_cast<const unsigned char*>(file.begin()),
          reinterpret_cast<const unsigned char*>(file.end())};
}

int pixel_bytes(int format) {
  switch (format) {
    case GL_RGBA:
    case GL_BGRA:
    case GL_DEPTH_COMPONENT:
      return 4;
    case GL_RGB:
    case GL_BGR:
      return 3;
    case GL_ALPHA:
      return 1;
    default:
      return 0;
  }
}

bool is_dxt_format(int format) {
  return block_bytes(format) != 0;
}

size_t image_bytes(const ImageDesc& desc) {
  int w = desc.width, h = desc.height;
  if (w <= 0 || h <= 0) return 0;
  size_t total = level_bytes(desc.format, w, h, desc.pad);
  if (!desc.mipmapped) return total;
  // Each halving floors a side at 1, down to 1x1. RGBA 4x2 with mips and no pad gives 32 + 8 + 4 =
  // 44 bytes.
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    total += level_bytes(desc.format, w, h, desc.pad);
  }
  return total;
}

int next_power_of_two(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

row_layout layout_rows(int width, int height, int bytes_per_pixel, int desired_row_width,
                       bool power_of_two) {
  row_layout l;
  l.rows = height;
  // power_of_two overrides the desired width. RGB 100x60 gives pad 3 x 28 = 84, row_bytes 384 and
  // 64 rows.
  if (power_of_two) {
    l.pad = bytes_per_pixel * (next_power_of_two(width) - width);
    l.rows = next_power_of_two(height);
  } else if (desired_row_width > width) {
    // A desired width below the image's would mean rows overlapping each other.
    l.pad = bytes_per_pixel * (desired_row_width - width);
  }
  l.row_bytes = static_cast<size_t>(bytes_per_pixel) * width + l.pad;
  return l;
}

bool prepare_target(pixel_target& target, const row_layout& layout, int height) {
  const size_t total = layout.total();
  if (target.buffer) {
    if (total > target.capacity) return false;
    // A buffer with no pad and no extra rows is fully overwritten by the reader, so it is only
    // zeroed when there are spare bytes.
    if (layout.pad > 0 || layout.rows > height) std::memset(target.buffer, 0, total);
  } else {
    // An owned buffer is always freshly zeroed to the exact size.
    target.owned.assign(total, 0);
  }
  return true;
}

void reduce_image(ImageDesc& desc, unsigned char* pixels, int factor_x, int factor_y) {
  if (is_dxt_format(desc.format)) {
    ALERT(t_alert, "Illegal format!", "reduce_image", "", "");
    return;
  }
  const int b =
      pixel_bytes(desc.format) == 3 || pixel_bytes(desc.format) == 4 ? pixel_bytes(desc.format) : 1;
  // Factors are powers of two and never larger than the image.
  const int sx = std::min(log2_of(std::max(factor_x, 1)), log2_of(std::max(desc.width, 1)));
  const int sy = std::min(log2_of(std::max(factor_y, 1)), log2_of(std::max(desc.height, 1)));
  const int fx = 1 << sx, fy = 1 << sy;
  if (fx == 1 && fy == 1) return;
  const int ow = desc.width / fx, oh = desc.height / fy;
  const size_t in_row = static_cast<size_t>(desc.width) * b + desc.pad;
  const size_t out_row = static_cast<size_t>(ow) * b + desc.pad;
  // Works in place: every output byte lies before every input byte still to be read, because
  // out_row is at most in_row and input rows advance fy times faster.
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      for (int c = 0; c < b; ++c) {
        uint32_t sum = 0;
        for (int j = 0; j < fy; ++j) {
          const unsigned char* src = pixels + (static_cast<size_t>(y) * fy + j) * in_row;
          for (int i = 0; i < fx; ++i) sum += src[(static_cast<size_t>(x) * fx + i) * b + c];
        }
        // The shift divides the sum by fx x fy: a 2x2 box of 10, 20, 30, 40 gives 25.
        pixels[y * out_row + static_cast<size_t>(x) * b + c] =
            static_cast<unsigned char>(sum >> (sx + sy));
      }
    }
  }
  desc.width = ow;
  desc.height = oh;
}

void set_row_length(ImageDesc& desc, unsigned char* pixels, int row_width, int rows) {
  const size_t b = static_cast<size_t>(pixel_bytes(desc.format));
  if (b == 0 || desc.width < 1 || desc.height < 1) return;
  const size_t image_row = b * desc.width;
  const size_t old_row = image_row + desc.pad;
  // new_row never drops below the image's own row. RGB width 10 with pad 2 and row_width 16 turns
  // 32-byte rows into 48-byte ones.
  const size_t new_row = b * std::max(row_width, desc.width);
  const int h = desc.height;
  auto move_row = [&](int y) {
    unsigned char* to = pixels + y * new_row;
    std::memmove(to, pixels + y * old_row, image_row);
    // memmove because the old and new places of one row may overlap; the tail after the image is
    // zeroed.
    std::memset(to + image_row, 0, new_row - image_row);
  };
  // Longer rows move from the last one down, shorter ones from the first up,
  // so that no row is overwritten before it has moved.
  if (new_row > old_row) {
    for (int y = h - 1; y >= 0; --y) move_row(y);
  } else {
    for (int y = 0; y < h; ++y) move_row(y);
  }
  // Rows between the image's height and `rows` are zeroed whole.
  if (rows > h) std::memset(pixels + h * new_row, 0, (rows - h) * new_row);
  // In the example above pad becomes 48 - 30 = 18.
  desc.pad = static_cast<int>(new_row - image_row);
}

bool flip_image(const ImageDesc& desc, unsigned char* pixels) {
  const bool dxt = is_dxt_format(desc.format);
  if (!dxt && pixel_bytes(desc.format) == 0) {
    ALERT(t_alert, "Illegal format!", "", "", "");
    return false;
  }
  bool transparent = false;
  int w = desc.width, h = desc.height;
  unsigned char* p = pixels;
  // Without mips the loop ends after the top level; with mips it walks down to 1x1, halving each
  // side but never below 1.
  while (w > 0 && h > 0) {
    if (dxt) {
      transparent |= flip_dxt_level(desc.format, w, h, p);
    } else {
      // Uncompressed rows include their pad bytes, so the padding moves with its row.
      flip_rows(p, static_cast<size_t>(w) * pixel_bytes(desc.format) + desc.pad, h);
    }
    // p steps over exactly the bytes image_bytes counts for this level, so each level starts where
    // the previous one ends.
    p += level_bytes(desc.format, w, h, desc.pad);
    if (!desc.mipmapped || (w == 1 && h == 1)) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return transparent;
}
