// SIGINT and SIGTERM: the handler only notes the signal; the unattended
// loop and the window's loop ask for it and stop the way Exit does.  Only
// the main thread takes them: the worker threads start with both blocked,
// so their reads and writes are never interrupted, while the main thread's
// waits (a terminal question, a socket wait) return at once.
//
// Nothing here fails: the handlers are installed with sigaction, whose
// failure leaves the default action (the program then ends at once).
#pragma once

// Blocks SIGINT and SIGTERM in the calling thread and the threads it starts
// from now on (before the worker threads start); a signal then waits.
void block_interrupts();
// Installs the handlers and unblocks both signals in the calling thread.
void install_interrupt_handlers();

// The signal that asked the program to stop (SIGINT or SIGTERM), or 0.
int interrupt_signal();

// The exit status of a run stopped by that signal: 128 + its number.
int interrupted_status();
