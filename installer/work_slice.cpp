#include "installer/work_slice.h"

#include <algorithm>

#include "QKutils/GenC/qk_mnw.h"
#include "installer/edition.h"
#include "installer/state.h"
#include "installer/work.h"

namespace {

// The work's share of a frame: its 10 ms slice, then, in the DVD edition,
// the frame's input wait, which the work spends waiting for its jobs until
// input arrives (the net edition's steps do not wait, so its frames keep
// the loop's own input wait).
constexpr double slice_seconds = 0.010;
constexpr double input_wait_seconds = 0.016;
constexpr double input_check_seconds = 0.004;  // how often that wait looks for input

}  // namespace

bool work_slice() {
  const double start = program_clock(), slice_end = start + slice_seconds;
  const bool takes_wait = dvd_edition;
  const double end = takes_wait ? slice_end + input_wait_seconds : slice_end;
  for (double now = start; now < end && install_state == 1; now = program_clock()) {
    const bool in_wait = now >= slice_end;
    if (in_wait && input_pending()) break;
    const double left = in_wait ? std::min(end - now, input_check_seconds) : slice_end - now;
    work_wait_ms = std::max(0, static_cast<int>(left * 1000));
    if (work_step() != 0) {
      install_state = 2;
      finish_work();
    }
  }
  work_wait_ms = 0;
  return takes_wait;
}

void finish_work() {
  // Exit during an expansion: its file is complete before the flush.
  const int settled = settle_expansions();
  if (settled + work_totals.installed + work_totals.deleted > 0) {
    sync_installed_files(dest_dir_path);
  }
  reset_work();
}
