// Small helpers for the unit tests: a temporary folder that removes itself,
// whole-file reads and writes, and a log captured into a temporary file.
#pragma once

#include <string>
#include <vector>

struct temp_dir {
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string path;  // ends in "/"
};

void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);

// Points the process log at a temporary file for the lifetime of the object.
struct log_capture {
  log_capture();
  ~log_capture();
  std::string text();  // flushes and returns everything logged so far
  temp_dir dir;
};

// Sends standard output to standard error, so that a death test can match
// the terminal form of an alert.
void stdout_to_stderr();
