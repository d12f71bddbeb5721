/*
 * Wraps pthreads into msg_queue (a mutex-and-condition FIFO), a recursive mutex and thread start
 * and join, and raises a t_exit alert when a pthread call returns an error. thread_system_start
 * creates the process-wide alert, exit and job queues and the pool mutex. It also installs
 * hand_off_from_worker, which turns alerts raised on other threads into records on those queues.
 * The main thread later shows and deletes those records through drain_alert_queues.
 */
#include "QKutils/UTL/UTL_thread.h"

#include <cerrno>
#include <cstdio>
#include <list>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"

ALERT_UNIT("QKutils/UTL/UTL_thread");

// mutex guards nodes and waiters. waiters counts receivers inside the wait loop, so a send signals
// only when one may be waiting.
struct msg_queue {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  std::list<void*> nodes;  // oldest first
  int waiters = 0;
};

pthread_t main_thread_id;
bool threads_running = false;
msg_queue* alert_queue = nullptr;
msg_queue* exit_queue = nullptr;
msg_queue* job_queue = nullptr;
rec_mutex pool_mutex;

void thread_os_error(const char* what, int err) {
  char num[64];
  std::snprintf(num, sizeof num, "err=%f", static_cast<double>(err));
  ALERT(t_exit, what, num, "", "");
}

// pthread calls return the error number instead of setting errno; any nonzero value is fatal.
static void check(int err, const char* what) {
  if (err != 0) thread_os_error(what, err);
}

msg_queue* msg_queue_create() {
  auto* q = new msg_queue;
  check(pthread_mutex_init(&q->mutex, nullptr), "\"::pthread_mutex_init\" OS error");
  check(pthread_cond_init(&q->cond, nullptr), "\"::pthread_cond_init\" OS error");
  return q;
}

void msg_queue_destroy(msg_queue* q) {
  if (!q) return;
  check(pthread_mutex_destroy(&q->mutex), "\"::pthread_mutex_destroy\" OS error");
  check(pthread_cond_destroy(&q->cond), "\"::pthread_cond_desroy\" OS error");
  delete q;
}

void msg_queue_send(msg_queue* q, void* value) {
  check(pthread_mutex_lock(&q->mutex), "\"pthread_mutex_lock\" OS error");
  // Signalling before the push still works, because the woken receiver cannot recheck nodes until
  // this thread unlocks.
  if (q->waiters > 0) check(pthread_cond_signal(&q->cond), "\"pthread_cond_signal\" OS error");
  q->nodes.push_back(value);
  check(pthread_mutex_unlock(&q->mutex), "\"pthread_mutex_unlock\" OS error");
}

// With now at 10 s 900000 us and a 250 ms timeout, nsec = 900000000 + 250000000 = 1150000000. That
// is over one second, so the deadline becomes 11 s 150000000 ns.
timespec queue_deadline(const timeval& now, int timeout_ms) {
  timespec ts;
  ts.tv_sec = now.tv_sec + timeout_ms / 1000;
  long nsec = now.tv_usec * 1000L + (timeout_ms % 1000) * 1000000L;
  if (nsec > 999999999L) {
    nsec -= 1000000000L;
    ts.tv_sec += 1;
  }
  ts.tv_nsec = nsec;
  return ts;
}

void* msg_queue_receive(msg_queue* q, int timeout_ms) {
  timespec deadline{};
  // The deadline is fixed once, before locking, so wakeups that find nothing do not extend the
  // wait.
  if (timeout_ms > 0) {
    timeval now;
    gettimeofday(&now, nullptr);
    deadline = queue_deadline(now, timeout_ms);
  }
  check(pthread_mutex_lock(&q->mutex), "\"pthread_mutex_lock\" OS error");
  // A zero timeout with an item queued falls through to the loop and returns the item without
  // waiting.
  if (timeout_ms == 0 && q->nodes.empty()) {
    check(pthread_mutex_unlock(&q->mutex), "\"pthread_mutex_unlock\" OS error");
    return nullptr;
  }
  q->waiters++;
  for (;;) {
    // Rechecked after every wake, since a wait can return with no item or another receiver may
    // have taken it first.
    if (!q->nodes.empty()) {
      q->waiters--;
      void* value = q->nodes.front();
      q->nodes.pop_front();
      check(pthread_mutex_unlock(&q->mutex), "\"pthread_mutex_unlock\" OS error");
      return value;
    }
    int err = timeout_ms < 0 ? pthread_cond_wait(&q->cond, &q->mutex)
                             : pthread_cond_timedwait(&q->cond, &q->mutex, &deadline);
    if (err == ETIMEDOUT) {
      q->waiters--;
      check(pthread_mutex_unlock(&q->mutex), "\"pthread_mutex_unlock\" OS error");
      return nullptr;
    }
    // Any error other than a timeout is fatal.
    if (err != 0) thread_os_error("\"pthread_cond_timedwait\" OS error", err);
  }
}

void rec_mutex_create(rec_mutex& mx) {
  pthread_mutexattr_t attr;
  check(pthread_mutexattr_init(&attr), "\"::pthread_mutexattr_init\" OS error");
  check(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE),
        "\"::pthread_mutexattr_settype\" OS error");
  // Recursive, so the thread holding the mutex may lock it again, and it needs as many unlocks as
  // locks.
  check(pthread_mutex_init(&mx.m, &attr), "\"::pthread_mutex_init\" OS error");
  check(pthread_mutexattr_destroy(&attr), "\"::pthread_mutexattr_destroy\" OS error");
}

void rec_mutex_lock(rec_mutex& mx) {
  check(pthread_mutex_lock(&mx.m), "\"pthread_mutex_lock\" OS error");
}

void rec_mutex_unlock(rec_mutex& mx) {
  check(pthread_mutex_unlock(&mx.m), "\"pthread_mutex_unlock\" OS error");
}

void rec_mutex_destroy(rec_mutex& mx) {
  check(pthread_mutex_destroy(&mx.m), "\"::pthread_mutex_destroy\" OS error");
}

void thread_start(thread_fn fn, void* arg, pthread_t* handle) {
  check(pthread_create(handle, nullptr, fn, arg), "\"pthread_create\" OS error");
}

void* thread_join(pthread_t handle) {
  void* result = nullptr;
  int err = pthread_join(handle, &result);
  // A failed join is only logged, unlike the other thread calls.
  if (err != 0) qk_log() << "Warning: wait on thread cleanup failed with error " << err << "\n";
  return result;
}

void thread_exit(void* result) {
  pthread_exit(result);
}

pthread_t thread_self() {
  return pthread_self();
}

// Hands an alert raised on a worker to the main thread; true when the caller
// is a worker.
static bool hand_off_from_worker(const std::string (&t)[4], int kind, const char* file, int line) {
  // A false return tells the caller to handle the alert itself on this thread.
  if (!threads_running || is_main_thread()) return false;
  // Other alert kinds raised on a worker are dropped, yet still count as handed off.
  if (kind != t_alert && kind != t_exit) return true;
  auto* rec = new exce_class(t[0], t[1], t[2], t[3], file, line, kind);
  msg_queue_send(kind == t_alert ? alert_queue : exit_queue, rec);
  // After the send, a t_exit ends only this thread; the main thread learns of it from exit_queue.
  if (kind == t_exit) thread_exit(nullptr);
  return true;
}

// Sets the hook and main_thread_id and creates the queues before threads_running turns true,
// because hand_off_from_worker and drain_alert_queues test that flag first.
void thread_system_start() {
  alert_handlers.hand_off = hand_off_from_worker;
  main_thread_id = pthread_self();
  alert_queue = msg_queue_create();
  exit_queue = msg_queue_create();
  rec_mutex_create(pool_mutex);
  job_queue = msg_queue_create();
  threads_running = true;
}

bool is_main_thread() {
  return pthread_equal(pthread_self(), main_thread_id) != 0;
}

void drain_alert_queues(bool alerts_too) {
  if (!threads_running) return;
  // Zero-timeout receives empty the queue without blocking. Exit records are shown before alert
  // records.
  while (auto* e = static_cast<exce_class*>(msg_queue_receive(exit_queue, 0))) {
    report_exce(*e);
    delete e;
  }
  if (!alerts_too) return;
  while (auto* e = static_cast<exce_class*>(msg_queue_receive(alert_queue, 0))) {
    report_exce(*e);
    delete e;
  }
}
