/*
 * Runs a pool of worker threads that take jobs from the job queue, each able to own a GL context
 * shared with the main window's. start_worker gives thread_entry a start record on its own stack
 * and waits on a one-shot ack queue, so the record stays alive while the worker reads it.
 * thread_entry binds the context, runs worker_loop and sends any escaping exception to the exit
 * queue. job_submit takes a record from the free list or makes one; job_wait watches the record's
 * done queue for its sequence number; job_collect puts the record back on the free list.
 * pool_shutdown stops and joins the workers and frees every record.
 */
#include "QKutils/Thread/qk_thread.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <cxxabi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/GenH/qk_contact.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/UTL/UTL_thread.h"

ALERT_UNIT("QKutils/Thread/qk_thread");

namespace {

constexpr const char* unit_name = "QKutils/Thread/qk_thread";
constexpr const char* support_address = maker_support_address;

// Sentinel a worker takes off the job queue as the order to leave its loop. pool_shutdown sends
// one per worker, since each worker consumes one and returns.
void* const stop_value = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

// Lives on start_worker's stack. The worker reads fn and arg and writes gl_failed before sending
// on ack; after that the creator reads gl_failed and lets the record go.
struct start_record {
  thread_fn fn = nullptr;
  void* arg = nullptr;
  msg_queue* ack = nullptr;
  bool wants_gl = false;
  GLXContext context = nullptr;
  bool gl_failed = false;  // the worker could not make its context current
};

// context is null for a worker running without GL; pool_gl_worker_count and pool_shutdown depend
// on that.
struct worker {
  pthread_t handle;
  GLXContext context;
};

std::vector<worker> workers;
// Singly linked through next_free. job_collect pushes and job_submit pops, both under pool_mutex.
job_record* free_jobs = nullptr;
std::vector<job_record*> all_jobs;  // every record made, collected or not
int last_sequence = 0;

}  // namespace

// mutex guards result and done, which the worker and the main thread both touch. Only job_wait
// sets done, once the sequence arrives on done_queue.
struct job_record {
  job_record* next_free = nullptr;
  msg_queue* done_queue = nullptr;
  rec_mutex mutex;
  job_fn fn = nullptr;
  void* arg = nullptr;
  int result = 0;
  bool done = false;
  int sequence = 0;
};

// Counts pieces that begin a line and start with "model name". An unopenable file and a count of
// zero both fall back to 1, so the result is never below 1.
int cpu_count_from(const std::string& cpuinfo_path) {
  int count = 0;
  const bool opened = read_line_pieces(cpuinfo_path, [&](std::string_view piece, bool line_start) {
    if (line_start && piece.starts_with("model name")) ++count;
  });
  if (!opened) {
    std::fprintf(stderr,
                 "LINUX: I could not open /proc/cpuinfo to determine how many CPUs you have!\n"
                 "Please make sure that I have read access to that file if you want SMP\n"
                 "support. I'll assume for right now that you have one CPU. The error that\n"
                 "I got was:\n\t%s\n",
                 std::strerror(errno));
    qk_log() << "Linux CPU detect failed -- /proc/cpuinfo couldn't be opened\n";
    return 1;
  }
  if (count > 0) return count;
  std::fprintf(stderr,
               "LINUX: I searched /proc/cpuinfo for processors, and did not find any. I\n"
               "have no idea how your computer is working right now. Please e-mail this\n"
               "message to %s. In the mean time, I'll assume for right now\n"
               "that you have one CPU.\n",
               support_address);
  qk_log() << "Linux CPU detect failed -- no processors in /proc/cpuinfo\n";
  return 1;
}

int cpu_count() {
  return cpu_count_from("/proc/cpuinfo");
}

namespace {

// Per thread, so each worker's release_worker_context destroys only its own pbuffer; 0 means there
// is nothing to release.
thread_local GLXPbufferSGIX worker_pbuffer = 0;

// Makes the worker's context current on a 64 x 64 pixel buffer; false (after
// a log line) when the driver offers no way to do so.
bool bind_worker_context(GLXContext context) {
  auto get_config = reinterpret_cast<PFNGLXGETFBCONFIGFROMVISUALSGIXPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetFBConfigFromVisualSGIX")));
  auto create_pbuffer = reinterpret_cast<PFNGLXCREATEGLXPBUFFERSGIXPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateGLXPbufferSGIX")));
  // Holds the first failing step's message; every later step is skipped once it is set.
  const char* failure = nullptr;
  if (!get_config || !create_pbuffer) failure = "No pbuffer extension found.\n";
  GLXFBConfigSGIX config = nullptr;
  if (!failure) {
    config = get_config(main_win.display, main_win.visual);
    if (!config) failure = "Unable to get config from visual.\n";
  }
  GLXPbufferSGIX pbuffer = 0;
  if (!failure) {
    pbuffer = create_pbuffer(main_win.display, config, 64, 64, nullptr);
    if (!pbuffer || !glXMakeCurrent(main_win.display, pbuffer, context)) {
      failure = "Unable to build pbuffer.\n";
    }
  }
  worker_pbuffer = pbuffer;
  if (!failure) return true;
  qk_log() << failure;
  qk_log().flush();
  return false;
}

// Lets go of the worker's context and pixel buffer before the thread ends.
void release_worker_context() {
  if (!worker_pbuffer) return;
  // Unbinds the context first, so the pbuffer is no longer current when it is destroyed.
  glXMakeCurrent(main_win.display, None, nullptr);
  auto destroy = reinterpret_cast<PFNGLXDESTROYGLXPBUFFERSGIXPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXDestroyGLXPbufferSGIX")));
  if (destroy) destroy(main_win.display, worker_pbuffer);
  worker_pbuffer = 0;
}

void post_exit(exce_class* record) {
  msg_queue_send(exit_queue, record);
}

void* thread_entry(void* raw) {
  auto* start = static_cast<start_record*>(raw);
  // On failure the worker carries on without GL; gl_failed tells start_worker to destroy the
  // context and withdraw threaded GL.
  if (start->wants_gl && !bind_worker_context(start->context)) {
    start->wants_gl = false;
    start->gl_failed = true;
  }
  // Copied out before the ack, because after the ack the record on the creator's stack may be
  // gone.
  thread_fn fn = start->fn;
  void* arg = start->arg;
  msg_queue_send(start->ack, nullptr);  // the creator may discard the record now
  try {
    void* result = fn(arg);
    release_worker_context();
    return result;
  } catch (abi::__forced_unwind&) {
    // The thread is ending through thread_exit: a t_exit raised here was
    // posted to the exit queue, and the main thread reports it and ends the
    // program.  Swallowing the unwind would abort the process at once ("FATAL:
    // exception not rethrown") with no report and the log cut short.
    throw;
  } catch (const exce_class& e) {
    // The heap copy outlives the catch block. Its kind is forced to t_exit whatever it was raised
    // as, so the main thread handles it like the other exit records.
    auto* copy = new exce_class(e);
    copy->kind = t_exit;
    post_exit(copy);
  } catch (const std::exception& e) {
    post_exit(new exce_class("Caught an unhandled C++ exception", e.what(), "", "", unit_name,
                             __LINE__, t_exit));
  } catch (...) {
    post_exit(new exce_class("Caught an unhandled unknown exception", "", "", "", unit_name,
                             __LINE__, t_exit));
  }
  // Reached only after an exception was posted; this worker's job never signals its done_queue.
  return nullptr;
}

void* worker_loop(void*) {
  for (;;) {
    // Blocks without limit; a job goes to whichever idle worker receives it first.
    void* value = msg_queue_receive(job_queue, -1);
    if (value == stop_value) return nullptr;
    auto* job = static_cast<job_record*>(value);
    int result = job->fn(job->arg);
    // The result is written under the job mutex before the sequence is sent, so a waiter that sees
    // the sequence reads the new result.
    rec_mutex_lock(job->mutex);
    job->result = result;
    rec_mutex_unlock(job->mutex);
    // The sequence is the completion signal. It is never 0, because job_wait would read a null
    // value as a timeout.
    msg_queue_send(job->done_queue, reinterpret_cast<void*>(static_cast<intptr_t>(job->sequence)));
  }
}

GLXContext make_shared_context() {
  // Sharing with main_win.context lets the worker use the main context's objects; True asks for
  // direct rendering. On failure threaded GL is withdrawn and the worker runs without a context.
  GLXContext ctx = glXCreateContext(main_win.display, main_win.visual, main_win.context, True);
  if (!ctx) {
    qk_log() << "glXCreateContext failed.\n";
    qk_log().flush();
    OGL_withdraw_threaded();
  }
  return ctx;
}

void start_worker(bool want_gl) {
  start_record start;
  start.fn = worker_loop;
  // GL is asked for only when the caller wants it, the capability is present and the main window
  // has a context.
  start.wants_gl = want_gl && gl_caps.worker_contexts_avail && main_win.context;
  if (start.wants_gl) {
    start.context = make_shared_context();
    start.wants_gl = start.context != nullptr;
  }
  start.ack = msg_queue_create();
  pthread_t handle;
  thread_start(thread_entry, &start, &handle);
  // Waits until the worker has copied its start values and finished binding, so gl_failed is
  // settled and start may leave scope.
  msg_queue_receive(start.ack, -1);
  msg_queue_destroy(start.ack);
  if (start.gl_failed) {
    // The worker could not make its context current: it runs without one.
    glXDestroyContext(main_win.display, start.context);
    start.context = nullptr;
    OGL_withdraw_threaded();
  }
  workers.push_back({handle, start.context});
}

void free_job(job_record* job) {
  msg_queue_destroy(job->done_queue);
  rec_mutex_destroy(job->mutex);
  delete job;
}

}  // namespace

void pool_start_workers(int count, bool want_gl) {
  for (int i = 0; i < count; ++i) start_worker(want_gl);
}

void pool_start(bool want_gl) {
  int count = cpu_count();
  qk_log() << "CPU count        : " << count << "\n";
  if (count > 0) pool_start_workers(count, want_gl);
}

int pool_worker_count() {
  return static_cast<int>(workers.size());
}

int pool_gl_worker_count() {
  int n = 0;
  // Each worker with a context adds 1.
  for (const worker& w : workers) n += w.context != nullptr;
  return n;
}

void pool_shutdown() {
  // Every stop value is sent before the first join, since any worker may take any of them.
  for (size_t i = 0; i < workers.size(); ++i) msg_queue_send(job_queue, stop_value);
  for (const worker& w : workers) {
    thread_join(w.handle);
    // A context is destroyed only after the thread that had it current has ended.
    if (w.context) glXDestroyContext(main_win.display, w.context);
  }
  workers.clear();
  rec_mutex_destroy(pool_mutex);
  msg_queue_destroy(job_queue);
  job_queue = nullptr;
  // Records still out (a job that died with its worker, one never collected)
  // go too: after shutdown no record is valid.
  for (job_record* job : all_jobs) free_job(job);
  all_jobs.clear();
  free_jobs = nullptr;
  msg_queue_destroy(alert_queue);
  msg_queue_destroy(exit_queue);
  alert_queue = exit_queue = nullptr;
  threads_running = false;
  qk_log() << "Clean exit from threads.\n";
}

int next_job_sequence(int last) {
  // The sum is done in unsigned, so the step past INT32_MAX wraps instead of overflowing:
  // 2147483644 gives -2147483648. From -4 the sum is 0, which becomes 4, so a sequence sent as a
  // pointer is never null.
  auto next = static_cast<int32_t>(static_cast<uint32_t>(last) + 4u);
  return next == 0 ? 4 : next;
}

void set_last_job_sequence(int last) {
  last_sequence = last;
}

job_record* job_submit(job_fn fn, void* arg) {
  // Only the counter and the free list need pool_mutex. The record's fields are set after
  // unlocking, while no worker can see it yet.
  rec_mutex_lock(pool_mutex);
  last_sequence = next_job_sequence(last_sequence);
  int sequence = last_sequence;
  job_record* job = free_jobs;
  if (job) {
    free_jobs = job->next_free;
  } else {
    job = new job_record;
    job->done_queue = msg_queue_create();
    rec_mutex_create(job->mutex);
    all_jobs.push_back(job);
  }
  rec_mutex_unlock(pool_mutex);
  job->next_free = nullptr;
  job->result = 0;
  job->fn = fn;
  job->arg = arg;
  job->done = false;
  job->sequence = sequence;
  // Workers can see the record only from here, after every field is set.
  msg_queue_send(job_queue, job);
  return job;
}

bool job_wait(job_record* job, int timeout_ms) {
  // A worker ended by a t_exit never finishes its job: waiting in slices, with
  // the exit queue drained before each, lets its report reach the user and end
  // the program even while the caller waits without limit.
  constexpr int slice_ms = 100;
  void* got = nullptr;
  for (int left = timeout_ms;;) {
    drain_alert_queues(false);
    // A 250 ms wait takes slices of 100, 100 and 50, stopping when left reaches 0. A wait of -1
    // always takes 100 and never counts down. A wait of 0 takes one slice of 0, which is a receive
    // that does not wait.
    const int slice = left >= 0 && left < slice_ms ? left : slice_ms;
    got = msg_queue_receive(job->done_queue, slice);
    if (got || (left >= 0 && (left -= slice) <= 0)) break;
  }
  drain_alert_queues(false);
  if (!got) return false;
  rec_mutex_lock(job->mutex);
  // The waiter sets done here, not the worker; job_collect requires it, so a job never waited for
  // counts as not done even if its worker has finished.
  job->done = true;
  rec_mutex_unlock(job->mutex);
  return true;
}

int job_collect(job_record* job) {
  drain_alert_queues(false);
  rec_mutex_lock(job->mutex);
  bool done = job->done;
  rec_mutex_unlock(job->mutex);
  if (!done) {
    ALERT(t_exit, "Thread cleanup called on not-done call.", "", "", "");
  }
  rec_mutex_lock(pool_mutex);
  int result = job->result;
  // Puts the record back on the free list, so it must not be used after this. Its done_queue and
  // mutex are kept for the next job_submit.
  job->next_free = free_jobs;
  free_jobs = job;
  rec_mutex_unlock(pool_mutex);
  return result;
}

int job_sequence(const job_record* job) {
  return job->sequence;
}
