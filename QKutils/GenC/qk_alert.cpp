/*
 * Decides where an alert goes: show_alert tries the installed handlers in a fixed order (worker
 * hand-off, report override, log-only mode), then draws the alert in the window or prints it to
 * standard error, logs it, and aborts for t_exit or for an alert raised while another is in
 * progress. in_alert marks an alert in progress, so a nested one falls back to the terminal and
 * ends the program instead of re-entering the window.
 */
#include "QKutils/GenC/qk_alert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "QKutils/GenC/qk_log.h"

bool in_alert = false;
bool window_ready = false;
alert_handlers_t alert_handlers;

std::string alert_location(const char* file, int line) {
  return std::string("(") + (file ? file : "") + " line " + std::to_string(line) + ")";
}

// Creates name in the working folder, empty, when nothing of that name
// exists; failures are ignored.
static void create_if_absent(const char* name) {
  // O_EXCL: an existing entry of that name (a user's file, a link, a FIFO)
  // is never opened, so it is neither truncated nor waited on.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
}

void dump_mem_stats(const std::string& message) {
  qk_log() << "OK check MemoryLog.txt! I just sent him a dump from " << message << "\n";
  create_if_absent("MemoryLog.txt");
}

namespace {

void print_terminal(const std::string (&t)[4]) {
  // An error: standard error, so that a script's output holds only results.
  std::fprintf(stderr, "Skydock Error:\n");
  std::fprintf(stderr, "%s\n\n%s\n\n%s\n\n%s\n\n", t[0].c_str(), t[1].c_str(), t[2].c_str(),
               t[3].c_str());
  std::fprintf(stderr, "Sorry.\n");
  std::fflush(stderr);
}

void write_record(const std::string (&t)[4], const std::string& location) {
  dump_mem_stats(
      "This is the dump_mem_stats call from the following code: if(type==t_exit || type == "
      "t_alert || recursive_error)");
  std::ostream& log = qk_log();
  log << "\n" << t[0] << "\n" << t[1] << "\n" << t[2] << "\n" << t[3] << "\n" << location << "\n";
  log.flush();
}

}  // namespace

void show_alert(int return_screen, const std::string& text1, const std::string& text2,
                const std::string& text3, const std::string& text4, int kind, const char* file,
                int line) {
  const std::string t[4] = {text1, text2, text3, text4};
  // When the hand-off takes the alert (the caller is a worker), nothing below runs on this thread.
  if (alert_handlers.hand_off && alert_handlers.hand_off(t, kind, file, line)) return;

  const std::string location = alert_location(file, line);
  if (alert_handlers.report != nullptr) {
    alert_handlers.report(t, location, kind);
    // A report handler ends every alert except t_exit here; a t_exit whose handler returns falls
    // through and ends the program as usual.
    if (kind != t_exit) return;
  }
  if (kind == t_exit) create_if_absent("stack_crawl.txt");

  if (alert_handlers.log_only && alert_handlers.log_only()) {
    std::ostream& log = qk_log();
    log << t[0] << "\n" << t[1] << "\n" << t[2] << "\n" << t[3] << "\n" << location << "\n";
    log.flush();
    if (kind == t_exit) std::exit(1);
    return;
  }

  // Captured before in_alert is set: an alert raised inside the window's own loop sees true, goes
  // to the terminal, is recorded and aborts.
  const bool recursive_error = in_alert;
  in_alert = true;
  if (!window_ready || recursive_error || alert_handlers.window == nullptr) {
    print_terminal(t);
  } else if (!(t[0].empty() && t[1].empty() && t[2].empty() && t[3].empty())) {
    alert_handlers.window(return_screen, t, location, kind);
  }

  if (recursive_error || kind == t_alert || kind == t_exit) write_record(t, location);

  if (recursive_error || kind == t_exit) {
    if (alert_handlers.fatal_shutdown) alert_handlers.fatal_shutdown();
    std::abort();
  }
  in_alert = false;
}

void report_exce(const exce_class& e) {
  show_alert(0, e.t1, e.t2, e.t3, e.t4, e.kind, e.file, e.line);
}
