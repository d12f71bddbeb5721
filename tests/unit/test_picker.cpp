// The folder picker's pure parts: the path staircase and the result buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QKutils/OOPS_cpp/picker.h"
#include "QKutils/OOPS_cpp/tman.h"

namespace {

// path_staircase gives one step per folder below the root, so "/" alone gives none; each step's
// prefix is the path up to and including that folder and its slash, and shown is the folder's name
// as the pop-up list will display it.
TEST(Picker, Staircase) {
  EXPECT_TRUE(path_staircase("/").empty());
  const std::vector<path_step> s = path_staircase("/home/my-user/x/");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].shown, "home");
  EXPECT_EQ(s[0].prefix, "/home/");
  EXPECT_EQ(s[1].shown, "my user");  // hyphens separate pop-up items
  EXPECT_EQ(s[1].prefix, "/home/my-user/");
  EXPECT_EQ(s[2].prefix, "/home/my-user/x/");
  // "|" would end the picker with the pop-up list's alert: shown as a space too.
  const std::vector<path_step> bars = path_staircase("/a|b/c-|d/");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].shown, "a b");
  EXPECT_EQ(bars[1].shown, "c  d");
  EXPECT_EQ(bars[1].prefix, "/a|b/c-|d/");
  // Ten more levels than the check below: a path 310 folders deep yields 300 steps, not 310, so
  // the staircase has an upper bound. Which 300 steps are kept is not checked here.
  std::string deep;
  for (int i = 0; i < 310; ++i) deep += "/d";
  EXPECT_EQ(path_staircase(deep + "/").size(), 300u);
}

TEST(Picker, ResultBuffer) {
  char buf[picker_buffer_size];
  // A doubled leading slash comes back as one, and a true result means the whole path and its zero
  // fit in the buffer.
  ASSERT_TRUE(picker_result("//srv/data/", buf, sizeof buf));
  EXPECT_STREQ(buf, "/srv/data/");
  ASSERT_TRUE(picker_result("/", buf, sizeof buf));
  EXPECT_STREQ(buf, "/");
  // At the limit: 2047 bytes and the zero fit; one more byte does not, and
  // the buffer keeps what it held.
  const std::string fits = "/" + std::string(2045, 'a') + "/";
  ASSERT_EQ(fits.size(), 2047u);
  ASSERT_TRUE(picker_result(fits, buf, sizeof buf));
  EXPECT_EQ(std::string(buf), fits);
  // Writing a marker first shows that a refused result leaves the buffer as it was rather than
  // cutting the path short.
  std::strcpy(buf, "kept");
  EXPECT_FALSE(picker_result(fits + "b", buf, sizeof buf));
  EXPECT_STREQ(buf, "kept");
}

TEST(Tman, CandidatesAndSizes) {
  EXPECT_EQ(texture_candidates("a.png", false),
            (std::vector<std::string>{"a.dds", "a.dds", "a.png", "a.bmp"}));
  EXPECT_EQ(texture_candidates("a.png", true),
            (std::vector<std::string>{"a.png", "a.png", "a.png", "a.bmp"}));
  // Each side rounds up to a power of two unless tex_keep_size is given: 300 x 200 becomes 512 x
  // 256.
  load_size_t s = load_size("x", 2, 300, 200, false, 16384);
  EXPECT_EQ(s.tex_width, 512);
  EXPECT_EQ(s.tex_height, 256);
  s = load_size("x", 2 | tex_keep_size, 300, 200, false, 16384);
  EXPECT_EQ(s.tex_width, 300);
  EXPECT_EQ(s.tex_height, 200);
  s = load_size("x", 2, 1010, 764, true, 16384);
  EXPECT_EQ(s.tex_width, 1024);
  EXPECT_EQ(s.tex_height, 1024);
  s = load_size("x", 2 | tex_half_res, 512, 512, false, 16384);
  EXPECT_EQ(s.width, 256);
  // Here the last argument limits the size: 1024 comes down to 256.
  s = load_size("x", 2, 1024, 1024, false, 256);  // the hardware's limit halves it
  EXPECT_EQ(s.width, 256);
  testing::internal::CaptureStderr();
  // 2049 and 0 both lie outside 1 to 2048, so ok is false and the size alert is printed.
  EXPECT_FALSE(load_size("x", 2, 2049, 10, true, 16384).ok);
  EXPECT_FALSE(load_size("x", 2, 0, 10, true, 16384).ok);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Trying to create a texture either less than 1 or greater than 2048!"),
            std::string::npos);
}

// Releasing 392 prints all three alerts and still lowers its count, which ends at -2;
// unload_texture puts the record back to count -1 and the name "un-inited".
TEST(Tman, ReferenceCounting) {
  testing::internal::CaptureStderr();
  release_texture(392);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Trying to release a manual texture - use unload_texture."),
            std::string::npos);
  EXPECT_NE(out.find("Ref count is negative - was never reffed."), std::string::npos);
  EXPECT_NE(out.find("Ref count went negative"), std::string::npos);
  EXPECT_EQ(texture_record(392).ref_count, -2);
  unload_texture(392);
  EXPECT_EQ(texture_record(392).ref_count, -1);
  EXPECT_EQ(texture_record(392).name, "un-inited");
}

}  // namespace
