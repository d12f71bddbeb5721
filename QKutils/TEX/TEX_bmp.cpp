/*
 * Decodes an uncompressed 24-bit BMP held in memory into the texture layout of TEX_utils.
 * read_header pulls the few fields read_bmp needs through field_reader, which reads any field past
 * the end as 0. read_bmp checks the size, sizes the target with layout_rows and prepare_target,
 * and hands each row to convert_row. convert_row gamma-corrects RGB and RGBA output and averages
 * to one byte for alpha output. Problems that do not stop the decode become notes in the report.
 */
#include "QKutils/TEX/TEX_bmp.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char* unit_name = "QKutils/TEX/TEX_bmp";

// Reads little-endian fields; a field that runs past the end reads as 0.
struct field_reader {
  byte_view data;
  size_t pos = 0;
  // pos advances even when the field does not fit, so once one field runs past the end every later
  // field also reads 0.
  uint32_t read(int bytes) {
    uint32_t v = 0;
    if (pos + bytes <= data.size()) {
      for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(data.begin[pos + i]) << (8 * i);
    }
    pos += bytes;
    return v;
  }
};

struct bmp_header {
  uint32_t offset = 0;
  int32_t width = 0, height = 0;
  uint32_t bit_count = 0, compression = 0;
};

bmp_header read_header(byte_view data) {
  field_reader f{data};
  bmp_header h;
  f.read(2);  // magic
  f.read(4);  // file size
  f.read(2);  // reserved
  // With these sizes the pixel data offset sits at byte 10, width at 18, height at 22, depth at 28
  // and compression at 30.
  f.read(2);
  h.offset = f.read(4);
  f.read(4);  // information header size
  h.width = static_cast<int32_t>(f.read(4));
  h.height = static_cast<int32_t>(f.read(4));
  f.read(2);  // planes
  h.bit_count = f.read(2);
  h.compression = f.read(4);
  return h;
}

void note(codec_report& r, int line, const char* text, const std::string& detail,
          const std::string& name) {
  r.notes.push_back({line, text, detail, name});
}

std::string size_text(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Converts one source row starting at byte `start`; bytes past the end read as 0.
void convert_row(byte_view data, size_t start, int width, int format, unsigned char* out) {
  const auto& gamma = gamma_table();
  for (int x = 0; x < width; ++x) {
    const size_t at = start + 3 * static_cast<size_t>(x);
    const bool inside = at + 3 <= data.size();
    const unsigned char* s = inside ? data.begin + at : nullptr;
    // The file stores each pixel as blue, green, red, and these three bytes are read in that
    // order.
    const int b = inside ? s[0] : 0, g = inside ? s[1] : 0, r = inside ? s[2] : 0;
    if (format == GL_RGB || format == GL_RGBA) {
      // In RGBA output pure magenta (255, 0, 255) is a colour key: that texel becomes all zero,
      // alpha included, and every other texel gets alpha 255.
      const bool key = format == GL_RGBA && r == 255 && g == 0 && b == 255;
      const int k = format == GL_RGBA ? 4 : 3;
      unsigned char* o = out + static_cast<size_t>(x) * k;
      o[0] = key ? 0 : gamma_correction ? gamma[r] : r;
      o[1] = key ? 0 : gamma_correction ? gamma[g] : g;
      o[2] = key ? 0 : gamma_correction ? gamma[b] : b;
      if (k == 4) o[3] = key ? 0 : 255;
    } else {
      // Alpha output is the plain average of the three bytes, without gamma; (30, 60, 90) gives
      // 60.
      out[x] = static_cast<unsigned char>((r + g + b) / 3);
    }
  }
}

}  // namespace

int read_bmp(const std::string& name, byte_view data, pixel_target& dest, int desired_format,
             int desired_row_width, bool power_of_two, ImageDesc& desc, codec_report& report) {
  report.unit = unit_name;
  if (data.size() == 0) return report.fail(codec_no_data, "no data");
  const bmp_header h = read_header(data);
  int format = desired_format;
  if (format != GL_RGB && format != GL_RGBA && format != GL_ALPHA) {
    note(report, __LINE__, "Illegal desired format for bmp.", "", name);
    // From here on any illegal request is decoded as one byte per pixel.
    format = GL_ALPHA;
  }
  if (h.bit_count != 24)
    note(report, __LINE__, "Wrong bitmap color depth for texture!", "We need 24-bit color.", name);
  if (h.compression != 0) note(report, __LINE__, "Bitmap is compressed!", "", name);

  // A negative height marks rows stored top first; -2147483648 has no int
  // opposite and is refused as a height of 0.
  const int width = h.width, height = h.height == INT32_MIN ? 0 : std::abs(h.height);
  if (width < 1 || height < 1 || width > max_image_side || height > max_image_side) {
    note(report, __LINE__, "Bitmap has an impossible size!", size_text(h.width, h.height), name);
    return report.fail(codec_bad_size, "impossible size");
  }
  const int bpp = pixel_bytes(format);
  const row_layout layout = layout_rows(width, height, bpp, desired_row_width, power_of_two);
  if (!prepare_target(dest, layout, height)) {
    note(report, __LINE__, "Image too large for its buffer!", size_text(width, height), "");
    return report.fail(codec_buffer_small, "buffer too small");
  }

  // Source rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
  const size_t src_row = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  for (int r = 0; r < height; ++r) {
    // Output row r counts from the bottom. For a top-first file (negative height) it comes from
    // stored row height-1-r, so with height -3 output row 0 comes from stored row 2.
    const int stored = h.height < 0 ? height - 1 - r : r;
    const size_t start = h.offset + static_cast<size_t>(stored) * src_row;
    convert_row(data, start, width, format, dest.data() + r * layout.row_bytes);
  }
  // The BMP reader never delivers mip levels, and pad is whatever layout_rows chose.
  desc = ImageDesc{format, width, height, layout.pad, 0};
  return codec_ok;
}
