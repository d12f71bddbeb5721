#include "installer/work_slice.h"

#include <algorithm>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/http.h"
#include "installer/download.h"
#include "installer/edition.h"
#include "installer/expansion.h"
#include "installer/state.h"
#include "installer/work.h"

// Xlib last: its macros (Status) would clash with the names above.
#include "QKutils/GenC/qk_window.h"

namespace {

// The work's share of a frame: its 10 ms slice, then the frame's input
// wait, which the work spends waiting for its jobs (and, in the net
// edition, on its sockets and the X connection) until input arrives.
constexpr double slice_seconds = 0.010;
constexpr double input_wait_seconds = 0.016;
constexpr double input_check_seconds = 0.004;  // how often that wait looks for input

}  // namespace

namespace {

// The X connection's descriptor, which a wait on the sockets also watches;
// -1 without a window.
int x_descriptor() {
  return main_win.display ? ConnectionNumber(main_win.display) : -1;
}

// The end of the work: a completed installation leaves no download folder.
void end_work() {
  install_state = 2;
  if (net_edition && work_list_finished() && !install_failed) clear_download_folder();
  finish_work();
}

}  // namespace

bool work_slice() {
  const double start = program_clock(), slice_end = start + slice_seconds;
  const double end = slice_end + input_wait_seconds;
  for (double now = start; now < end && install_state == 1; now = program_clock()) {
    const bool in_wait = now >= slice_end;
    if (in_wait && input_pending()) break;
    const double left = in_wait ? std::min(end - now, input_check_seconds) : slice_end - now;
    const int left_ms = std::max(0, static_cast<int>(left * 1000));
    // The net edition's turns only look at a running expansion unless every
    // stream waits on one: the others keep downloading meanwhile.
    work_wait_ms = dvd_edition || work_waits_on_expansions() ? left_ms : 0;
    if (work_step() != 0) {
      end_work();
    } else if (net_edition && work_wait_ms == 0) {
      const int64_t us = download_wait_us(std::min(left_ms, 4) * int64_t{1000});
      if (us > 0) net_wait_us(us, in_wait ? x_descriptor() : -1);
    }
  }
  work_wait_ms = 0;
  return true;
}

void finish_work() {
  // Exit during an expansion: its file is complete before the flush.
  const int settled = settle_expansions();
  if (settled + work_totals.installed + work_totals.deleted > 0) {
    sync_installed_files(dest_dir_path);
  }
  reset_work();
}
