// 7z expansion (libarchive behind the member guard).
#include "tests/fuzz/fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_one_archive(data, size, "input.7z", expand_archive_7z);
}
