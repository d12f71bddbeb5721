#include "installer/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "installer/format.h"
#include "installer/state.h"
#include "installer/work.h"
#include "installer/work_state.h"

progress_printer::progress_printer() : tty_(isatty(STDOUT_FILENO) == 1) {}

void progress_printer::update(bool final_line) {
  const double now = program_clock();
  if (!final_line && now - last_ < (tty_ ? 0.2 : 5.0)) return;
  last_ = now;
  const double elapsed = std::max(now - work_start_time, 1e-3);
  const double fraction = total_disk_kb > 0 ? std::min(kb_expanded / total_disk_kb, 1.0f) : 1.0;
  const double rate = kb_expanded / elapsed;
  std::string left = "--";
  if (rate > 0)
    left = std::to_string(static_cast<long>((total_disk_kb - kb_expanded) / rate)) + " s";
  std::printf("%s%s%% %s of %s, %s/s, %s left%s", tty_ ? "\r" : "",
              format_number(fraction * 100, 3, 1, false).c_str(), format_size(kb_expanded).c_str(),
              format_size(total_disk_kb).c_str(), format_size(rate).c_str(), left.c_str(),
              tty_ ? "   " : "\n");
  if (tty_ && final_line) std::printf("\n");
  std::fflush(stdout);
}
