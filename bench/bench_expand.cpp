// Expands a list of archives with the installer's expansion, one after
// another: reads "archive<TAB>output folder" lines from standard input.
// Used by the expansion benchmark; prints nothing unless an archive fails.
// With --memory it prints its peak resident memory at the end.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "QKutils/Files/archive.h"

int main(int argc, char** argv) {
  std::string line;
  int failures = 0;
  while (std::getline(std::cin, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    expand_outcome out = expand_archive({line.substr(0, tab), line.substr(tab + 1), {}});
    if (out.result != 0) {
      std::fprintf(stderr, "bench_expand: %s failed with %d\n", line.c_str(), out.result);
      ++failures;
    }
  }
  if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  }
  return failures == 0 ? 0 : 1;
}
