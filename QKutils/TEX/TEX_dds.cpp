/*
 * Checks a DDS header and describes its pixels without copying them. format_of turns the
 * pixel-format flags and four-character code into a GL format. read_dds_header reads the size and
 * mip flags and confirms the data holds every byte image_bytes expects, then points pixels just
 * past the header.
 */
#include "QKutils/TEX/TEX_dds.h"

#include <cstdint>
#include <cstring>

namespace {

// Bytes before the pixel data: the magic and the fixed header together.
constexpr size_t header_bytes = 128;
constexpr uint32_t flag_mipmap_count = 0x20000;
constexpr uint32_t caps_mipmap = 0x400000;
constexpr uint32_t pf_alpha_pixels = 0x1;
constexpr uint32_t pf_fourcc = 0x4;
constexpr uint32_t pf_rgb = 0x40;

uint32_t word_at(const unsigned char* p, size_t at) {
  return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
         static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

int format_of(const unsigned char* h) {
  const uint32_t pf = word_at(h, 80);
  // A four-character code other than the three DXT ones yields 0, which the caller refuses as an
  // unknown pixel format.
  if (pf & pf_fourcc) {
    if (std::memcmp(h + 84, "DXT1", 4) == 0) return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    if (std::memcmp(h + 84, "DXT3", 4) == 0) return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    if (std::memcmp(h + 84, "DXT5", 4) == 0) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    return 0;
  }
  if (pf & pf_rgb) return (pf & pf_alpha_pixels) ? GL_BGRA : GL_BGR;
  return 0;
}

}  // namespace

int read_dds_header(const std::string& /*name*/, byte_view data, ImageDesc& desc,
                    const unsigned char*& pixels, codec_report& report) {
  report.unit = "QKutils/TEX/TEX_dds";
  if (data.size() < header_bytes) return report.fail(codec_no_data, "shorter than a DDS header");
  if (std::memcmp(data.begin, "DDS ", 4) != 0) return report.fail(codec_wrong_format, "not DDS");
  const unsigned char* h = data.begin;
  ImageDesc d;
  d.format = format_of(h);
  if (d.format == 0) return report.fail(codec_wrong_format, "unknown pixel format");
  // The header stores the height before the width.
  const uint32_t width = word_at(h, 16), height = word_at(h, 12);
  if (width < 1 || height < 1 || width > max_image_side || height > max_image_side) {
    return report.fail(codec_bad_size, "impossible size");
  }
  d.width = static_cast<int>(width);
  d.height = static_cast<int>(height);
  // Both the mip-count flag and the mipmap caps bit must be set; otherwise only the top level is
  // counted and used.
  d.mipmapped = (word_at(h, 8) & flag_mipmap_count) && (word_at(h, 108) & caps_mipmap) ? 1 : 0;
  // A file cut short would make the uploads read past the mapping.
  if (image_bytes(d) > data.size() - header_bytes) return report.fail(codec_damaged, "cut short");
  // data.size() is at least header_bytes here, so the subtraction above cannot wrap. For DXT1 8x8
  // with mips the levels need 32 + 8 + 8 + 8 = 56 bytes.
  desc = d;
  pixels = data.begin + header_bytes;
  return codec_ok;
}
