// The DVD's identification file, "dvd_version.txt": header and VERSION lines.
#include "QKutils/OOPS_cpp/dvd.h"
#include "installer/manifest.h"
#include "installer/state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  write_input(data, size, "dvd_version.txt");
  // The input becomes dvd_version.txt in the scratch folder, where read_dvd_version looks.
  dvd_path = scratch_folder();
  version_name.clear();
  run_guarded([] {
    // A successful read must leave no carriage return or newline inside version_name.
    if (read_dvd_version() && version_name.find_first_of("\r\n") != std::string::npos) {
      fuzz_finding("a version name spans lines");
    }
  });
  return 0;
}
