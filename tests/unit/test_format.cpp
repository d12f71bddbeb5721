/*
 * Checks the number and size formatters against fixed examples. format_number takes a value, a
 * width, a decimal count and a padding switch, and format_size names its result in Meg or Gig.
 */
#include <gtest/gtest.h>

#include "installer/format.h"

TEST(FormatNumber, Examples) {
  struct row {
    double x;
    int w, d;
    bool pad;
    const char* want;
  } rows[] = {
      {5.3, 3, 1, false, " 5.3"},   {53.25, 3, 1, false, "53.3"}, {100, 3, 1, false, "100.0"},
      {1.96, 2, 1, false, "2.0"},   {0.04, 2, 1, false, "0.0"},   {-5.3, 3, 1, false, "- 5.3"},
      {7, 2, 0, true, "  7"},       {7, 2, -1, false, ""},        {12345, 2, 0, false, "12345"},
      {0.05, 4, 2, true, "  0.05"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(format_number(r.x, r.w, r.d, r.pad), r.want) << r.x << " " << r.w << " " << r.d;
  }
}

TEST(FormatSize, MegAndGig) {
  EXPECT_EQ(format_size(250), "0.3 Meg");
  EXPECT_EQ(format_size(1500000), "1.5 Gig");
  // 999999 stays in Meg even though it rounds to 1000.0.
  EXPECT_EQ(format_size(999999), "1000.0 Meg");
  EXPECT_EQ(format_size(0), "0.0 Meg");
}
