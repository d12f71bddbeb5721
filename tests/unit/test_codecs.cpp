// The image readers and pixel utilities, over fixtures the tests write:
// BMP and PNG files in memory, DDS headers, hand-made DXT blocks.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "QKutils/TEX/TEX_bmp.h"
#include "QKutils/TEX/TEX_dds.h"
#include "QKutils/TEX/TEX_png.h"
#include "QKutils/TEX/TEX_utils.h"

namespace {

using bytes = std::vector<unsigned char>;

// Spans the vector from its first byte to one past its last.
byte_view view(const bytes& b) {
  return {b.data(), b.data() + b.size()};
}

// Alerts write their small report files into the working folder: keep it temporary.
class Codecs : public ::testing::Test {
 protected:
  // Each test runs in its own mkdtemp folder; getcwd with a null buffer allocates the old path,
  // which TearDown frees after changing back to it.
  void SetUp() override {
    char tmpl[] = "/tmp/codecs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    free(old_);
    // The folder is removed through the shell, its path single-quoted.
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
  char* old_ = nullptr;
};

// Little-endian, as BMP and DDS headers store their fields; put32 writes the low half first.
void put16(bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A 24-bit BMP; `pixels` holds r, g, b triples, stored (bottom) row first.
bytes make_bmp(int w, int h, const std::vector<int>& pixels, int bit_count = 24) {
  // Rows are padded to a multiple of four bytes: a width of 3 gives 9 bytes, stored as 12.
  const int row = (w * 3 + 3) & ~3;
  // A negative height marks top-down rows; the buffer still holds the absolute number of rows.
  const int rows = h < 0 ? -h : h;
  // 54 bytes are the 14-byte file header plus the 40-byte info header.
  bytes b(54 + static_cast<size_t>(row) * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Offsets: 2 file size, 10 pixel-data offset, 14 info-header size, 18 width, 22 height, 26
  // planes, 28 bits per pixel; compression at 30 stays 0.
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, static_cast<uint32_t>(bit_count));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t src = 3 * (static_cast<size_t>(y) * w + x);
      // Pixels not supplied stay zero, so make_bmp(2, 2, {}) is an all-black image.
      if (src + 2 >= pixels.size()) continue;
      unsigned char* p = &b[54 + static_cast<size_t>(y) * row + 3 * x];
      // BMP stores each pixel as blue, green, red.
      p[0] = static_cast<unsigned char>(pixels[src + 2]);
      p[1] = static_cast<unsigned char>(pixels[src + 1]);
      p[2] = static_cast<unsigned char>(pixels[src]);
    }
  }
  return b;
}

struct png_spec {
  int width = 0, height = 0, colour = PNG_COLOR_TYPE_RGB, depth = 8;
  bytes rows;        // top row first, packed as libpng expects
  double gamma = 0;  // 0: no gAMA chunk
  std::vector<png_color> palette;
  bytes trans;  // tRNS entries for a palette
};

// Sets only the fields most tests need; palette and tRNS are filled in afterwards on the returned
// spec.
png_spec png_of(int w, int h, int colour, int depth, bytes rows, double gamma = 0) {
  png_spec s;
  s.width = w;
  s.height = h;
  s.colour = colour;
  s.depth = depth;
  s.rows = std::move(rows);
  s.gamma = gamma;
  return s;
}

// libpng write callback: the io pointer is the output vector handed to png_set_write_fn.
void append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered outside the vector, so a flush has nothing to do.
void no_flush(png_structp) {}

bytes make_png(const png_spec& s) {
  bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point, and the caller then gets an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, no_flush);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.trans.empty()) {
    png_set_tRNS(png, info, s.trans.data(), static_cast<int>(s.trans.size()), nullptr);
  }
  png_write_info(png, info);
  // The stride comes from the data: a 2 x 2 RGB spec with 12 bytes gives 6, and a 1-bit 3-pixel
  // row packed in one byte gives 1.
  const size_t row = s.rows.size() / s.height;
  for (int y = 0; y < s.height; ++y) png_write_row(png, &s.rows[y * row]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Decodes with a fixed file name and a desired width of 0, discarding the report; follow and pot
// pass straight to read_png.
int decode_png(const bytes& file, int format, bool follow, ImageDesc& d, pixel_target& t,
               bool pot = false) {
  codec_report r;
  return read_png("t.png", view(file), t, format, 0, pot, follow, d, r);
}

}  // namespace

// ---- utilities -------------------------------------------------------------

TEST(CodecUtils, GammaTableEntries) {
  // The table never decreases and keeps both ends, 0 to 0 and 255 to 255, while 1 rises to 3 and
  // 128 to 145; correction is on by default.
  const auto& g = gamma_table();
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], 3);
  EXPECT_EQ(g[128], 145);
  EXPECT_EQ(g[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_GE(g[i], g[i - 1]) << i;
  EXPECT_TRUE(gamma_correction);
}

// The numbers after the format are width, height, pad and mipmapped, and pad is bytes added to
// each row: RGB 3 x 2 with pad 1 is 2 rows of 9 + 1. The depth case is 4 x 4 x 4 = 64, its pad not
// counted. DXT sizes round up to 4 x 4 blocks of 8 (DXT1) or 16 bytes, so 5 x 5 is 2 x 2 blocks.
// Mipmapped sizes add each halved level down to 1 x 1, a DXT level taking at least one block; an
// unknown format gives 0.
TEST(CodecUtils, ImageBytes) {
  const struct {
    ImageDesc d;
    size_t want;
  } cases[] = {
      {{GL_RGB, 3, 2, 1, 0}, 2 * (9 + 1)},
      {{GL_BGR, 3, 2, 0, 0}, 18},
      {{GL_RGBA, 5, 3, 4, 0}, 3 * (20 + 4)},
      {{GL_BGRA, 2, 2, 0, 0}, 16},
      {{GL_ALPHA, 7, 2, 1, 0}, 16},
      {{GL_DEPTH_COMPONENT, 4, 4, 9, 0}, 64},
      {{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 0}, 4 * 8},
      {{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1, 1, 0, 0}, 8},
      {{GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 8, 4, 0, 0}, 32},
      {{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 0}, 16},
      {{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 1}, 32 + 8 + 8 + 8},
      {{GL_RGBA, 4, 2, 0, 1}, 32 + 8 + 4},
      {{GL_RGB, 1, 4, 0, 1}, 12 + 6 + 3},
      {{GL_LUMINANCE, 4, 4, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image_bytes(c.d), c.want) << std::hex << c.d.format << std::dec << " " << c.d.width
                                        << "x" << c.d.height << " mip " << c.d.mipmapped;
  }
}

TEST(CodecUtils, RowLayout) {
  // Traced for a 3 x 5 image of 4-byte pixels rounded to powers of two: 4 x 8 pixels, so each row
  // gains one 4-byte pixel of pad and is 16 bytes. The second call widens 3 pixels of 3 bytes to a
  // desired 10, a pad of (10 - 3) x 3 = 21 bytes, keeping the height.
  const row_layout pot = layout_rows(3, 5, 4, 0, true);
  EXPECT_EQ(pot.pad, 4);
  EXPECT_EQ(pot.rows, 8);
  EXPECT_EQ(pot.row_bytes, 16u);
  const row_layout wide = layout_rows(3, 5, 3, 10, false);
  EXPECT_EQ(wide.pad, 21);
  EXPECT_EQ(wide.rows, 5);
  // A desired width below the image's never makes rows overlap.
  EXPECT_EQ(layout_rows(8, 2, 1, 4, false).pad, 0);
}

// The first output pixel averages the left 2 x 2 block, red (0 + 4 + 8 + 12) / 4 = 6; the second
// gives red (100 + 200 + 100 + 104) / 4 = 126 and alpha (255 x 3 + 251) / 4 = 254.
TEST(CodecUtils, ReduceAveragesBlocksInPlace) {
  // 4 x 2 RGBA, reduced by 2 x 2 to 2 x 1.
  bytes px = {0, 0,  0,  0,  4,  8,  12, 16, 100, 0, 0, 255, 200, 0, 0, 255,
              8, 16, 24, 32, 12, 24, 36, 48, 100, 0, 0, 255, 104, 0, 0, 251};
  ImageDesc d{GL_RGBA, 4, 2, 0, 0};
  reduce_image(d, px.data(), 2, 2);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.height, 1);
  const bytes want = {6, 12, 18, 24, 126, 0, 0, 254};
  EXPECT_EQ(bytes(px.begin(), px.begin() + 8), want);

  // RGB rows with padding keep their pad; a factor larger than the image is capped.
  bytes rgb = {10, 20, 30, 30, 40, 50, 9, 9, 90, 80, 70, 70, 60, 50, 9, 9};
  // Rows are 2 pixels of 3 bytes plus 2 pad bytes; the factor 4 is capped at the width 2, and the
  // new 1-pixel rows keep their pad, so the second row starts at byte 3 + 2 = 5, with (90 + 70) /
  // 2 = 80 first.
  ImageDesc r{GL_RGB, 2, 2, 2, 0};
  reduce_image(r, rgb.data(), 4, 1);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(bytes(rgb.begin(), rgb.begin() + 3), (bytes{20, 30, 40}));
  EXPECT_EQ(bytes(rgb.begin() + 5, rgb.begin() + 8), (bytes{80, 70, 60}));

  // BGRA is four bytes a pixel too.
  bytes bgra = {0, 0, 0, 0, 2, 4, 6, 8};
  ImageDesc b{GL_BGRA, 2, 1, 0, 0};
  reduce_image(b, bgra.data(), 2, 1);
  EXPECT_EQ(bytes(bgra.begin(), bgra.begin() + 4), (bytes{1, 2, 3, 4}));
}

TEST(CodecUtils, FlipUncompressedRowsAndMipLevels) {
  bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 1 x 3 RGBA
  // Rows trade places end for end, and the call returns false since there is nothing to report.
  EXPECT_FALSE(flip_image({GL_RGBA, 1, 3, 0, 0}, px.data()));
  EXPECT_EQ(px, (bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));

  // 2 x 2 ALPHA with its 1 x 1 level: each level flips on its own.
  bytes mip = {1, 2, 3, 4, 5};
  // The 2 x 2 level's rows {1, 2} and {3, 4} swap, and the 1 x 1 level after them stays as it is.
  flip_image({GL_ALPHA, 2, 2, 0, 1}, mip.data());
  EXPECT_EQ(mip, (bytes{3, 4, 1, 2, 5}));
}

namespace {

// A DXT1 block: endpoints and four index rows (row 0 first as stored).
bytes dxt1_block(uint16_t c0, uint16_t c1, std::array<unsigned char, 4> rows) {
  // Endpoints are stored little-endian, followed by one byte of four 2-bit indices for each pixel
  // row.
  return {static_cast<unsigned char>(c0),
          static_cast<unsigned char>(c0 >> 8),
          static_cast<unsigned char>(c1),
          static_cast<unsigned char>(c1 >> 8),
          rows[0],
          rows[1],
          rows[2],
          rows[3]};
}
uint16_t endpoint(const bytes& b, size_t at) {
  // Reads a stored endpoint back as its 16-bit value.
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

// The two blocks trade places and each block's four index rows reverse, so the bottom block's rows
// come first as 4B, 3B, 2B, 1B.
TEST(CodecUtils, FlipDxt1SwapsBlockRowsAndReversesRows) {
  // 4 x 8: two blocks stacked; mid-grey endpoints keep their order under gamma.
  bytes top = dxt1_block(0x8410, 0x4208, {0x00, 0x55, 0xAA, 0xFF});
  bytes bottom = dxt1_block(0x8410, 0x4208, {0x1B, 0x2B, 0x3B, 0x4B});
  bytes data = top;
  data.insert(data.end(), bottom.begin(), bottom.end());
  EXPECT_FALSE(flip_image({GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 8, 0, 0}, data.data()));
  EXPECT_EQ(bytes(data.begin() + 4, data.begin() + 8), (bytes{0x4B, 0x3B, 0x2B, 0x1B}));
  EXPECT_EQ(bytes(data.begin() + 12, data.begin() + 16), (bytes{0xFF, 0xAA, 0x55, 0x00}));
  // c0 above c1 is what marks a four-colour DXT1 block, so that order must survive the gamma
  // remap.
  EXPECT_GT(endpoint(data, 0), endpoint(data, 2));
  // The endpoints went through the gamma table: mid-grey brightens.
  EXPECT_GT(endpoint(data, 0) >> 11, 0x8410 >> 11);
}

TEST(CodecUtils, FlipDxt1KeepsEachBlocksMode) {
  // Four-colour block whose endpoints meet under gamma (blue 31 and 30): moved apart.
  bytes meet = dxt1_block(0x001F, 0x001E, {0, 0, 0, 0});
  // Blue 31 and 30 can land on one value after gamma; the flip keeps c0 strictly above c1 so the
  // block stays four-colour.
  EXPECT_FALSE(flip_image({GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 0}, meet.data()));
  EXPECT_GT(endpoint(meet, 0), endpoint(meet, 2));

  // Four-colour block whose order turns over (red merges, green decides): swapped,
  // every index remapped 0<->1 and 2<->3.
  bytes turn = dxt1_block(0xF800, 0xF7E0, {0xE4, 0xE4, 0x1B, 0x00});
  // Red 31 and 30 merge under gamma while green 0 against 63 decides, so the endpoints swap. Each
  // 2-bit index is then XORed with 1, which is XOR 0x55 on each byte: the reversed rows 00, 1B,
  // E4, E4 become 55, 4E, B1, B1.
  EXPECT_FALSE(flip_image({GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 0}, turn.data()));
  EXPECT_GT(endpoint(turn, 0), endpoint(turn, 2));
  EXPECT_EQ(bytes(turn.begin() + 4, turn.end()), (bytes{0x55, 0x4E, 0xB1, 0xB1}));

  // Three-colour (transparent) block turned over: swapped with 0<->1 only, and reported.
  bytes three = dxt1_block(0xF7E0, 0xF800, {0xE4, 0x00, 0x00, 0x00});
  // The block starts three-colour, c0 at most c1 with index 3 transparent; after the swap only
  // indices 0 and 1 trade, so 3 stays transparent, and the true return reports the change. E4
  // holds indices 0, 1, 2, 3 from the low bits, which become 1, 0, 2, 3, that is E1.
  EXPECT_TRUE(flip_image({GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 0}, three.data()));
  EXPECT_LE(endpoint(three, 0), endpoint(three, 2));
  EXPECT_EQ(three[7], 0xE1);  // indices 0,1,2,3 became 1,0,2,3
}

TEST(CodecUtils, FlipDxt3AndDxt5Alpha) {
  // A DXT3 block's first 8 bytes are four rows of 4-bit alpha, two bytes a row, so the row pairs 1
  // 2, 3 4, 5 6, 7 8 become 7 8, 5 6, 3 4, 1 2; the colour half is all zero.
  bytes dxt3(16, 0);
  for (int i = 0; i < 8; ++i) dxt3[i] = static_cast<unsigned char>(i + 1);
  flip_image({GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 4, 0, 0}, dxt3.data());
  EXPECT_EQ(bytes(dxt3.begin(), dxt3.begin() + 8), (bytes{7, 8, 5, 6, 3, 4, 1, 2}));

  // DXT5: rows of 12 bits in the 48-bit index field, row r holding value r + 1.
  bytes dxt5(16, 0);
  // The two alpha endpoints at bytes 0 and 1 must come through unchanged.
  dxt5[0] = 200;
  dxt5[1] = 10;
  // Packed from the low bits, row 0 holding 1, row 1 holding 2 and so on; reversed rows put 4
  // lowest and 1 highest.
  uint64_t bits = 0x004003002001ull;
  for (int i = 0; i < 6; ++i) dxt5[2 + i] = static_cast<unsigned char>(bits >> (8 * i));
  flip_image({GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 0}, dxt5.data());
  uint64_t out = 0;
  for (int i = 0; i < 6; ++i) out |= static_cast<uint64_t>(dxt5[2 + i]) << (8 * i);
  EXPECT_EQ(out, 0x001002003004ull);
  EXPECT_EQ(dxt5[0], 200);
  EXPECT_EQ(dxt5[1], 10);
}

TEST(CodecUtils, FlipOfALevelLowerThanABlockMovesOnlyItsRows) {
  // Only two index rows belong to this level, so those swap and the last two bytes stay.
  bytes two = dxt1_block(0x8410, 0x4208, {0x11, 0x22, 0x33, 0x44});  // a 4 x 2 level
  flip_image({GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 2, 0, 0}, two.data());
  EXPECT_EQ(bytes(two.begin() + 4, two.end()), (bytes{0x22, 0x11, 0x33, 0x44}));
}

TEST_F(Codecs, FlipRejectsUnknownFormats) {
  bytes px(16, 7);
  // An unknown format returns false without touching the pixels.
  EXPECT_FALSE(flip_image({GL_LUMINANCE, 2, 2, 0, 0}, px.data()));
  EXPECT_EQ(px, bytes(16, 7));
}

// ---- BMP -----------------------------------------------------------------------

TEST_F(Codecs, BmpRgbaPowerOfTwoAndMagentaKey) {
  // The first row holds (10, 20, 30), magenta and (1, 2, 3); the second holds mid-grey, black and
  // white.
  const bytes bmp = make_bmp(3, 2,
                             {10, 20, 30, 255, 0, 255, 1, 2, 3,  //
                              128, 128, 128, 0, 0, 0, 255, 255, 255});
  ImageDesc d;
  pixel_target t;
  codec_report r;
  // Asking for power-of-two sizes widens 3 pixels to 4, so each RGBA row is 16 bytes ending in one
  // zero pixel of pad; the height 2 is already a power of two.
  ASSERT_EQ(read_bmp("a.bmp", view(bmp), t, GL_RGBA, 0, true, d, r), codec_ok);
  EXPECT_EQ(d.format, GL_RGBA);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.pad, 4);
  ASSERT_EQ(t.owned.size(), 2u * 16);
  const auto& g = gamma_table();
  const unsigned char* row0 = t.owned.data();
  // Colour bytes go through the gamma table; alpha is 255.
  EXPECT_EQ(bytes(row0, row0 + 4), (bytes{g[10], g[20], g[30], 255}));
  EXPECT_EQ(bytes(row0 + 4, row0 + 8), (bytes{0, 0, 0, 0}));    // magenta is transparent
  EXPECT_EQ(bytes(row0 + 12, row0 + 16), (bytes{0, 0, 0, 0}));  // pad
  const unsigned char* row1 = row0 + 16;  // stored order: BMP rows are bottom first
  EXPECT_EQ(bytes(row1, row1 + 4), (bytes{g[128], g[128], g[128], 255}));
  EXPECT_EQ(bytes(row1 + 12, row1 + 16), (bytes{0, 0, 0, 0}));
}

TEST_F(Codecs, BmpAlphaAndRgbConversions) {
  const bytes bmp = make_bmp(1, 1, {10, 20, 30});
  ImageDesc d;
  pixel_target t;
  codec_report r;
  // For GL_ALPHA the one byte is the pixel's green channel, taken without gamma: (10, 20, 30)
  // gives 20.
  ASSERT_EQ(read_bmp("a.bmp", view(bmp), t, GL_ALPHA, 0, false, d, r), codec_ok);
  EXPECT_EQ(d.format, GL_ALPHA);
  EXPECT_EQ(t.owned, bytes{20});

  // Into the caller's buffer, with a desired row width of 3 pixels.
  unsigned char buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  // The caller's buffer and its size; the reader writes the image there.
  pixel_target mine{buf, sizeof buf, {}};
  ASSERT_EQ(read_bmp("a.bmp", view(bmp), mine, GL_RGB, 3, false, d, r), codec_ok);
  const auto& g = gamma_table();
  // A desired width of 3 pixels pads the single RGB pixel with 2 more, 6 bytes of zeros.
  EXPECT_EQ(d.pad, 6);
  EXPECT_EQ(bytes(buf, buf + 9), (bytes{g[10], g[20], g[30], 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(buf[9], 0xEE);  // nothing written past the image
}

TEST_F(Codecs, BmpOddHeadersCarryOnSafely) {
  // Depth and compression complaints still decode as 24-bit.
  bytes deep = make_bmp(1, 1, {9, 9, 9}, 32);
  // Byte 30 is the low byte of the compression field; with 32 bits per pixel this raises both
  // complaints, yet the read still succeeds.
  deep[30] = 1;
  ImageDesc d;
  pixel_target t;
  codec_report r;
  EXPECT_EQ(read_bmp("a.bmp", view(deep), t, GL_ALPHA, 0, false, d, r), codec_ok);
  EXPECT_EQ(t.owned, bytes{9});
  // An illegal desired format uses one byte a pixel.
  EXPECT_EQ(read_bmp("a.bmp", view(deep), t, GL_BGRA, 0, false, d, r), codec_ok);
  EXPECT_EQ(t.owned.size(), 1u);

  // Pixel data cut short reads as black, never past the data.
  bytes cut = make_bmp(4, 4, std::vector<int>(48, 200));
  // The 4-pixel rows are 12 bytes with no pad; the data keeps one row, three more pixels and two
  // stray bytes, so 7 pixels read as 200 and the rest as 0.
  cut.resize(54 + 12 + 9 + 2);  // one whole row of 12 bytes, three pixels and a bit
  ASSERT_EQ(read_bmp("a.bmp", view(cut), t, GL_ALPHA, 0, false, d, r), codec_ok);
  EXPECT_EQ(t.owned, (bytes{200, 200, 200, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Top-down rows (negative height) come out bottom first.
  const bytes down = make_bmp(1, -2, {1, 1, 1, 2, 2, 2});
  // The top-down data lists the row of 1 then the row of 2; output rows are bottom first, so 2
  // comes first.
  ASSERT_EQ(read_bmp("a.bmp", view(down), t, GL_ALPHA, 0, false, d, r), codec_ok);
  EXPECT_EQ(t.owned, (bytes{2, 1}));
}

TEST_F(Codecs, BmpRefusals) {
  ImageDesc d;
  pixel_target t;
  codec_report r;
  // An empty view is refused as no data.
  EXPECT_EQ(read_bmp("a.bmp", byte_view{}, t, GL_RGB, 0, false, d, r), codec_no_data);
  // Each pair is refused as a bad size: a zero or negative dimension, sizes of 8193 and above, and
  // INT32_MIN, which has no positive counterpart.
  const int sizes[][2] = {{0, 1},    {1, 0},     {-3, 2},        {100000, 1},   {1, 70000},
                          {8193, 1}, {1, -8193}, {1, INT32_MIN}, {INT32_MIN, 1}};
  for (const auto& s : sizes) {
    bytes bmp = make_bmp(1, 1, {1, 2, 3});
    put32(bmp, 18, static_cast<uint32_t>(s[0]));
    put32(bmp, 22, static_cast<uint32_t>(s[1]));
    EXPECT_EQ(read_bmp("a.bmp", view(bmp), t, GL_RGB, 0, false, d, r), codec_bad_size)
        << s[0] << "x" << s[1];
  }
  // A caller's buffer too small for the image.
  unsigned char small[8];
  pixel_target mine{small, sizeof small, {}};
  // A 2 x 2 RGBA image needs 16 bytes, more than the 8 given.
  EXPECT_EQ(read_bmp("a.bmp", view(make_bmp(2, 2, {})), mine, GL_RGBA, 0, false, d, r),
            codec_buffer_small);
}

// ---- PNG -----------------------------------------------------------------------

TEST_F(Codecs, PngGreyAsRgbaIsOpaqueGrey) {
  png_spec s = png_of(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128});
  ImageDesc d;
  pixel_target t;
  ASSERT_EQ(decode_png(make_png(s), GL_RGBA, false, d, t), codec_ok);
  EXPECT_EQ(d.format, GL_RGBA);
  ASSERT_EQ(t.owned.size(), 8u);
  // Grey 0 becomes opaque black, and grey 128 is copied into all three colour bytes.
  EXPECT_EQ(bytes(t.owned.begin(), t.owned.begin() + 4), (bytes{0, 0, 0, 255}));
  EXPECT_EQ(t.owned[4], t.owned[5]);
  EXPECT_EQ(t.owned[5], t.owned[6]);
  EXPECT_EQ(t.owned[7], 255);
  // Without a gAMA chunk the artwork gamma applies, as in the gamma table.
  EXPECT_NEAR(t.owned[4], gamma_table()[128], 1);
}

TEST_F(Codecs, PngOutputFormats) {
  // With a gAMA of 1 / 2.2 the expected values equal the file's, so no gamma change applies.
  const png_spec rgba = png_of(1, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 40}, 1 / 2.2);
  const png_spec rgb = png_of(1, 1, PNG_COLOR_TYPE_RGB, 8, {90, 150, 30}, 1 / 2.2);
  const struct {
    const png_spec* file;
    int asked;
    bool follow;
    int want_format;
    bytes want;
  } cases[] = {
      {&rgba, GL_RGB, true, GL_RGBA, {10, 20, 30, 40}},
      {&rgba, GL_RGBA, true, GL_RGBA, {10, 20, 30, 40}},
      {&rgb, GL_RGBA, true, GL_RGB, {90, 150, 30}},
      {&rgba, GL_RGB, false, GL_RGB, {10, 20, 30}},
      {&rgb, GL_RGBA, false, GL_RGBA, {90, 150, 30, 255}},
      {&rgb, GL_BGR, false, GL_RGB, {90, 150, 30}},  // "Illegal bits per pixel": 3 bytes
  };
  // follow true keeps the file's own channels whatever was asked; false converts, dropping alpha
  // for RGB or adding 255 for RGBA. A BGR request is noted as illegal and read as 3-byte RGB.
  for (const auto& c : cases) {
    ImageDesc d;
    pixel_target t;
    ASSERT_EQ(decode_png(make_png(*c.file), c.asked, c.follow, d, t), codec_ok);
    EXPECT_EQ(d.format, c.want_format);
    EXPECT_EQ(t.owned, c.want) << std::hex << c.asked << " follow " << c.follow;
  }
  // Colour to alpha: libpng's grey weights give a value between the channels.
  ImageDesc d;
  pixel_target t;
  ASSERT_EQ(decode_png(make_png(rgb), GL_ALPHA, false, d, t), codec_ok);
  EXPECT_EQ(d.format, GL_ALPHA);
  ASSERT_EQ(t.owned.size(), 1u);
  // A weighted mix of (90, 150, 30) lies between its smallest and largest channel.
  EXPECT_GT(t.owned[0], 30);
  EXPECT_LT(t.owned[0], 150);
}

TEST_F(Codecs, PngExpansionsAndRowOrder) {
  // Palette with tRNS, 16-bit and 1-bit grey all arrive as 8-bit pixels.
  png_spec pal = png_of(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}, 1 / 2.2);
  // Index 0 is red and takes alpha 128 from the single tRNS entry; index 1 has no entry and stays
  // opaque.
  pal.palette = {{255, 0, 0}, {0, 0, 255}};
  pal.trans = {128};
  ImageDesc d;
  pixel_target t;
  // The file's rows are red, blue over blue, red, and follow lets the transparent palette come out
  // as RGBA.
  ASSERT_EQ(decode_png(make_png(pal), GL_RGBA, true, d, t), codec_ok);
  EXPECT_EQ(d.format, GL_RGBA);
  // The file's top row (red, blue) is the last row of the result.
  EXPECT_EQ(t.owned, (bytes{0, 0, 255, 255, 255, 0, 0, 128, 255, 0, 0, 128, 0, 0, 255, 255}));

  png_spec wide =
      png_of(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 1 / 2.2);
  // 16-bit samples keep their high bytes, so 0x1234 becomes 0x12.
  ASSERT_EQ(decode_png(make_png(wide), GL_RGB, false, d, t), codec_ok);
  EXPECT_EQ(t.owned, (bytes{0x12, 0x56, 0x9A}));

  // 0xA0 packs pixels 1, 0, 1 from the high bit; they expand to 255 and 0, and power-of-two
  // widening adds one zero byte of pad.
  png_spec bits = png_of(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}, 1 / 2.2);
  ASSERT_EQ(decode_png(make_png(bits), GL_ALPHA, false, d, t, true), codec_ok);
  EXPECT_EQ(d.pad, 1);
  EXPECT_EQ(t.owned, (bytes{255, 0, 255, 0}));
}

TEST_F(Codecs, PngPowerOfTwoPadsWithZeros) {
  // One grey byte becomes 3 RGB bytes and 3 x 3 grows to 4 x 4: rows of 12 bytes, 9 carrying 77
  // and 3 of pad, and a fourth row of zeros.
  png_spec s = png_of(3, 3, PNG_COLOR_TYPE_GRAY, 8, bytes(9, 77), 1 / 2.2);
  ImageDesc d;
  pixel_target t;
  ASSERT_EQ(decode_png(make_png(s), GL_RGB, false, d, t, true), codec_ok);
  EXPECT_EQ(d.pad, 3);
  ASSERT_EQ(t.owned.size(), 4u * 12);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(t.owned[y * 12 + x], (y < 3 && x < 9) ? 77 : 0) << x << "," << y;
    }
  }
}

TEST_F(Codecs, PngRefusals) {
  ImageDesc d;
  pixel_target t;
  codec_report r;
  const bytes good = make_png(png_of(2, 2, PNG_COLOR_TYPE_RGB, 8, bytes(12, 5), 1 / 2.2));
  // Seven bytes are fewer than the 8-byte PNG signature, which counts as no data.
  EXPECT_EQ(decode_png(bytes(good.begin(), good.begin() + 7), GL_RGB, false, d, t), codec_no_data);
  bytes not_png = good;
  // A changed signature byte gives wrong format instead.
  not_png[1] = 'X';
  EXPECT_EQ(decode_png(not_png, GL_RGB, false, d, t), codec_wrong_format);
  // Cut inside the header, and inside the pixel data: libpng's error path.
  EXPECT_EQ(decode_png(bytes(good.begin(), good.begin() + 20), GL_RGB, false, d, t), codec_damaged);
  EXPECT_EQ(decode_png(bytes(good.begin(), good.end() - 20), GL_RGB, false, d, t), codec_damaged);
  // A caller's buffer too small.
  unsigned char small[4];
  pixel_target mine{small, sizeof small, {}};
  // The 2 x 2 RGB image needs 12 bytes against the 4 given.
  EXPECT_EQ(read_png("t.png", view(good), mine, GL_RGB, 0, false, false, d, r), codec_buffer_small);
  // And the good file still decodes afterwards.
  EXPECT_EQ(decode_png(good, GL_RGB, false, d, t), codec_ok);
}

// ---- What the readers report ---------------------------------------------------

namespace {

// The alerts raised while it lives, as their three text lines and location.
struct raised_alerts {
  // Static so the capture-free handler can reach it; the constructor clears it and installs the
  // handler, and the destructor removes it.
  static inline std::vector<std::string> lines;
  raised_alerts() {
    lines.clear();
    alert_handlers.report = [](const std::string(&texts)[4], const std::string& location,
                               int kind) {
      // Every alert here must be a t_alert with an empty fourth text.
      EXPECT_EQ(kind, t_alert);
      EXPECT_EQ(texts[3], "");
      lines.push_back(texts[0] + "|" + texts[1] + "|" + texts[2] + "|" + location);
    };
  }
  ~raised_alerts() { alert_handlers.report = nullptr; }
};

// Joins each note's three texts with '|' so whole lists compare at once.
std::vector<std::string> note_lines(const codec_report& r) {
  std::vector<std::string> out;
  for (const codec_note& n : r.notes) out.push_back(n.text1 + "|" + n.text2 + "|" + n.text3);
  return out;
}

}  // namespace

// The readers raise nothing; their reports hold the status's reason and the
// very texts the user is shown, in order, also beside a success.
TEST_F(Codecs, ReadersReportInsteadOfRaising) {
  const bytes bmp = make_bmp(2, 2, {});
  bytes odd = make_bmp(1, 1, {9, 9, 9}, 32);
  odd[30] = 1;  // compressed
  bytes no_width = bmp;
  put32(no_width, 18, 0);
  const bytes png = make_png(png_of(2, 2, PNG_COLOR_TYPE_RGB, 8, bytes(12, 5), 1 / 2.2));
  bytes not_png = png;
  not_png[1] = 'X';
  const bytes cut_png(png.begin(), png.begin() + 20);
  unsigned char small[8];
  // own picks a null target, which the reader fills into its owned vector, or the 8-byte buffer.
  auto bmp_read = [&](const bytes& f, int format, bool own, codec_report& r) {
    pixel_target t{own ? nullptr : small, own ? 0 : sizeof small, {}};
    ImageDesc d;
    return read_bmp("a.bmp", view(f), t, format, 0, false, d, r);
  };
  auto png_read = [&](const bytes& f, int format, bool own, codec_report& r) {
    pixel_target t{own ? nullptr : small, own ? 0 : sizeof small, {}};
    ImageDesc d;
    return read_png("t.png", view(f), t, format, 0, false, false, d, r);
  };
  const std::string bmp_unit = "QKutils/TEX/TEX_bmp", png_unit = "QKutils/TEX/TEX_png";
  // Successes still carry their notes in order (the odd BMP has three), the buffer-size note has
  // no file name, and an empty BMP adds none.
  const struct {
    const char* what;
    std::function<int(codec_report&)> read;
    int status;
    std::string unit;
    std::vector<std::string> notes;
  } cases[] = {
      {"odd bmp",
       [&](codec_report& r) { return bmp_read(odd, GL_BGRA, true, r); },
       codec_ok,
       bmp_unit,
       {"Illegal desired format for bmp.||a.bmp",
        "Wrong bitmap color depth for texture!|We need 24-bit color.|a.bmp",
        "Bitmap is compressed!||a.bmp"}},
      {"bmp of width 0",
       [&](codec_report& r) { return bmp_read(no_width, GL_RGB, true, r); },
       codec_bad_size,
       bmp_unit,
       {"Bitmap has an impossible size!|0 x 2|a.bmp"}},
      {"bmp, small buffer",
       [&](codec_report& r) { return bmp_read(bmp, GL_RGBA, false, r); },
       codec_buffer_small,
       bmp_unit,
       {"Image too large for its buffer!|2 x 2|"}},
      {"empty bmp",
       [&](codec_report& r) { return bmp_read({}, GL_RGB, true, r); },
       codec_no_data,
       bmp_unit,
       {}},
      {"png as BGR",
       [&](codec_report& r) { return png_read(png, GL_BGR, true, r); },
       codec_ok,
       png_unit,
       {"Illegal bits per pixel||"}},
      {"not a png",
       [&](codec_report& r) { return png_read(not_png, GL_RGB, true, r); },
       codec_wrong_format,
       png_unit,
       {"PING-FILE ERROR!|is_png=!png_sig_cmp(png_io_buf,0,8)|t.png"}},
      {"png cut short",
       [&](codec_report& r) { return png_read(cut_png, GL_RGB, true, r); },
       codec_damaged,
       png_unit,
       {"PNG error!|PNG Read Error, overran end of buffer!|t.png",
        "PING-FILE ERROR!|setjmp(png_ptr->jmpbuf|t.png"}},
      {"png, small buffer",
       [&](codec_report& r) { return png_read(png, GL_RGB, false, r); },
       codec_buffer_small,
       png_unit,
       {"Image too large for its buffer!|2 x 2|"}},
  };
  // Installed around the loop so any alert a reader raised would be recorded and fail the final
  // check.
  raised_alerts raised;
  for (const auto& c : cases) {
    codec_report r;
    EXPECT_EQ(c.read(r), c.status) << c.what;
    EXPECT_EQ(r.unit, c.unit) << c.what;
    // The reason is empty exactly when the status is codec_ok.
    EXPECT_EQ(std::string(r.reason).empty(), c.status == codec_ok) << c.what << ": " << r.reason;
    EXPECT_EQ(note_lines(r), c.notes) << c.what;
  }
  EXPECT_TRUE(raised.lines.empty());
}

// The texture manager's side: each note becomes an alert of the reader's unit
// at the reader's line; decoder warnings only reach the log.
TEST_F(Codecs, ReportsAreShownAsAlertsOfTheReader) {
  // The first number in a note is its source line, which goes into the alert location; a log_only
  // note stays out of the alerts.
  codec_report r;
  r.unit = "QKutils/TEX/TEX_png";
  r.notes.push_back({12, "PNG error!", "bad CRC", "t.png"});
  codec_note warning;
  warning.text1 = "PNG warning! odd chunk, t.png";
  warning.log_only = true;
  r.notes.push_back(warning);
  r.notes.push_back({34, "PING-FILE ERROR!", "setjmp(png_ptr->jmpbuf", "t.png"});
  raised_alerts raised;
  // Two alerts result, in note order, the warning between them skipped.
  show_codec_report(r);
  EXPECT_EQ(raised.lines,
            (std::vector<std::string>{
                "PNG error!|bad CRC|t.png|" + alert_location("QKutils/TEX/TEX_png", 12),
                "PING-FILE ERROR!|setjmp(png_ptr->jmpbuf|t.png|" +
                    alert_location("QKutils/TEX/TEX_png", 34)}));
}

// ---- DDS -----------------------------------------------------------------------

namespace {

// Writes the "DDS " magic and a 124-byte header, then zeroed data: height at 12, width at 16,
// pixel-format flags at 80, four-character code at 84 and caps at 108. 0x20000 is the mip-count
// flag and 0x400000 the mipmap capability; the count field itself stays 0.
bytes make_dds(const char* fourcc, uint32_t pf_flags, int w, int h, bool mips, size_t data) {
  bytes b(128 + data, 0);
  std::memcpy(b.data(), "DDS ", 4);
  put32(b, 8, mips ? 0x20000 : 0);
  put32(b, 12, static_cast<uint32_t>(h));
  put32(b, 16, static_cast<uint32_t>(w));
  put32(b, 80, pf_flags);
  if (fourcc) std::memcpy(&b[84], fourcc, 4);
  put32(b, 108, mips ? 0x400000 : 0);
  return b;
}

}  // namespace

TEST(Dds, HeaderFormatsAndSizes) {
  // Flag 0x4 means a four-character code, 0x40 uncompressed RGB and 0x41 RGB with alpha, read as
  // BGR and BGRA.
  const struct {
    const char* fourcc;
    uint32_t flags;
    int want;
  } cases[] = {{"DXT1", 0x4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
               {"DXT3", 0x4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
               {"DXT5", 0x4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
               {nullptr, 0x40, GL_BGR},
               {nullptr, 0x41, GL_BGRA}};
  for (const auto& c : cases) {
    const bytes f = make_dds(c.fourcc, c.flags, 8, 4, false, 256);
    ImageDesc d;
    const unsigned char* px = nullptr;
    codec_report r;
    ASSERT_EQ(read_dds_header("a.dds", view(f), d, px, r), codec_ok) << c.flags;
    EXPECT_EQ(d.format, c.want);
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.pad, 0);
    EXPECT_EQ(d.mipmapped, 0);
    // The pixel pointer points into the file just past the 128-byte header.
    EXPECT_EQ(px, f.data() + 128);
  }
  // Mipmapped only with both the count flag and the capability.
  const bytes mips = make_dds("DXT1", 0x4, 8, 8, true, 56);
  ImageDesc d;
  const unsigned char* px = nullptr;
  codec_report r;
  ASSERT_EQ(read_dds_header("a.dds", view(mips), d, px, r), codec_ok);
  EXPECT_EQ(d.mipmapped, 1);
  bytes half = mips;
  // Clearing the caps word alone turns the mipmap reading off.
  put32(half, 108, 0);
  ASSERT_EQ(read_dds_header("a.dds", view(half), d, px, r), codec_ok);
  EXPECT_EQ(d.mipmapped, 0);
}

TEST(Dds, Refusals) {
  ImageDesc d;
  const unsigned char* px = nullptr;
  codec_report r;
  // DXT2 is not among the accepted codes.
  EXPECT_EQ(read_dds_header("a.dds", view(make_dds("DXT2", 0x4, 4, 4, false, 16)), d, px, r),
            codec_wrong_format);
  // Flags 0x1 alone name neither a code nor RGB.
  EXPECT_EQ(read_dds_header("a.dds", view(make_dds(nullptr, 0x1, 4, 4, false, 64)), d, px, r),
            codec_wrong_format);
  bytes magic = make_dds("DXT1", 0x4, 4, 4, false, 8);
  // A wrong last magic byte is refused as another format.
  magic[3] = 'X';
  EXPECT_EQ(read_dds_header("a.dds", view(magic), d, px, r), codec_wrong_format);
  // Shorter than its header, or than its levels need.
  EXPECT_EQ(read_dds_header("a.dds", view(bytes{'D', 'D', 'S', ' '}), d, px, r), codec_no_data);
  // 55 bytes are one short of the 56 the chain needs, which counts as damaged rather than no data.
  EXPECT_EQ(read_dds_header("a.dds", view(make_dds("DXT1", 0x4, 8, 8, true, 55)), d, px, r),
            codec_damaged);
  // A zero width is a bad size.
  EXPECT_EQ(read_dds_header("a.dds", view(make_dds("DXT5", 0x4, 0, 4, false, 64)), d, px, r),
            codec_bad_size);
}
