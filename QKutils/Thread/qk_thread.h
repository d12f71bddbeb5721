// The worker pool: one thread per processor fed through the job queue, each
// optionally owning a GL context that shares objects with the main window's
// context (drawn on a small pixel buffer).  Jobs are submitted, waited for
// and collected from the main thread.
//
// Thread failures are fatal t_exit alerts (see UTL_thread.h).  A job that
// throws ends its worker and its report reaches the main thread through the
// exit queue.  Collecting a job that is not done is a t_exit alert.  GL set-up
// trouble on a worker only withdraws the threaded-GL capability.
#pragma once

#include <string>

// Processors listed in /proc/cpuinfo ("model name" lines); 1, with a message
// on standard error and in the log, when the file is unreadable or lists none.
int cpu_count();
int cpu_count_from(const std::string& cpuinfo_path);

// Logs "CPU count        : N" and starts one worker per processor; want_gl
// asks for a shared GL context per worker (needs the window and the
// threaded-GL capability).
void pool_start(bool want_gl);
// The same with a given worker count (tests, and cpu_count's caller).
void pool_start_workers(int count, bool want_gl);
// Stops and joins the workers, frees the pool and the thread system's queues,
// and logs "Clean exit from threads.".
void pool_shutdown();
int pool_worker_count();
// How many of the running workers own a GL context.
int pool_gl_worker_count();

using job_fn = int (*)(void* arg);
struct job_record;

// Queues fn(arg) for a worker.  The record stays the caller's until collected;
// pool_shutdown frees every record, collected or not.
job_record* job_submit(job_fn fn, void* arg);
// Waits up to timeout_ms (-1 without limit, 0 not at all) for the job; true
// once it is done.  Drains the exit queue before and after.
bool job_wait(job_record* job, int timeout_ms);
// Returns the job's result and recycles the record; the job must be done.
int job_collect(job_record* job);
int job_sequence(const job_record* job);

// The sequence number after `last`: 4 more, skipping 0 after wrapping.
int next_job_sequence(int last);
// The last sequence number handed out (tests move it near the wrap).
void set_last_job_sequence(int last);
