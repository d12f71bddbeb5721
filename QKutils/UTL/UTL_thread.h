// Thread primitives: thread start and join, the recursive mutex, and
// msg_queue, a thread-safe FIFO of pointer-sized values with blocking and
// timed receive.  Also the thread system's process-wide queues.
//
// Every operating-system failure of these primitives is fatal: it raises a
// t_exit alert whose first text names the failed call ("\"pthread_mutex_lock\"
// OS error") and whose second is the error number as "err=%f".
#pragma once

#include <pthread.h>
#include <sys/time.h>
#include <time.h>

struct msg_queue;

msg_queue* msg_queue_create();
// Frees the queue and its remaining nodes; queued values are not touched.
void msg_queue_destroy(msg_queue* q);
void msg_queue_send(msg_queue* q, void* value);
// timeout_ms: -1 waits without limit, 0 does not wait, > 0 waits at most that
// long.  Returns the value, or null when nothing arrived in time.
void* msg_queue_receive(msg_queue* q, int timeout_ms);
// The absolute deadline of a timed receive started at `now`.
timespec queue_deadline(const timeval& now, int timeout_ms);

struct rec_mutex {
  pthread_mutex_t m;
};
void rec_mutex_create(rec_mutex& mx);
void rec_mutex_lock(rec_mutex& mx);
void rec_mutex_unlock(rec_mutex& mx);
void rec_mutex_destroy(rec_mutex& mx);

using thread_fn = void* (*)(void*);
void thread_start(thread_fn fn, void* arg, pthread_t* handle);
void* thread_join(pthread_t handle);
[[noreturn]] void thread_exit(void* result);
pthread_t thread_self();

// Thread system (started once by app_init).
extern pthread_t main_thread_id;
extern bool threads_running;
extern msg_queue* alert_queue;  // workers -> main: t_alert records (exce_class*)
extern msg_queue* exit_queue;   // workers -> main: t_exit records (exce_class*)
extern msg_queue* job_queue;    // main -> workers
extern rec_mutex pool_mutex;

void thread_system_start();
bool is_main_thread();
// Shows and deletes every record in the exit queue, then, when asked, every
// record in the alert queue (main thread only).
void drain_alert_queues(bool alerts_too);

// Raises the fatal alert of a failed thread call.
void thread_os_error(const char* what, int err);
