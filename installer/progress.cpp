/*
 * Holds the hook table and forwards each scan-progress draw to its hook when one is set.
 */
#include "installer/progress.h"

installer_hooks_t installer_hooks;

void draw_scan_progress(float minimum, float current, float maximum, int phase,
                        const std::string& first, const std::string& third) {
  if (scan_progress_hook) scan_progress_hook(minimum, current, maximum, phase, first, third);
}
