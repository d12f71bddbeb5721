#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "QKutils/GenC/qk_alert.h"

namespace {

void on_alert(const std::string (&texts)[4], const std::string&, int kind) {
  if (kind == t_exit) throw fatal_report{texts[0]};
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);  // what cannot be removed stays; the walk goes on
  return 0;
}

void remove_scratch() {
  remove_tree(scratch_folder());
}

}  // namespace

void install_fuzz_hooks() {
  alert_handlers.report = on_alert;
}

const std::string& scratch_folder() {
  static const std::string folder = [] {
    // libFuzzer may end the process without running atexit handlers, so the
    // scripts that run a target give it a TMPDIR of their own and remove it.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/volarix-fuzz-XXXXXX";
    if (!mkdtemp(name.data())) fuzz_finding("cannot make the scratch folder");
    std::atexit(remove_scratch);
    return name + "/";
  }();
  return folder;
}

std::string write_input(const uint8_t* data, size_t size, const std::string& name) {
  const std::string path = scratch_folder() + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fuzz_finding("cannot write the input file " + path);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fuzz_finding("short write of the input file " + path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

void remove_tree(const std::string& path) {
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void fuzz_finding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::abort();
}
