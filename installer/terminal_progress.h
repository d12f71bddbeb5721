// The unattended run's progress line: how much of the work is installed, the
// rate and the time left, redrawn in place on a terminal (five times a
// second) and printed as one line every five seconds otherwise.  It reads the
// work's shared progress (work_state.h); nothing here fails.
#pragma once

class progress_printer {
 public:
  progress_printer();
  // Prints the line when it is due; final_line prints it in any case and
  // ends it.
  void update(bool final_line);

 private:
  bool tty_;
  double last_ = -1e9;
};
