/*
 * Notes SIGINT and SIGTERM for the loops to poll: block_interrupts must run before the worker
 * threads start so that they inherit the mask, and install_interrupt_handlers then unblocks both
 * signals in the main thread only.
 */
#include "installer/interrupt.h"

#include <pthread.h>
#include <signal.h>

namespace {

volatile sig_atomic_t stop_signal = 0;

void note_signal(int sig) {
  stop_signal = sig;
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void block_interrupts() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking wait returns and its loop looks
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int interrupt_signal() {
  return stop_signal;
}

// Gives 128 also when no signal came; SIGINT (2) gives 130.
int interrupted_status() {
  return 128 + stop_signal;
}
