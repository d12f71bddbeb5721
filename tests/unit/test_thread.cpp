// Thread primitives, the worker pool and the processor count.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "test_util.h"

namespace {

// A folder of its own, removed when the test program ends.
std::string make_temp_dir() {
  static std::vector<std::unique_ptr<temp_dir>> dirs;
  dirs.push_back(std::make_unique<temp_dir>());
  return dirs.back()->path;
}

std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void* as_value(intptr_t v) {
  return reinterpret_cast<void*>(v);
}

TEST(MsgQueue, KeepsOrderAndTimesOut) {
  msg_queue* q = msg_queue_create();
  msg_queue_send(q, as_value(1));
  msg_queue_send(q, as_value(2));
  EXPECT_EQ(msg_queue_receive(q, 0), as_value(1));
  EXPECT_EQ(msg_queue_receive(q, -1), as_value(2));
  EXPECT_EQ(msg_queue_receive(q, 0), nullptr);  // empty: at once

  timeval before, after;
  gettimeofday(&before, nullptr);
  EXPECT_EQ(msg_queue_receive(q, 50), nullptr);
  gettimeofday(&after, nullptr);
  double waited = (after.tv_sec - before.tv_sec) + (after.tv_usec - before.tv_usec) * 1e-6;
  EXPECT_GE(waited, 0.045);

  msg_queue_send(q, as_value(3));  // queued values are not touched by destroy
  msg_queue_destroy(q);
}

TEST(MsgQueue, DeadlineCarriesNanoseconds) {
  struct row {
    long sec, usec;
    int timeout;
    long want_sec, want_nsec;
  };
  const row rows[] = {
      {12, 800000, 1500, 14, 300000000},  // 12.8 s + 1.5 s
      {10, 0, 250, 10, 250000000},
      {5, 999999, 1, 6, 999000},
      {7, 500000, 0, 7, 500000000},
  };
  for (const row& r : rows) {
    timespec ts = queue_deadline(timeval{r.sec, r.usec}, r.timeout);
    EXPECT_EQ(ts.tv_sec, r.want_sec) << r.sec << "." << r.usec << " + " << r.timeout;
    EXPECT_EQ(ts.tv_nsec, r.want_nsec) << r.sec << "." << r.usec << " + " << r.timeout;
  }
}

void* sender(void* q) {
  usleep(20000);
  msg_queue_send(static_cast<msg_queue*>(q), as_value(7));
  return as_value(5);
}

TEST(MsgQueue, WakesAWaitingReceiver) {
  msg_queue* q = msg_queue_create();
  pthread_t t;
  thread_start(sender, q, &t);
  EXPECT_EQ(msg_queue_receive(q, 5000), as_value(7));
  EXPECT_EQ(thread_join(t), as_value(5));
  msg_queue_destroy(q);
}

TEST(RecMutex, LocksRecursively) {
  // The owner and a waiter run on threads of their own and report each step
  // through queues that are awaited for at most 10 s, so that a mutex that
  // deadlocks its owner or never lets the waiter in fails here instead of
  // hanging.  After a failure the state is left to the threads stuck on it.
  struct shared_state {
    rec_mutex m;
    msg_queue* to_owner = msg_queue_create();
    msg_queue* from_owner = msg_queue_create();
    msg_queue* from_waiter = msg_queue_create();
    std::atomic<bool> waiter_in{false};
  };
  auto* st = new shared_state;
  rec_mutex_create(st->m);
  auto step = [](msg_queue* q) { return reinterpret_cast<intptr_t>(msg_queue_receive(q, 10000)); };
  // Whether a thread that does not hold the mutex could take it now.
  auto free_for_others = [st] {
    const int err = pthread_mutex_trylock(&st->m.m);
    if (err == 0) pthread_mutex_unlock(&st->m.m);
    return err == 0;
  };
  thread_fn owner = [](void* arg) -> void* {
    auto* s = static_cast<shared_state*>(arg);
    rec_mutex_lock(s->m);
    rec_mutex_lock(s->m);
    msg_queue_send(s->from_owner, as_value(1));
    msg_queue_receive(s->to_owner, -1);
    rec_mutex_unlock(s->m);
    msg_queue_send(s->from_owner, as_value(2));
    msg_queue_receive(s->to_owner, -1);
    rec_mutex_unlock(s->m);
    msg_queue_send(s->from_owner, as_value(3));
    return nullptr;
  };
  thread_fn waiter = [](void* arg) -> void* {
    auto* s = static_cast<shared_state*>(arg);
    rec_mutex_lock(s->m);
    s->waiter_in = true;
    rec_mutex_unlock(s->m);
    msg_queue_send(s->from_waiter, as_value(1));
    return nullptr;
  };

  pthread_t owner_thread, waiter_thread;
  thread_start(owner, st, &owner_thread);
  ASSERT_EQ(step(st->from_owner), 1) << "the owner could not lock the mutex a second time";
  EXPECT_FALSE(free_for_others()) << "held twice";
  thread_start(waiter, st, &waiter_thread);
  msg_queue_send(st->to_owner, as_value(1));
  ASSERT_EQ(step(st->from_owner), 2);
  EXPECT_FALSE(free_for_others()) << "held once";
  EXPECT_FALSE(st->waiter_in) << "the waiter got in while the owner held the mutex";
  msg_queue_send(st->to_owner, as_value(1));
  ASSERT_EQ(step(st->from_owner), 3);
  ASSERT_EQ(step(st->from_waiter), 1) << "the waiter did not get in after the last unlock";
  EXPECT_TRUE(st->waiter_in);
  thread_join(owner_thread);
  thread_join(waiter_thread);
  EXPECT_TRUE(free_for_others());
  rec_mutex_destroy(st->m);
  msg_queue_destroy(st->to_owner);
  msg_queue_destroy(st->from_owner);
  msg_queue_destroy(st->from_waiter);
  delete st;
}

TEST(JobSequence, StepsByFourAndSkipsZero) {
  EXPECT_EQ(next_job_sequence(0), 4);
  EXPECT_EQ(next_job_sequence(4), 8);
  EXPECT_EQ(next_job_sequence(-4), 4);
  EXPECT_EQ(next_job_sequence(-8), -4);
  EXPECT_EQ(next_job_sequence(INT32_MAX - 3), INT32_MIN);  // wraps into the negative range
}

int square(void* arg) {
  auto v = reinterpret_cast<intptr_t>(arg);
  return static_cast<int>(v * v);
}

std::atomic<int> slow_started{0};
int slow(void*) {
  slow_started++;
  usleep(100000);
  return 42;
}

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    qk_log_open(dir_ + "Log.txt");
    thread_system_start();
  }
  void TearDown() override {
    if (threads_running) pool_shutdown();
    qk_log_close();
  }
  std::string log_text() {
    qk_log().flush();
    return read_all(dir_ + "Log.txt");
  }
  std::string dir_;
};

TEST_F(Pool, RunsJobsAndEndsWithCleanExit) {
  pool_start_workers(4, false);
  EXPECT_EQ(pool_worker_count(), 4);
  EXPECT_EQ(pool_gl_worker_count(), 0);  // no window: no contexts
  set_last_job_sequence(0);
  job_record* jobs[16];
  for (intptr_t i = 0; i < 16; ++i) jobs[i] = job_submit(square, as_value(i));
  for (intptr_t i = 0; i < 16; ++i) {
    EXPECT_EQ(job_sequence(jobs[i]), static_cast<int>(4 * (i + 1)));
    EXPECT_TRUE(job_wait(jobs[i], -1));
    EXPECT_EQ(job_collect(jobs[i]), static_cast<int>(i * i));
  }
  // A recycled record gets the next sequence number.
  job_record* again = job_submit(square, as_value(3));
  EXPECT_EQ(job_sequence(again), 68);
  ASSERT_TRUE(job_wait(again, 5000));
  EXPECT_EQ(job_collect(again), 9);

  pool_shutdown();
  EXPECT_FALSE(threads_running);
  EXPECT_EQ(pool_worker_count(), 0);
  std::string log = log_text();
  const std::string last = "Clean exit from threads.\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(Pool, TimedWaitReportsAJobNotYetDone) {
  pool_start_workers(1, false);
  slow_started = 0;
  job_record* job = job_submit(slow, nullptr);
  EXPECT_FALSE(job_wait(job, 0));
  EXPECT_TRUE(job_wait(job, 5000));
  EXPECT_EQ(job_collect(job), 42);
}

TEST_F(Pool, ShutdownWaitsForRunningJobs) {
  pool_start_workers(2, false);
  slow_started = 0;
  job_record* a = job_submit(slow, nullptr);
  job_record* b = job_submit(slow, nullptr);
  pool_shutdown();  // the stop values queue behind the two jobs
  EXPECT_EQ(slow_started.load(), 2);
  (void)a;
  (void)b;
}

TEST(CpuCount, CountsModelNameLines) {
  std::string dir = make_temp_dir();
  qk_log_open(dir + "Log.txt");
  struct row {
    const char* text;
    int want;
  };
  const row rows[] = {
      {"processor\t: 0\nmodel name\t: A\ncpu MHz\t: 1\n\nprocessor\t: 1\nmodel name\t: A\n", 2},
      {"processor\t: 0\nvendor_id\t: X\n", 1},  // no model name: one, with the messages
      {"Model name\t: lower case only counts\nmodel name: B\n", 1},
  };
  for (const row& r : rows) {
    std::ofstream(dir + "cpuinfo") << r.text;
    EXPECT_EQ(cpu_count_from(dir + "cpuinfo"), r.want) << r.text;
  }
  EXPECT_EQ(cpu_count_from(dir + "missing"), 1);
  qk_log().flush();
  std::string log = read_all(dir + "Log.txt");
  EXPECT_NE(log.find("Linux CPU detect failed -- no processors in /proc/cpuinfo\n"),
            std::string::npos);
  EXPECT_NE(log.find("Linux CPU detect failed -- /proc/cpuinfo couldn't be opened\n"),
            std::string::npos);
  qk_log_close();
}

TEST(CpuCount, LongLinesArriveInPieces) {
  std::string dir = make_temp_dir();
  // A long line whose second piece starts with "model name" is still one line.
  std::string filler(511, 'x');
  std::ofstream(dir + "cpuinfo") << filler << "model name: hidden\nmodel name: A\n";
  EXPECT_EQ(cpu_count_from(dir + "cpuinfo"), 1);
}

}  // namespace

namespace {

int raise_alert(void*) {
  show_alert(0, "Worker trouble", "second", "", "", t_alert, "worker_unit", 77);
  return 7;
}

int throw_standard(void*) {
  throw std::runtime_error("boom");
}
int throw_other(void*) {
  throw 42;
}
int throw_record(void*) {
  throw exce_class("Record text", "b", "c", "d", "thrower", 9, t_alert);
}

exce_class* take(msg_queue* q) {
  return static_cast<exce_class*>(msg_queue_receive(q, 5000));
}

// The record's fields are checked with the alerts; here: the job goes on.
TEST_F(Pool, AJobThatRaisesAnAlertFinishes) {
  pool_start_workers(1, false);
  job_record* job = job_submit(raise_alert, nullptr);
  ASSERT_TRUE(job_wait(job, 5000));
  EXPECT_EQ(job_collect(job), 7);
  exce_class* rec = take(alert_queue);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->t1, "Worker trouble");
  delete rec;
}

TEST_F(Pool, JobsThatThrowEndTheirWorkerWithAFatalRecord) {
  const struct {
    job_fn fn;
    const char* t1;
    const char* t2;
  } rows[] = {{throw_standard, "Caught an unhandled C++ exception", "boom"},
              {throw_other, "Caught an unhandled unknown exception", ""},
              {throw_record, "Record text", "b"}};
  for (const auto& r : rows) {
    pool_start_workers(1, false);
    job_submit(r.fn, nullptr);  // its record dies with the worker
    exce_class* rec = take(exit_queue);
    ASSERT_NE(rec, nullptr) << r.t1;
    EXPECT_EQ(rec->t1, r.t1);
    EXPECT_EQ(rec->t2, r.t2);
    EXPECT_EQ(rec->kind, t_exit);  // always fatal, even a thrown t_alert record
    delete rec;
  }
}

int raise_fatal(void*) {
  show_alert(0, "Worker fatal", "from a job", "", "", t_exit, "worker_unit", 88);
  return 1;  // never reached: the worker ends
}

// A folder shared by a death test's statement (run in a child that runs the
// test's body again) and the test around it: made once, handed down through
// the environment.
std::string shared_death_dir(const char* variable) {
  if (const char* dir = std::getenv(variable)) return dir;
  const std::string dir = make_temp_dir();
  setenv(variable, dir.c_str(), 1);
  return dir;
}

// In a death test's child: a pool of one worker whose job raises a t_exit,
// waited for as the installer waits; the program must end in the wait.
void run_fatal_job(const std::string& dir, const std::string& log_name, bool fps_test) {
  if (chdir(dir.c_str()) != 0) std::_Exit(4);
  dup2(2, 1);  // the terminal form of the alert goes to standard output
  qk_log_open(dir + log_name);
  const char* args[] = {"prog", "--fps_test=1"};
  cmdline_parse(fps_test ? 2 : 1, args);
  thread_system_start();
  pool_start_workers(1, false);
  job_record* job = job_submit(raise_fatal, nullptr);
  job_wait(job, -1);  // without a limit: the dead worker never finishes the job
  std::_Exit(5);
}

// A t_exit raised in a job ends its worker through the thread exit, and the
// main thread, waiting for the job, reports it and ends the program exactly
// as for its own t_exit.  A swallowed thread exit would instead abort the
// process at once ("FATAL: exception not rethrown"), with no report.
TEST(PoolDeath, AFatalAlertInAJobEndsTheProgramThroughTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = shared_death_dir("VOLARIX_TEST_WORKER_EXIT_DIR");
  const std::string record = "Worker fatal\nfrom a job\n\n\n(worker_unit line 88)\n";
  // Under --fps_test a t_exit on the main thread logs its five lines and ends
  // with status 1: that status proves the report went through the main thread.
  EXPECT_EXIT(run_fatal_job(dir, "Log.txt", true), testing::ExitedWithCode(1), "");
  EXPECT_NE(read_all(dir + "Log.txt").find(record), std::string::npos);
  // Without it: the terminal report, the record in the log, then the abort
  // that ends every t_exit.
  EXPECT_DEATH(run_fatal_job(dir, "Log2.txt", false),
               "Skydock Error:\nWorker fatal\n\nfrom a job\n");
  EXPECT_NE(read_all(dir + "Log2.txt").find(record), std::string::npos);
  unsetenv("VOLARIX_TEST_WORKER_EXIT_DIR");
  std::filesystem::remove_all(dir);
}

TEST(PoolDeath, CollectingAJobThatIsNotDoneIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dup2(2, 1);  // the terminal form of the alert goes to standard output
        thread_system_start();
        pool_start_workers(1, false);
        job_record* job = job_submit(slow, nullptr);
        job_collect(job);
      },
      "Thread cleanup called on not-done call.");
}

}  // namespace
