// Shared by the fuzz targets: one private scratch folder per process, the
// fuzz input written to a file in it, and the alert hook that turns the
// program's own fatal reports (t_exit alerts, which end the program) into an
// exception the target catches.  Those reports are defined outcomes of bad
// input; anything else that stops the process is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by the alert hook for a t_exit alert.
struct fatal_report {
  std::string first_line;
};

// Installs the alert hook once; t_alert alerts are counted and dropped.
void install_fuzz_hooks();

// The process's scratch folder ("$TMPDIR/volarix-fuzz-XXXXXX/", /tmp without
// TMPDIR), removed at exit.
const std::string& scratch_folder();

// Writes the input to scratch_folder() + name and returns that path.
std::string write_input(const uint8_t* data, size_t size, const std::string& name);

// Removes a file or a whole folder (links are removed, never followed).
void remove_tree(const std::string& path);

// A finding that no sanitizer sees (for example a file outside the folder it
// was meant for): prints the reason and aborts so that libFuzzer keeps the input.
[[noreturn]] void fuzz_finding(const std::string& what);

// Runs fn; a fatal report ends it as an expected outcome.
template <class F>
void run_guarded(F&& fn) {
  try {
    fn();
  } catch (const fatal_report&) {
  }
}
