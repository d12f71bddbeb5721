// The preferences file: read arbitrary bytes into the settings, then write
// them and read them back; every value must survive the round trip.
#include "QKutils/OOPS_cpp/prefs.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A snapshot of the six integer and three text settings; the defaulted == compares every field, so
// a change in any single one counts as a difference.
struct settings_copy {
  int ints[6];
  std::string texts[3];
  bool operator==(const settings_copy&) const = default;
};

settings_copy current() {
  return {{use_max_cpu, rename_folder, stream_count, log_actions, always_ask_dir, proxy_port_int},
          {dest_dir_path, proxy_host, proxy_port}};
}

// Both reads start from the same reset state, so a setting the file leaves out gets the same value
// in both snapshots, and only what the file carries can differ.
void read_from(const std::string& path) {
  reset_settings();
  dest_dir_path.clear();
  prefs_file prefs(prefs_file::reading, path);
  exchange_settings(prefs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  const std::string path = write_input(data, size, "input.prf");
  const std::string again = scratch_folder() + "again.prf";
  run_guarded([&] {
    read_from(path);
    const settings_copy first = current();
    // The same exchange_settings call reads or writes depending on the prefs_file's mode, so this
    // writes back exactly the fields that were just read.
    prefs_file out(prefs_file::writing, again);
    exchange_settings(out);
    // A nonzero finish() is taken as a failed write.
    if (out.finish() != 0) fuzz_finding("the settings could not be written");
    read_from(again);
    if (!(current() == first)) fuzz_finding("a setting changed on its way through the file");
  });
  return 0;
}
