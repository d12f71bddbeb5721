// The texture manager without a GL context: what it records and what it does
// to the pixels before an upload (row layout of reduced images, the
// transparent-edge fill, the size checks, the memory figure) and whom it tells
// about loads.  Images decoded with tex_into_scratch land in the scratch
// array, where the tests read them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "test_util.h"

namespace {

using bytes = std::vector<unsigned char>;

void put32(bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void write_file(const std::string& path, const bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A 24-bit BMP, bottom row first; pixel(x, y) gives the grey level.
template <typename Pixel>
bytes make_bmp(int w, int h, Pixel pixel) {
  const int row = (w * 3 + 3) & ~3;
  bytes b(54 + static_cast<size_t>(row) * h, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) b[54 + static_cast<size_t>(y) * row + x * 3 + c] = pixel(x, y);
    }
  }
  return b;
}

// A DDS file without mip levels: DXT1 blocks, or 32-bit BGRA pixels stored
// top row first.
bytes make_dds(bool dxt1, int w, int h, const bytes& data) {
  bytes b(128 + data.size(), 0);
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put32(b, 4, 124);
  put32(b, 12, static_cast<uint32_t>(h));
  put32(b, 16, static_cast<uint32_t>(w));
  put32(b, 76, 32);
  if (dxt1) {
    put32(b, 80, 0x4);
    b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = '1';
  } else {
    put32(b, 80, 0x41);  // RGB with alpha
    put32(b, 88, 32);
  }
  std::copy(data.begin(), data.end(), b.begin() + 128);
  return b;
}

// The first texts of the alerts raised while it lives.
struct raised_alerts {
  static inline std::vector<std::string> texts;
  raised_alerts() {
    texts.clear();
    alert_handlers.report = [](const std::string(&t)[4], const std::string&, int) {
      texts.push_back(t[0]);
    };
  }
  ~raised_alerts() { alert_handlers.report = nullptr; }
  int count(const std::string& text) const {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }
};

const char npot_alert[] = "load_tex: Trying to read a texture that is not a power of 2!";

// A reduced image that is not a power of two wide is uploaded with rows of its
// texture width: at half resolution a 300 x 200 image is 150 x 100 in rows of
// 256 pixels, the spare columns and rows empty.
TEST(TextureManager, ReducedImageRowsAreAsLongAsTheTexture) {
  temp_dir dir;
  // 2 x 2 white blocks on the diagonal: after halving, white where x == y.
  write_file(dir.path + "diag.bmp", make_bmp(300, 200, [](int x, int y) {
               return static_cast<unsigned char>(x / 2 == y / 2 ? 255 : 0);
             }));
  raised_alerts raised;
  texture_resolution = 4;
  const int n = create_texture(4, 700, 1 | tex_into_scratch, 100, dir.path + "diag.bmp");
  texture_resolution = 5;
  ASSERT_EQ(n, 700);
  const tex_record r = texture_record(700);
  EXPECT_EQ(r.width, 150);
  EXPECT_EQ(r.height, 100);
  EXPECT_EQ(r.tex_width, 256);
  EXPECT_EQ(r.tex_height, 128);
  const unsigned char* px = scratch_array();
  auto red = [px](int x, int y) { return px[(static_cast<size_t>(y) * 256 + x) * 3]; };
  for (int y = 0; y < 100; ++y) {
    ASSERT_EQ(red(y, y), 255) << "row " << y;
    ASSERT_EQ(red((y + 1) % 150, y), 0) << "row " << y;
    ASSERT_EQ(red(200, y), 0) << "row " << y;  // beyond the image
  }
  EXPECT_EQ(red(0, 110), 0);
  EXPECT_TRUE(raised.texts.empty());
}

// Alpha-0 texels of a 4-byte file image take the mean colour of their opaque
// neighbours within two texels, BGRA as well as RGBA; their alpha stays 0.
TEST(TextureManager, TransparentEdgeFillOfABgraFile) {
  temp_dir dir;
  bytes data(4 * 4 * 4, 0);
  const unsigned char opaque[4] = {30, 60, 90, 255};  // stored top row, first column
  std::copy(opaque, opaque + 4, data.begin());
  write_file(dir.path + "edge.dds", make_dds(false, 4, 4, data));
  ASSERT_EQ(create_texture(4, 701, 2 | tex_into_scratch, 100, dir.path + "edge.dds"), 701);
  EXPECT_EQ(texture_record(701).format, GL_BGRA);
  const unsigned char* px = scratch_array();
  auto at = [px](int x, int y) {
    const unsigned char* p = px + (static_cast<size_t>(y) * 4 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 3), (std::vector<int>{30, 60, 90, 255}));  // bottom row first
  EXPECT_EQ(at(2, 1), (std::vector<int>{30, 60, 90, 0}));
  EXPECT_EQ(at(1, 3), (std::vector<int>{30, 60, 90, 0}));
  EXPECT_EQ(at(3, 3), (std::vector<int>{0, 0, 0, 0}));  // three texels away
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 0}));
}

// Stored images keep their size: one that is not a power of two is reported
// once per such side (unless the caller keeps sizes), and still loaded.
// Uncompressed ones without levels are padded to powers of two instead.
TEST(TextureManager, PowerOfTwoCheck) {
  temp_dir dir;
  const struct {
    const char* name;
    bool dxt1;
    int w, h, flags, alerts, tex_w, tex_h;
  } cases[] = {
      {"wide.dds", true, 12, 8, 2, 1, 12, 8},
      {"both.dds", true, 12, 12, 2, 2, 12, 12},
      {"kept.dds", true, 12, 12, 2 | tex_keep_size, 0, 12, 12},
      {"square.dds", true, 8, 8, 2, 0, 8, 8},
      {"plain.dds", false, 3, 2, 2, 0, 4, 2},
  };
  int number = 710;
  for (const auto& c : cases) {
    const size_t n = c.dxt1 ? static_cast<size_t>((c.w + 3) / 4) * ((c.h + 3) / 4) * 8
                            : static_cast<size_t>(c.w) * c.h * 4;
    write_file(dir.path + c.name, make_dds(c.dxt1, c.w, c.h, bytes(n, 0)));
    raised_alerts raised;
    EXPECT_EQ(create_texture(4, number, c.flags, 100, dir.path + c.name), number) << c.name;
    EXPECT_EQ(raised.count(npot_alert), c.alerts) << c.name;
    EXPECT_EQ(raised.texts.size(), static_cast<size_t>(c.alerts)) << c.name;
    EXPECT_EQ(texture_record(number).tex_width, c.tex_w) << c.name;
    EXPECT_EQ(texture_record(number).tex_height, c.tex_h) << c.name;
    ++number;
  }
}

// Texture width x height x bytes per texel (depth 1), a third more with mipmaps.
TEST(TextureManager, MemoryFigure) {
  const struct {
    int flags, memory;
  } cases[] = {{1, 8 * 4 * 3}, {2, 8 * 4 * 4},       {3, 8 * 4},
               {6, 8 * 4},     {6 | tex_mipmap, 42}, {1 | tex_mipmap, 127}};  // 96 x 1.33
  int number = 720;
  for (const auto& c : cases) {
    scratch_width = 8;
    scratch_height = 4;
    ASSERT_EQ(create_texture(4, number, c.flags, 100, "scratch_array:memory"), number);
    EXPECT_EQ(texture_record(number).memory, c.memory) << "flags " << c.flags;
    unload_texture(number);
    ++number;
  }
}

// The observer hears of every image file loaded, present or not, but not of
// scratch-array textures.
TEST(TextureManager, LoadObserver) {
  struct recorder : tex_load_observer {
    void will_load(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
  } seen;
  set_load_observer(&seen);
  scratch_width = scratch_height = 4;
  create_texture(0, 730, 2, 100, "scratch_array:quiet");
  create_texture(0, 731, 2, 100, "/nonexistent/sky.png");
  create_texture(0, 0, 2, 100, "/nonexistent/cloud.png");
  set_load_observer(nullptr);
  create_texture(0, 732, 2, 100, "/nonexistent/after.png");
  EXPECT_EQ(seen.names,
            (std::vector<std::string>{"/nonexistent/sky.png", "/nonexistent/cloud.png"}));
}

}  // namespace
