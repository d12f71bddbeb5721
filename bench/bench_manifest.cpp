// Parses a manifest with the installer's reader, ROUNDS times (argument 2,
// default 5), and prints the median time and the FILE lines per second.
// Used by the manifest benchmark, which writes the manifest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/manifest.h"
#include "installer/state.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_manifest MANIFEST [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> times;
  size_t entries = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    if (parse_manifest(argv[1], "benchmark") != 3) return 1;
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    entries = 0;
    for (const FileHistory& h : work_list) entries += h.size();
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%zu FILE lines, %zu histories: median %.1f ms, %.0f lines per second\n", entries,
              work_list.size(), median * 1000, static_cast<double>(entries) / median);
  return 0;
}
