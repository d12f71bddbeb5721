// Alerts: the one way the program tells the user about trouble.
//
// show_alert shows four lines, records them in the log and then either
// returns (t_alert) or ends the program (t_exit: fatal shutdown and abort on
// the main thread, exit status 1 under --fps_test, thread exit on a worker).
// Before the window is ready, or for an alert raised while another is open,
// the alert is printed on standard output instead of drawn.  An alert raised
// on a worker thread travels to the main thread as an exce_class record
// through the alert and exit queues and is shown there.
//
// This unit is a sink: it depends only on the log.  The layers above install
// what it cannot know itself in alert_handlers (drawing in the window, the
// worker hand-off, the fatal shutdown, --fps_test).
#pragma once

#include <string>

enum alert_kind { t_alert = 1, t_exit = 2 };

// The record that carries an alert between threads.
class exce_class {
 public:
  exce_class() = default;
  exce_class(std::string a, std::string b, std::string c, std::string d, const char* f, int l,
             int k)
      : t1(std::move(a)),
        t2(std::move(b)),
        t3(std::move(c)),
        t4(std::move(d)),
        file(f),
        line(l),
        kind(k) {}
  virtual ~exce_class() = default;

  std::string t1, t2, t3, t4;
  const char* file = "no exception";
  int line = 0;
  int kind = t_exit;
};

void show_alert(int return_screen, const std::string& text1, const std::string& text2,
                const std::string& text3, const std::string& text4, int kind, const char* file,
                int line);

// Shows a record that a worker posted (main thread only).
void report_exce(const exce_class& e);

// "(file line N)": the location text of an alert.
std::string alert_location(const char* file, int line);

// Writes its log line and creates "MemoryLog.txt" in the working folder,
// empty, when no entry of that name exists; an existing one (a user's file, a
// link, a FIFO) is never opened.  A t_exit alert does the same for
// "stack_crawl.txt".
void dump_mem_stats(const std::string& message);

// Process-wide alert state.
extern bool in_alert;      // an alert is on screen or being reported
extern bool window_ready;  // alerts are drawn in the window only once this is set

// Drawing of an alert inside the window: runs the alert's own loop and
// returns when the alert is dismissed (for t_alert it has switched back to
// the return screen).
using alert_window_fn = void (*)(int return_screen, const std::string (&texts)[4],
                                 const std::string& location, int kind);
// Takes over every alert before it is shown (fuzz targets and tests that feed
// hostile input and count the program's own reports).  For a t_exit alert it
// must not return (it throws or exits); if it does, the alert ends the
// program as usual.
using alert_report_fn = void (*)(const std::string (&texts)[4], const std::string& location,
                                 int kind);
// Hands an alert raised on a worker thread to the main thread; true when the
// caller is a worker (a t_exit then ends the worker and does not return).
using alert_hand_off_fn = bool (*)(const std::string (&texts)[4], int kind, const char* file,
                                   int line);

// What the layers above install; a null handler does nothing.
struct alert_handlers_t {
  alert_window_fn window = nullptr;      // the toolkit's alert dialog (main loop)
  alert_report_fn report = nullptr;      // unset in the program
  alert_hand_off_fn hand_off = nullptr;  // the thread system, once started
  void (*fatal_shutdown)() = nullptr;    // before the abort that ends a t_exit (main loop)
  bool (*log_only)() = nullptr;  // --fps_test: log, and a t_exit exits with 1 (command line)
};
extern alert_handlers_t alert_handlers;

// Raising an alert.  Each source file names its unit once, before its first
// alert, with ALERT_UNIT("QKutils/OOPS_cpp/http"); ALERT then reports this
// unit and the line it stands on, and returns to screen 0.  ALERT_LINE passes
// a line that a helper received from its caller; ALERT_AT names a fixed
// unit and line that users and support quote (they must not move when the
// code around them does).
#define ALERT_UNIT(name) [[maybe_unused]] static constexpr const char* alert_unit_name = name
#define ALERT(kind, t1, t2, t3, t4) \
  show_alert(0, (t1), (t2), (t3), (t4), (kind), alert_unit_name, __LINE__)
#define ALERT_LINE(line, kind, t1, t2, t3, t4) \
  show_alert(0, (t1), (t2), (t3), (t4), (kind), alert_unit_name, (line))
#define ALERT_AT(unit, line, kind, t1, t2, t3, t4) \
  show_alert(0, (t1), (t2), (t3), (t4), (kind), (unit), (line))
