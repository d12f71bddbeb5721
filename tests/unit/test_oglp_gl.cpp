// The drawing layer and the texture manager with a real GL context: texture
// bookkeeping and what is uploaded, the missing-texture and bad-charset alerts, returned text
// heights, and pixels read back where a glyph and a rectangle were drawn.
// Skipped without a display; tests/scripts/gfx_gl.sh runs it under a
// private X server.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/oglp.h"
#include "QKutils/OOPS_cpp/tman.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "test_util.h"

namespace {

// A 24-bit BMP of w x h pixels, black or the grey levels grey(x, y) gives.
void write_bmp(const std::string& path, int w, int h, unsigned char (*grey)(int, int) = nullptr) {
  const int row = (w * 3 + 3) & ~3;
  std::vector<unsigned char> b(54 + static_cast<size_t>(row) * h, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; grey && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) b[54 + static_cast<size_t>(y) * row + x * 3 + c] = grey(x, y);
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An 8 x 8 DXT1 DDS file with its three further mip levels, all blocks grey;
// a request for tile.png finds it first (the .dds name is tried first).
void write_dds(const std::string& path) {
  std::vector<unsigned char> b(128, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put32(4, 124);
  put32(8, 0x1007 | 0x20000);
  put32(12, 8);
  put32(16, 8);
  put32(28, 4);
  put32(76, 32);
  put32(80, 0x4);
  b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = '1';
  put32(108, 0x1000 | 0x400000 | 0x8);
  const unsigned char block[8] = {0x10, 0x84, 0x08, 0x42, 0, 0, 0, 0};  // four-colour mode
  for (int i = 0; i < 4 + 1 + 1 + 1; ++i) b.insert(b.end(), block, block + 8);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class DrawGL : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) return;
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) return;
    open_display();
    XCloseDisplay(probe);
    qk_log_open(dir().path + "Log.txt");
    screen_size_check(screen_apply);
    if (!create_main_window()) return;
    OGL_forget_state();
    tman_forget_bindings();
    OGL_detect_extensions();
    load_embedded_textures();
    ui_origin = {0, 0};
    OGL_reset_projection();
    ready = true;
  }
  static void TearDownTestSuite() {
    if (!ready) return;
    destroy_main_window();
    qk_log_close();
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs an X display with GLX";
  }
  static temp_dir& dir() {
    static temp_dir d;
    return d;
  }
  // RGB of a window pixel (origin bottom left).
  static std::vector<int> pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static bool ready;
};
bool DrawGL::ready = false;

std::vector<int> rgb_of(int colour) {
  const float* c = colour_table().get(colour);
  return {static_cast<int>(c[0] * 255 + 0.5f), static_cast<int>(c[1] * 255 + 0.5f),
          static_cast<int>(c[2] * 255 + 0.5f)};
}

TEST_F(DrawGL, EmbeddedTexturesAndReplacement) {
  const tex_record sheet = texture_record(tex_button_sheet);
  EXPECT_EQ(sheet.width, 1010);
  EXPECT_EQ(sheet.height, 764);
  EXPECT_EQ(sheet.tex_width, 1024);
  EXPECT_EQ(sheet.tex_height, 1024);
  EXPECT_EQ(texture_record(tex_interface_atlas).tex_width, 512);
  EXPECT_EQ(glIsTexture(tex_full_screen), GL_TRUE);
  // Creating 392 again with the same size keeps the record (sub-image upload).
  scratch_width = scratch_height = 512;
  const embedded_picture& atlas = embedded_image(tex_interface_atlas);
  std::copy(atlas.pixels.begin(), atlas.pixels.end(), scratch_array());
  EXPECT_EQ(create_texture(4, 392, 1282, 100, "scratch_array:hardwired textures"), 392);
  EXPECT_EQ(texture_record(392).ref_count, -1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGL, FileTexturesAndMissingOnes) {
  write_bmp(dir().path + "pic.bmp", 300, 200);
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_texture(4, 600, 1, 100, dir().path + "pic.bmp"), 600);
  EXPECT_EQ(texture_record(600).tex_width, 512);
  EXPECT_EQ(texture_record(600).tex_height, 256);
  EXPECT_EQ(create_texture(4, 601, 1 | tex_keep_size, 100, dir().path + "pic.bmp"), 601);
  EXPECT_EQ(texture_record(601).tex_width, 300);
  // A name whose image is missing: the alert, the log line, and the blank texture.
  EXPECT_EQ(create_texture(4, 602, 2, 100, dir().path + "gone.png"), 0);
  bind_texture(603, 0, 0);  // never created
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Trying to load a texture that you do not have!"), std::string::npos);
  EXPECT_NE(out.find("missing non-scenery texture - how?"), std::string::npos);
  EXPECT_EQ(texture_record(602).texture, t_blank_gray);
  EXPECT_NE(read_text(dir().path + "Log.txt").find("WARNING: we are missing the texture: "),
            std::string::npos);
  // Stored mip levels of a compressed file are uploaded as they are.
  write_dds(dir().path + "tile.dds");
  while (glGetError() != GL_NO_ERROR) {
  }
  EXPECT_EQ(create_texture(4, 604, 2 | tex_mipmap, 100, dir().path + "tile.png"), 604);
  EXPECT_EQ(texture_record(604).format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  EXPECT_EQ(texture_record(604).tex_width, 8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // A dynamic reference is counted by name.
  write_bmp(dir().path + "dyn.bmp", 16, 16);
  const int dyn = create_texture(4, 0, 1, 100, dir().path + "dyn.bmp");
  EXPECT_GE(dyn, first_dynamic_ref);
  EXPECT_EQ(create_texture(4, 0, 1, 100, dir().path + "dyn.bmp"), dyn);
  EXPECT_EQ(texture_record(dyn).ref_count, 2);
}

// At half resolution a 300 x 200 image becomes a 256 x 128 texture holding
// the 150 x 100 reduction in whole rows: its diagonal stays a diagonal.
TEST_F(DrawGL, ReducedImageUploadsWholeRows) {
  write_bmp(dir().path + "diag.bmp", 300, 200,
            [](int x, int y) -> unsigned char { return x / 2 == y / 2 ? 255 : 0; });
  texture_resolution = 4;
  EXPECT_EQ(create_texture(4, 605, 1, 100, dir().path + "diag.bmp"), 605);
  texture_resolution = 5;
  std::vector<unsigned char> px(256 * 128 * 3);
  glBindTexture(GL_TEXTURE_2D, 605);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  tman_forget_bindings();
  for (int y = 0; y < 100; ++y) {
    ASSERT_EQ(px[(static_cast<size_t>(y) * 256 + y) * 3], 255) << "row " << y;
    ASSERT_EQ(px[(static_cast<size_t>(y) * 256 + (y + 1) % 150) * 3], 0) << "row " << y;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Depth textures compare against the R coordinate, less or equal passing,
// and count one byte per texel.
TEST_F(DrawGL, DepthTextures) {
  scratch_width = scratch_height = 4;
  std::fill(scratch_array(), scratch_array() + 16, 128);
  EXPECT_EQ(create_texture(4, 606, 6, 100, "scratch_array:depth"), 606);
  EXPECT_EQ(texture_record(606).memory, 16);
  GLint mode = 0, func = 0;
  glBindTexture(GL_TEXTURE_2D, 606);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
  tman_forget_bindings();
  EXPECT_EQ(mode, GL_COMPARE_R_TO_TEXTURE);
  EXPECT_EQ(func, GL_LEQUAL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGL, RectangleAndGlyphPixels) {
  OGL_clear_screen();
  OGL_fill_rect(69, 1.0f, 100, 100, 50, 50);
  EXPECT_EQ(pixel(120, 120), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(99, 120), rgb_of(34));  // the background around it
  EXPECT_EQ(pixel(150, 120), rgb_of(34));

  // "I" in white at (200, 300): its cell starts at x 200 and 4 below the
  // baseline y - 2; every opaque texel of the cell shows white, every clear
  // one the background.
  OGL_draw_string(0, 200, 300, "I", 9999, charset_proportional, 0);
  const embedded_picture& atlas = embedded_image(tex_interface_atlas);
  const int cell = glyph_cell('I');
  const int cx = (cell % glyph_columns) * glyph_cell_w, cy = (cell / glyph_columns) * glyph_cell_h;
  int inked = 0;
  for (int y = 0; y < glyph_cell_h; ++y) {
    for (int x = 0; x < glyph_cell_w; ++x) {
      const size_t at = (static_cast<size_t>(cy + y) * atlas.texture_width + cx + x) * 4;
      const int alpha = atlas.pixels[at + 3];
      const std::vector<int> got = pixel(200 + x, 294 + y);
      if (alpha == 0) {
        EXPECT_EQ(got, rgb_of(34)) << "texel " << x << "," << y;
      } else if (alpha >= 240) {
        for (int c : got) EXPECT_GE(c, 230) << "texel " << x << "," << y;
        ++inked;
      }
    }
  }
  EXPECT_GT(inked, 5);
}

TEST_F(DrawGL, ReturnedHeightsAndBadCharset) {
  EXPECT_EQ(OGL_draw_string(0, 10, 500.4f, "", 9999, charset_proportional, 0), 500);
  EXPECT_EQ(OGL_draw_string(0, 10, 500, "a\nb", 9999, charset_proportional, 0), 500);
  EXPECT_EQ(OGL_draw_string(0, 10, 500, "a\nb", 300, charset_proportional, 0), 480);
  EXPECT_EQ(OGL_draw_string(0, 10, 500, "a b c", 300, charset_fixed, 1), 490);
  testing::internal::CaptureStderr();
  OGL_draw_string(0, 10, 500, "x", 9999, 101, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("String proc with bad charset!"),
            std::string::npos);
}

}  // namespace
