// Frames on demand: when a pass of the loop draws, how long it may wait
// otherwise, and the frames a resting pointer asks for ahead.
#include <gtest/gtest.h>

#include "QKutils/GenC/qk_frame.h"
#include "QKutils/GenC/qk_mnw.h"

namespace {

class FrameDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    input = input_state_t{};
    frame_clock = frame_clock_t{};
    frame_demand_served();
  }
  void TearDown() override { frame_demand = frame_demand_t{}; }
};

TEST_F(FrameDemand, PassesDrawOnlyWhenSomethingCanChange) {
  const struct {
    const char* what;
    bool want_now;
    double want_at;  // no_frame_wanted: nothing asked
    bool held;
    bool always;
    bool draw;
    double wait;
  } rows[] = {
      {"nothing asked: the longest wait", false, no_frame_wanted, false, false, false,
       idle_wait_max},
      {"a tick 0.3 s ahead: wait for it", false, 10.3, false, false, false, 0.3},
      {"a tick ahead beyond the longest wait", false, 14.0, false, false, false, idle_wait_max},
      {"the tick's time has come", false, 10.0, false, false, true, 0},
      {"a time already past", false, 3.0, false, false, true, 0},
      {"asked for the next pass", true, no_frame_wanted, false, false, true, 0},
      {"a button held: repeats and the pressed look", false, no_frame_wanted, true, false, true, 0},
      {"a dialog, no window or never waiting", false, no_frame_wanted, false, true, true, 0},
  };
  for (const auto& r : rows) {
    frame_demand_served();
    if (r.want_now) want_frame();
    if (r.want_at != no_frame_wanted) want_frame_at(r.want_at);
    input.mouse_held = r.held;
    const pass_plan plan = plan_pass(10.0, r.always);
    EXPECT_EQ(plan.draw, r.draw) << r.what;
    EXPECT_NEAR(plan.wait, r.wait, 1e-9) << r.what;
  }
}

TEST_F(FrameDemand, TheEarliestTimeWinsAndADrawnFrameForgetsWhatWasAsked) {
  want_frame_at(12);
  want_frame_at(11);
  want_frame_at(13);
  EXPECT_DOUBLE_EQ(frame_demand.at, 11);
  want_frame();
  EXPECT_TRUE(plan_pass(10, false).draw);
  frame_demand_served();
  EXPECT_FALSE(plan_pass(10, false).draw);
  EXPECT_FALSE(plan_pass(10000, false).draw);
}

TEST_F(FrameDemand, ScreenSwitchesAskForAFrame) {
  switch_screen(0);
  EXPECT_TRUE(plan_pass(0, false).draw);
}

TEST_F(FrameDemand, ARestingPointerAsksForTheHelpBoxAndTheHiddenCursor) {
  // The pointer last moved at 5 s: the help box is due after 1 s of rest,
  // the cursor hides after 10 s on the main screen only, and once both are
  // done nothing more is asked.
  input.last_move_time = 5;
  frame_clock.now = 5.2;
  input.help_text = "Some help";
  help_and_cursor(0);
  EXPECT_NEAR(frame_demand.at, 6.001, 1e-9);
  frame_demand_served();
  help_and_cursor(0);  // no help text this time
  EXPECT_NEAR(frame_demand.at, 15.001, 1e-9);
  frame_demand_served();
  help_and_cursor(1);  // a dialog hides no cursor
  EXPECT_EQ(frame_demand.at, no_frame_wanted);
  frame_clock.now = 15.01;
  help_and_cursor(0);
  EXPECT_EQ(input.cursor_kind, 2);
  EXPECT_EQ(frame_demand.at, no_frame_wanted);
}

}  // namespace
