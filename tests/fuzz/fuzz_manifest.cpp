// The manifest reader: header, DIR and FILE lines into the file histories.
#include <cmath>

#include "installer/manifest.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  const std::string path = write_input(data, size, "directory.txt");
  run_guarded([&] {
    if (parse_manifest(path, "Scanning") != 3) return;
    long entries = 0;
    for (const FileHistory& history : work_list) {
      entries += static_cast<long>(history.size());
      if (history.empty()) fuzz_finding("an empty file history");
      for (const ManifestEntry& e : history) {
        if (e.path.empty() || e.path != history.front().path) fuzz_finding("history mixes paths");
        if (!std::isfinite(e.download_kb) || !std::isfinite(e.disk_kb)) {
          // Sizes are read as numbers; a non-finite one would poison the totals.
          fuzz_finding("non-finite size for " + e.path);
        }
        // Sizes bound downloads and expansions: never negative or absurd.
        const float max_kb = static_cast<float>(manifest_max_kb);
        if (e.download_kb < 0 || e.disk_kb < 0 || e.download_kb > max_kb || e.disk_kb > max_kb) {
          fuzz_finding("impossible size accepted for " + e.path);
        }
      }
    }
    if (entries > manifest_max_entries) fuzz_finding("more entries than the bound");
  });
  work_list.clear();
  return 0;
}
