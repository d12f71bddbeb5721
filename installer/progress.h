// The scan progress panel shown while the manifest is read and the disk
// examined.  draw_scan_progress calls a settable hook, which the window layer
// fills; without it (and in unattended mode) the call does nothing.
#pragma once

#include <string>

using scan_progress_fn = void (*)(float minimum, float current, float maximum, int phase,
                                  const std::string& first, const std::string& third);
extern scan_progress_fn scan_progress_hook;

// phase 0: reading the manifest; 1: examining the disk.
void draw_scan_progress(float minimum, float current, float maximum, int phase,
                        const std::string& first, const std::string& third);
