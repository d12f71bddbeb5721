/*
 * Tests command-line parsing into the global option table, the help printer, and show_alert. For
 * alerts they cover the terminal text and log record, the quiet --fps_test form, fatal and nested
 * alerts that end the process, alerts from worker threads queued for the main thread, and the
 * report files written into the working folder. The tests share the option table, window_ready and
 * in_alert, so each test sets the state it needs and clears the table when done. Death statements
 * run in a child, so what the child needs is set inside the statement or, in one test, handed down
 * through the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/UTL/UTL_thread.h"
#include "input_safety_guard.h"
#include "test_util.h"

namespace {

// Clears the table first so flags from an earlier parse neither linger nor trigger the
// repeated-flag warning, then puts a program name in front; the logged lines in the first test
// show that entry is never recorded.
void parse(std::vector<const char*> args) {
  option_table().clear();
  args.insert(args.begin(), "prog");
  cmdline_parse(static_cast<int>(args.size()), args.data());
}

// Traced: "--fps_test=a=b" splits at its first '=' into key "--fps_test" and value "a=b", while a
// lone "=" gives an empty key with an empty value, logged as just ''. Lookups match case exactly,
// and a missing key reads as "".
TEST(Cmdline, SplitsAtFirstEqualsAndLogsEachArgument) {
  log_capture log;
  parse({"-path", "/opt/sim", "--fps_test=a=b", "=", "--no_dds"});
  EXPECT_TRUE(has_option("-path"));
  EXPECT_TRUE(has_option("/opt/sim"));
  EXPECT_EQ(option_value("--fps_test"), "a=b");
  EXPECT_TRUE(has_option(""));
  EXPECT_EQ(option_value(""), "");
  EXPECT_FALSE(has_option("--NO_DDS"));
  EXPECT_EQ(option_value("--missing"), "");
  EXPECT_EQ(log.text(),
            "     '-path'\n"
            "     '/opt/sim'\n"
            "     '--fps_test'='a=b'\n"
            "     ''\n"
            "     '--no_dds'\n");
  // Leaves the table empty so later tests do not see these options.
  option_table().clear();
}

// The second occurrence prints the warning before its own log line, and its value replaces the
// first.
TEST(Cmdline, RepeatedFlagWarnsAndLastValueWins) {
  log_capture log;
  parse({"--pref:_stream_count=2", "--pref:_stream_count=3"});
  EXPECT_EQ(option_value("--pref:_stream_count"), "3");
  EXPECT_EQ(log.text(),
            "     '--pref:_stream_count'='2'\n"
            "WARNING: command line option --pref:_stream_count=3included twice.\n"
            "     '--pref:_stream_count'='3'\n");
  option_table().clear();
}

// Without a command listing, --help prints the usage line first and each section heading on a line
// of its own; headings are searched with newlines around them so a heading buried in other text
// would not count.
TEST(Cmdline, HelpRequests) {
  parse({"--help"});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cmdline_handle_help());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n')), "Usage: Volarix [options...]");
  EXPECT_NE(out.find("Here is a listof current flags:"), std::string::npos);
  for (const char* heading :
       {"OPTIONS TO DISABLE HARDWARE ACCELERATION",
        "OPTIONS TO ENABLE INCOMPATIBLE HARDWARE ACCELERATION", "FRAMERATE TEST"}) {
    EXPECT_NE(out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  }

  parse({"--help", "--cmnds=all"});  // the command listing wins
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cmdline_handle_help());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "sim/operation/none                                 Do nothing at all!\n");

  // A name prefix lists only the matching command names; "all" pads each name and adds its
  // description.
  parse({"--cmnds=sim/op"});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cmdline_handle_help());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sim/operation/none\n");

  // With neither flag present the handler reports that nothing was handled.
  parse({"-path", "x"});
  EXPECT_FALSE(cmdline_handle_help());
  option_table().clear();
}

TEST(Alert, TerminalFormAndLogRecord) {
  log_capture log;
  option_table().clear();
  // With no window ready the alert takes its terminal form on stderr: a heading, the four texts
  // separated by blank lines, then "Sorry.".
  window_ready = false;
  testing::internal::CaptureStderr();
  show_alert(0, "one", "two", "three", "four", t_alert, "utils", -12);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Skydock Error:\none\n\ntwo\n\nthree\n\nfour\n\nSorry.\n");
  // The log gets a fixed dump line, the texts one per line, then the source and line number,
  // printed as given even when negative.
  EXPECT_EQ(log.text(),
            "OK check MemoryLog.txt! I just sent him a dump from This is the dump_mem_stats call "
            "from the following code: if(type==t_exit || type == t_alert || recursive_error)\n"
            "\none\ntwo\nthree\nfour\n(utils line -12)\n");
  // The flag drops back after a non-fatal alert, so the next alert is not taken as nested.
  EXPECT_FALSE(in_alert);
}

TEST(AlertDeath, ExitAbortsAndFpsTestExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A t_exit alert ends the process abnormally, and the death regex is matched against the child's
  // stderr.
  EXPECT_DEATH(stdout_to_stderr();
               show_alert(0, "fatal one", "", "", "", t_exit, "main", 1), "fatal one");
  // Under --fps_test the same kind exits with status 1 instead; the log is opened in a temporary
  // folder inside the child.
  EXPECT_EXIT(
      {
        temp_dir dir;
        qk_log_open(dir.path + "Log.txt");
        parse({"--fps_test=1"});
        show_alert(0, "a", "b", "c", "d", t_exit, "utils", 7);
      },
      testing::ExitedWithCode(1), "");
}

// In --fps_test mode nothing reaches stderr and the log holds only the texts and the location,
// without the dump line.
TEST(Alert, FpsTestWritesOnlyTheFiveLines) {
  parse({"--fps_test"});
  log_capture log;
  testing::internal::CaptureStderr();
  show_alert(0, "a", "b", "c", "d", t_alert, "utils", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(log.text(), "a\nb\nc\nd\n(utils line 7)\n");
  option_table().clear();
}

// Setting in_alert by hand makes this alert look nested, which ends the program with its text on
// stderr.
TEST(AlertDeath, AlertDuringAlertEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        option_table().clear();
        in_alert = true;  // as while another alert is open
        show_alert(0, "second", "", "", "", t_alert, "main", 2);
      },
      "second");
}

}  // namespace

namespace {

// An alert raised off the main thread becomes a record on alert_queue carrying its texts, file,
// line and kind; the receiver owns and deletes it. A t_alert puts nothing on exit_queue.
TEST(Alert, WorkerAlertsTravelToTheMainThread) {
  // Started only if an earlier test in the same process has not already done so.
  if (!threads_running) thread_system_start();
  std::thread worker([] { show_alert(0, "from", "a", "worker", "", t_alert, "job", 3); });
  worker.join();
  auto* rec = static_cast<exce_class*>(msg_queue_receive(alert_queue, 0));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->t1, "from");
  EXPECT_EQ(rec->t3, "worker");
  EXPECT_STREQ(rec->file, "job");
  EXPECT_EQ(rec->line, 3);
  EXPECT_EQ(rec->kind, t_alert);
  delete rec;
  EXPECT_EQ(msg_queue_receive(exit_queue, 0), nullptr);

  // A default record names "no exception" and has kind t_exit.
  exce_class blank;
  EXPECT_STREQ(blank.file, "no exception");
  EXPECT_EQ(blank.kind, t_exit);
}

// What a user may have in the working folder under the report files' names:
// an alert never opens it (so it is neither truncated nor waited on).
struct existing_entry {
  // Label used in failure messages and in the time-limit description.
  const char* what;
  // Creates the entry at the report file's path before any alert runs.
  void (*make)(const std::string& path);
  // Checks the entry afterwards; the folder lets the link row confirm its target was never
  // created.
  bool (*untouched)(const std::string& path, const std::string& folder);
};

const existing_entry existing_entries[] = {
    {"a user's file", [](const std::string& p) { write_text(p, "the user's own text\n"); },
     [](const std::string& p, const std::string&) {
       // The same text means the file was neither truncated nor rewritten.
       return read_text(p) == "the user's own text\n";
     }},
    {"a FIFO", [](const std::string& p) { make_odd_entry(p, odd_entry::fifo); },
     [](const std::string& p, const std::string&) {
       struct stat st;
       // lstat does not follow links, so this sees the FIFO itself still in place; opening a FIFO
       // for writing blocks until a reader appears, which the time limit would catch.
       return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
     }},
    {"a link to a missing file",
     [](const std::string& p) { (void)!symlink("elsewhere.txt", p.c_str()); },
     [](const std::string& p, const std::string& folder) {
       struct stat st;
       // Opening through a dangling link with create would make the target; its absence shows the
       // link was never followed.
       return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
              !std::filesystem::exists(folder + "elsewhere.txt");
     }},
};

// Each row runs two alerts in a fresh working folder, because alerts write MemoryLog.txt into the
// current folder, under a ten-second limit so a blocking open fails instead of hanging.
TEST(Alert, ExistingMemoryLogIsNeverOpened) {
  char old_cwd[4096];
  // Returned to at the end of each row, before that row's temporary folder goes out of scope.
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  option_table().clear();
  for (const existing_entry& row : existing_entries) {
    temp_dir dir;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    row.make(dir.path + "MemoryLog.txt");
    testing::internal::CaptureStderr();
    within_seconds(10, std::string("alerts over ") + row.what, [] {
      show_alert(0, "x", "", "", "", t_alert, "main", 1);
      show_alert(0, "y", "", "", "", t_alert, "main", 2);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(row.untouched(dir.path + "MemoryLog.txt", dir.path)) << row.what;
    ASSERT_EQ(chdir(old_cwd), 0);
  }
}

// The same rows for stack_crawl.txt, reached here only by a t_exit inside a child.
TEST(AlertDeath, ExistingStackCrawlIsNeverOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t i = 0; i < std::size(existing_entries); ++i) {
    const existing_entry& row = existing_entries[i];
    // The statement runs in a child that runs this body again: the folder
    // is handed down through the environment.
    const std::string variable = "VOLARIX_TEST_CRAWL_DIR_" + std::to_string(i);
    std::string dir;
    // In the child the variable is already set, so it reuses the parent's folder instead of making
    // a second folder and entry.
    if (const char* d = std::getenv(variable.c_str())) {
      dir = d;
    } else {
      // mkdtemp fills in the XXXXXX in place; the parent creates the entry once, before the child
      // starts.
      char tmpl[] = "/tmp/vxcrawl-XXXXXX";
      dir = std::string(mkdtemp(tmpl)) + "/";
      setenv(variable.c_str(), dir.c_str(), 1);
      row.make(dir + "stack_crawl.txt");
    }
    // Exit code 4 on a failed chdir differs from the expected 1, so such a child fails the test.
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::_Exit(4);
          qk_log_open(dir + "Log.txt");
          parse({"--fps_test=1"});
          within_seconds(10, std::string("a t_exit over ") + row.what,
                         [] { show_alert(0, "fatal", "", "", "", t_exit, "main", 3); });
        },
        testing::ExitedWithCode(1), "")
        << row.what;
    // Checked in the parent once the child has exited.
    EXPECT_TRUE(row.untouched(dir + "stack_crawl.txt", dir)) << row.what;
    unsetenv(variable.c_str());
    std::filesystem::remove_all(dir);
  }
}

// With no entry present, two alerts leave an empty MemoryLog.txt, and a t_alert writes no
// stack_crawl.txt.
TEST(Alert, MemoryLogIsCreatedEmpty) {
  temp_dir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  option_table().clear();
  testing::internal::CaptureStderr();
  show_alert(0, "x", "", "", "", t_alert, "main", 1);
  show_alert(0, "y", "", "", "", t_alert, "main", 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(dir.path + "MemoryLog.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path + "stack_crawl.txt"));
  ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
