// What the program prints on its terminal.  Standard output and standard
// error pass through a control_escaper (qk_string.h), so that no name read
// from a DVD, a manifest or a server reaches the terminal as an escape
// sequence, whichever unit prints it.
//
// escape_terminal_output() replaces the C streams stdout and stderr, once, at
// start-up, before anything is printed, with streams that write the escaped
// bytes to descriptors 1 and 2.  The buffering stays as it was: standard
// output line-buffered on a terminal and fully buffered otherwise, standard
// error unbuffered.  When a stream cannot be made the old one stays; nothing
// is reported.  A failed write makes the stream's error flag set, as before.
#pragma once

void escape_terminal_output();
