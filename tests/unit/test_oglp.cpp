// The drawing layer's pure parts: string widths, alignment, wrapping, the
// colour table and the pulsing colours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QKutils/OOPS_cpp/oglp.h"

namespace {

TEST(Oglp, WidthsAndAlignment) {
  EXPECT_EQ(OGL_string_width(""), 0);
  EXPECT_EQ(OGL_string_width("Il"), 6);
  EXPECT_EQ(OGL_string_width("\"{}~"), 0);  // bytes without a glyph do not advance
  EXPECT_EQ(OGL_string_width("MW%"), 10 + 11 + 11);
  EXPECT_EQ(aligned_x(100, "Il", 1), 97);
  EXPECT_EQ(aligned_x(100, "Il", 2), 94);
  EXPECT_EQ(aligned_x(100, "Il", 0), 100);
}

TEST(Oglp, WrapBreaksAtNewlinesAndLongWords) {
  wrapped_text w = wrap_text("a\nb", 0, 100, 300, 0);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[0], "a\n");
  EXPECT_EQ(w.lines[1], "b");
  EXPECT_EQ(w.end_y, 80);

  w = wrap_text("", 0, 100, 300, 0);
  EXPECT_TRUE(w.lines.empty());
  EXPECT_EQ(w.end_y, 100);

  // The break character stays at the end of the line it ends; a word longer
  // than the limit overruns on a line of its own and is never split.
  // "one " ends at 33; the next word is estimated at 6 per byte: 51 > 50.
  w = wrap_text("one two threefourfivesixseven eight", 10, 50, 40, 0);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"one ", "two ", "threefourfivesixseven ", "eight"}));
  EXPECT_EQ(w.end_y, 10);

  w = wrap_text("trailing ", 0, 0, 300, 0);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0], "trailing ");

  // Hyphens and slashes break too; the fixed set measures with its advance.
  w = wrap_text("aaaa-bbbb/cccc", 0, 0, 50, 10);
  EXPECT_EQ(w.lines, (std::vector<std::string>{"aaaa-", "bbbb/", "cccc"}));
}

TEST(Oglp, ColourTableDefaultsSamplingAndPulse) {
  const float* c1 = colour_table().get(1);
  EXPECT_FLOAT_EQ(c1[0], 1);
  EXPECT_FLOAT_EQ(c1[1], 0.2f);
  EXPECT_FLOAT_EQ(colour_table().get(11)[0], 0);   // unlisted: black
  EXPECT_FLOAT_EQ(colour_table().get(500)[0], 0);  // out of range reads black

  std::vector<unsigned char> atlas(512 * 512 * 4, 0);
  auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    unsigned char* p = &atlas[(static_cast<size_t>(y) * 512 + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  };
  put(319, 155, 255, 0, 0);    // 34
  put(319, 147, 100, 0, 0);    // 35
  put(319, 123, 200, 255, 0);  // 38
  put(395, 115, 0, 0, 51);     // 44
  sample_interface_colours(atlas.data(), 512);
  EXPECT_FLOAT_EQ(colour_table().get(34)[0], 1);
  EXPECT_FLOAT_EQ(colour_table().get(44)[2], 0.2f);
  EXPECT_NEAR(colour_table().get(39)[0], (100 + 200) / 510.0f, 1e-6);
  EXPECT_NEAR(colour_table().get(39)[1], 0.5f, 1e-6);

  pulse_colours(0);  // p = 0.7
  EXPECT_NEAR(colour_table().get(79)[0], 0.7f, 1e-6);
  EXPECT_NEAR(colour_table().get(81)[1], 0.21f, 1e-6);
  pulse_colours(M_PI / 40);  // sin = 1: p = 1
  EXPECT_NEAR(colour_table().get(80)[1], 0.5f, 1e-6);
}

}  // namespace
