// The process-wide log, "Log.txt": one text stream, rewritten at every start.
//
// Writers append whole lines ending in "\n", without time stamps or levels.
// Control characters in what they write (a name from a DVD or a server may
// hold an escape sequence) reach the file as "\xNN" (see control_escaper).
// When the file cannot be opened the stream stays failed and every write is
// dropped silently; nothing else reports log trouble.  Only the main thread
// writes to it once worker threads run.
#pragma once

#include <ostream>
#include <string>

std::ostream& qk_log();

// Opens (truncates) the log at path, with floating-point numbers in fixed
// notation.  Returns whether the file could be opened.
bool qk_log_open(const std::string& path);
void qk_log_close();
