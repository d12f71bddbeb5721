// Expands a list of archives with the installer's expansion, one after
// another: reads "archive<TAB>output folder" lines from standard input.
// Used by the expansion benchmark; prints nothing unless an archive fails.
#include <cstdio>
#include <iostream>
#include <string>

#include "QKutils/Files/archive.h"

int main() {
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
  return failures == 0 ? 0 : 1;
}
