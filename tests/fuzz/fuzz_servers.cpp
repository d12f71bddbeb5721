// The net edition's server list: header, SERVER and VERSION lines.
#include "installer/servers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  install_fuzz_hooks();
  const std::string path = write_input(data, size, "servers.txt");
  run_guarded([&] {
    server_list list;
    std::string problem;
    // A nonzero result is a refusal, and a refusal must fill problem with its reason.
    const int r = read_server_list(path, list, problem);
    if (r != 0) {
      if (problem.empty()) fuzz_finding("a refused list without a reason");
      return;
    }
    // An accepted list holds from one to max_servers servers, and every base path starts and ends
    // with '/'.
    if (list.servers.empty() || list.servers.size() > max_servers) {
      fuzz_finding("an accepted list with " + std::to_string(list.servers.size()) + " servers");
    }
    for (const server_info& s : list.servers) {
      const std::string& b = s.base_path;
      if (b.empty() || b.front() != '/' || b.back() != '/') fuzz_finding("base path " + b);
    }
    // Clearing after installing leaves the tables empty for the next input.
    install_server_list(list);
    clear_server_tables();
  });
  return 0;
}
