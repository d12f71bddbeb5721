#include "installer/download.h"

#include <algorithm>

#include "QKutils/OOPS_cpp/http.h"
#include "installer/expansion.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "installer/work_state.h"

bool download_entry(int s, ManifestEntry& e, const std::string& local, const std::string& source) {
  current_action = 1;
  const std::string temp = temp_folder + std::to_string(s) + extension_for(e.path);
  if (expansion_running(s)) return expansion_turn(s, e, local, temp);  // downloaded, expanding
  const int r = net_check(s + 2, server_host[selected_server], source, temp,
                          size_limit_from_kb(e.download_kb));
  if (r == 0) {
    const DownloadObject* d = net_download(s + 2);
    const bool sized = d && d->ContentLength() > 0;
    current_file_progress =
        sized ? static_cast<float>(d->BytesWritten()) / static_cast<float>(d->ContentLength()) : 0;
    in_flight_kb += current_file_progress * e.download_kb;
    return false;
  }
  if (r == 2) {
    download_failed = true;
    ++failed_downloads;
    next_index = std::min(next_index, stream_slots[s].item);
    move_to_another_server();
    return false;
  }
  download_failed = false;
  failed_downloads = 0;
  return expansion_turn(s, e, local, temp);
}
