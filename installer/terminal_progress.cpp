/*
 * Turns the work's expanded kilobytes and the program clock into one progress line.
 * progress_printer samples the clock and expanded_kb_now() at every call, feeds each sample to its
 * time_left_estimator, and prints only when the interval for a terminal or for a log has passed.
 * The estimator is started at work_start_time, the same start the printer uses for the rate.
 */
#include "installer/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "installer/expansion.h"
#include "installer/format.h"
#include "installer/state.h"
#include "installer/work.h"
#include "installer/work_state.h"

std::optional<double> time_left_estimator::update(double now, double done, double total) {
  // Written as !(total > 0) so that a NaN total also gives no figure.
  if (!(total > 0)) return std::nullopt;
  done = done > 0 ? std::min(done, total) : 0.0;
  const double elapsed = now - start_;
  // Once shown_ is set it stays set, so later calls skip the gate even if done falls back.
  if (!shown_) {
    shown_ = done > 0 && elapsed >= min_seconds &&
             (done >= min_fraction * total || elapsed >= sure_seconds);
    if (!shown_) return std::nullopt;
    // Example: 30 of 300 KB done after 6 s gives 270 * 6 / 30 = 54 s.
    figure_ = (total - done) * elapsed / done;
    last_now_ = now;
  }
  const double dt = now - last_now_;
  if (dt > 0) {
    const double counted_down = std::max(figure_ - dt, 0.0);
    // Work taken back (expansions dropped) leaves nothing to average: the
    // figure only counts down.
    const double plain = done > 0 ? (total - done) * elapsed / done : counted_down;
    // Example: with dt = 1 s, 1 - exp(-1/4) ≈ 0.22 of the gap is closed, so a counted-down 50 s
    // against a plain 60 s becomes about 52.2 s.
    figure_ = counted_down + (1 - std::exp(-dt / figure_time_constant)) * (plain - counted_down);
    last_now_ = now;
  }
  if (done >= total) figure_ = 0;
  return figure_;
}

std::string format_time_left(std::optional<double> seconds) {
  if (!seconds) return "--";
  constexpr double most = 1000.0 * 3600 - 1;  // shown as "999 h 59 min"
  // Negative figures round to 0, and very long ones are capped before rounding.
  const long long s = std::llround(*seconds > 0 ? std::min(*seconds, most) : 0.0);
  if (s < 60) return std::to_string(s).append(" s");
  char text[48];
  if (s < 3600) {
    // Example: 185 s gives "3 min 05 s"; at 3600 s and above, 7620 s gives "2 h 07 min".
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s % 3600 / 60);
  }
  return text;
}

progress_printer::progress_printer()
    : tty_(isatty(STDOUT_FILENO) == 1), estimator_(work_start_time) {}

void progress_printer::update(bool final_line) {
  const double now = program_clock();
  const double done = expanded_kb_now();
  // Fed at every call, so that the smoothing sees each interval.
  const std::optional<double> left = estimator_.update(now, done, total_disk_kb);
  // The estimator has already been fed, so skipping the print here loses no interval.
  if (!final_line && now - last_ < (tty_ ? 0.2 : 5.0)) return;
  last_ = now;
  // The floor keeps the rate finite on a call made at the very start.
  const double elapsed = std::max(now - work_start_time, 1e-3);
  // With a total of 0, nothing is left to do, so the line shows 100%.
  const double fraction = total_disk_kb > 0 ? std::min(done / total_disk_kb, 1.0) : 1.0;
  const double rate = done / elapsed;
  std::printf("%s%s%% %s of %s, %s/s, %s left%s", tty_ ? "\r" : "",
              format_number(fraction * 100, 3, 1, false).c_str(), format_size(done).c_str(),
              format_size(total_disk_kb).c_str(), format_size(rate).c_str(),
              format_time_left(final_line && done >= total_disk_kb ? 0.0 : left).c_str(),
              tty_ ? "   " : "\n");
  // A terminal line ends in spaces instead of a newline, so the final line needs its own newline.
  if (tty_ && final_line) std::printf("\n");
  std::fflush(stdout);
}
