// The time-left estimate with a fake clock: nothing until it means something,
// then a figure that follows the work smoothly; and its terminal form.
#include <gtest/gtest.h>

#include <cmath>

#include "installer/terminal_progress.h"

TEST(TimeLeft, NothingUntilTheGateThenThePlainFigure) {
  struct row {
    double now, done, total;
    std::optional<double> want;
  } rows[] = {
      {5, 0, 0, std::nullopt},       // nothing to do
      {20, 5, 0, std::nullopt},      // a total of 0 whatever is done
      {1, 50, 100, std::nullopt},    // half done, but after one second only
      {2.9, 10, 100, std::nullopt},  // under three seconds
      {3, 1, 100, std::nullopt},     // under 2 %
      {3, 2, 100, 147.0},            // both: 98 left at 2 per 3 s
      {9.9, 1, 100, std::nullopt},   //
      {10, 0.5, 100, 1990.0},        // ten seconds, whatever the fraction
      {60, 0, 100, std::nullopt},    // nothing done at all
      {10, 150, 100, 0.0},           // more than the total: done
  };
  for (const row& r : rows) {
    time_left_estimator e;
    const std::optional<double> got = e.update(r.now, r.done, r.total);
    ASSERT_EQ(got.has_value(), r.want.has_value()) << r.now << " " << r.done << " " << r.total;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *r.want) << r.now << " " << r.done;
    }
  }
}

// A one-second job, with a small first file ahead of the rest, shows no
// figure at all; the start time counts from the work's own start.
TEST(TimeLeft, AShortJobShowsNone) {
  time_left_estimator e(100);
  EXPECT_FALSE(e.update(100.01, 0.1, 100));
  for (int i = 1; i <= 100; ++i) EXPECT_FALSE(e.update(100 + i * 0.01, i, 100)) << i;
}

// Files of uneven sizes every half second make the plain figure jump; the
// figure shown counts down smoothly and stays near the truth.
TEST(TimeLeft, UnevenFilesGiveASmoothFigure) {
  const double sizes[4] = {1, 5, 0.5, 3.5};  // 300 units in 60 s
  time_left_estimator e;
  double done = 0;
  std::optional<double> last;
  for (int i = 1; i <= 600; ++i) {
    const double now = i * 0.1, truth = 60 - now;
    if (i % 5 == 0) done += sizes[(i / 5 - 1) % 4];
    const std::optional<double> left = e.update(now, done, 300);
    if (now < 3) {
      EXPECT_FALSE(left) << now;
      continue;
    }
    ASSERT_TRUE(left) << now;
    if (truth > 5) {
      EXPECT_NEAR(*left, truth, 0.1 * truth) << now;
    }
    if (last) {
      EXPECT_NEAR(*left, *last - 0.1, 0.5) << now;
    }
    last = left;
  }
  EXPECT_EQ(last, 0.0);
}

// When the pace doubles, the figure drops towards the new truth without a
// jump; when work is taken back it only counts down.
TEST(TimeLeft, RateChangeAndWorkTakenBack) {
  time_left_estimator e;
  std::optional<double> last;
  for (int i = 1; i <= 550; ++i) {
    const double now = i * 0.1;
    const double done = now <= 40 ? 2 * now : 80 + 4 * (now - 40);
    const std::optional<double> left = e.update(now, done, 200);
    if (!left) continue;
    if (last) {
      EXPECT_NEAR(*left, *last - 0.1, 0.3) << now;
    }
    last = left;
  }
  // At 55 s: 60 left at 4 a second (15 s); the old pace would say 30 s.
  ASSERT_TRUE(last);
  EXPECT_LT(*last, 30);
  EXPECT_GT(*last, 15);

  const double before = *e.update(56, 144, 200);
  const std::optional<double> after = e.update(57, 0, 200);  // every running expansion dropped
  ASSERT_TRUE(after);
  EXPECT_TRUE(std::isfinite(*after));
  EXPECT_LE(*after, before);
}

TEST(TimeLeft, TerminalForm) {
  struct row {
    std::optional<double> seconds;
    const char* want;
  } rows[] = {
      {std::nullopt, "--"},    {0.0, "0 s"},          {-3.0, "0 s"},         {59.4, "59 s"},
      {59.6, "1 min 00 s"},    {185, "3 min 05 s"},   {3599, "59 min 59 s"}, {7620, "2 h 07 min"},
      {1e300, "999 h 59 min"}, {std::nan(""), "0 s"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(format_time_left(r.seconds), r.want) << (r.seconds ? *r.seconds : -1);
  }
}
