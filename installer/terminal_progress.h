// The unattended run's progress line: how much of the work is installed (by
// bytes, also within a file being expanded), the rate and the time left,
// redrawn in place on a terminal (five times a second) and printed as one line
// every five seconds otherwise.  It reads the work's shared progress
// (work_state.h, expansion.h); nothing here fails.
//
// time_left_estimator, shared with the main screen, turns the work done so far
// into a time-left figure; it is pure (the caller gives the clock).
#pragma once

#include <optional>
#include <string>

// The seconds left of a piece of work, from how much of it is done.
//
// No figure until it means something: at least min_seconds of work and
// min_fraction of it done, or sure_seconds of work whatever the fraction
// (early on, start-up costs and the first files' sizes make any rate noise).
// The plain figure is the work left at the average rate since the start,
// (total - done) / (done / elapsed); the figure returned starts as that and
// then follows it with exponential smoothing over time: between calls it
// counts down with the clock and moves towards the plain figure by
// 1 - exp(-dt / figure_time_constant), whatever the calls' spacing.  So it
// does not jump with each file; a lasting change of pace shows as soon as it
// moves the average rate.
class time_left_estimator {
 public:
  static constexpr double min_seconds = 3;
  static constexpr double min_fraction = 0.02;
  static constexpr double sure_seconds = 10;
  static constexpr double figure_time_constant = 4;

  // start: the clock when the work began.
  explicit time_left_estimator(double start = 0) : start_(start), last_now_(start) {}
  // now: the clock (seconds); done and total: the work in any one unit.
  // Returns the seconds left once the gate above is passed; 0 once done
  // reaches total.  A total of 0 (or less) gives none; done is kept within
  // 0..total.
  std::optional<double> update(double now, double done, double total);

 private:
  double start_;
  double last_now_;
  double figure_ = 0;
  bool shown_ = false;
};

// A time-left figure for the terminal: "45 s", "3 min 05 s", "2 h 07 min";
// "--" when there is none.
std::string format_time_left(std::optional<double> seconds);

class progress_printer {
 public:
  progress_printer();
  // Prints the line when it is due; final_line prints it in any case and
  // ends it.
  void update(bool final_line);

 private:
  bool tty_;
  double last_ = -1e9;
  time_left_estimator estimator_;
};
