// Zip expansion (minizip behind the member guard).
#include "tests/fuzz/fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_one_archive(data, size, "input.zip", expand_archive_zip);
}
