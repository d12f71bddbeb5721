// The window's share of the work: the slice of each frame in which
// work_step runs, and the end of a run of work (flush and reset).  Failures
// are the work's own (install_failed and its alerts); nothing here reports.
#pragma once

// Runs work_step for the frame's slice; a stream whose expansion is still
// running is waited for within what is left of it, so that a slice installs
// as many files as fit rather than one a frame.  Returns whether the slice
// took the frame's input wait.
bool work_slice();

// The files written so far reach the disk once, when a run of work ends;
// then the work starts over (reset_work).
void finish_work();
