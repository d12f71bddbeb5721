#include "installer/examine.h"

#include <algorithm>
#include <vector>

#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "installer/manifest.h"
#include "installer/progress.h"
#include "installer/questions.h"
#include "installer/state.h"

bool platform_files_changed = false;

namespace {

bool has_folder(const std::vector<std::string>& folders, const std::string& folder) {
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

bool known_signature(const FileHistory& h, const std::string& sig) {
  for (const ManifestEntry& e : h) {
    if (e.sig_want == sig) return true;
  }
  return false;
}

enum class verdict { act, leave, cancel };

// The question for a modified file, or its folder's standing answer.
verdict modified_verdict(const ManifestEntry& e, const std::string& local, bool gone,
                         std::vector<std::string>& replace_all,
                         std::vector<std::string>& keep_all) {
  const std::string folder = split_last_component(local).folder;
  if (has_folder(replace_all, folder)) return verdict::act;
  if (has_folder(keep_all, folder)) return verdict::leave;
  qk_log() << "File: " << local << "  sig_want=" << e.sig_want << "  sig_have=" << e.sig_have
           << "\n";
  switch (ask_modified_file(local, gone)) {
    case 1:
      return verdict::act;
    case 3:
      return verdict::cancel;
    case 4:
      replace_all.push_back(folder);
      return verdict::act;
    case 5:
      keep_all.push_back(folder);
      return verdict::leave;
    default:
      return verdict::leave;
  }
}

}  // namespace

std::string local_path(const std::string& manifest_path) {
  const size_t slash = manifest_path.find('/');
  return dest_dir_path +
         (slash == std::string::npos ? manifest_path : manifest_path.substr(slash + 1));
}

void examine_destination(const std::string& message) {
  const int n = static_cast<int>(work_list.size());
  const int panel_step = std::max(n / 200, 1);
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    const std::string local = local_path(e.path);
    if (i % panel_step == 0) {
      draw_scan_progress(0.0f, static_cast<float>(i), static_cast<float>(n), 1, message, local);
    }
    e.sig_have = "NONE";
    file_signature(local, e.sig_have);
    e.matches = e.sig_have == e.sig_want;
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (e.sig_want != "GONE" && !e.matches && entry_applies(i, last, e.kind_code)) {
      total_download_kb += e.download_kb;
      total_disk_kb += e.disk_kb;
      if (e.platform >= 1 && e.platform <= 3) platform_files_changed = true;
    }
  }
}

bool is_modified(int history) {
  const ManifestEntry& e = current_entry(history);
  return e.sig_have != "NONE" && e.sig_have != e.sig_want &&
         !known_signature(work_list[static_cast<size_t>(history)], e.sig_have);
}

bool decide_work() {
  std::vector<std::string> replace_all, keep_all;
  const int n = static_cast<int>(work_list.size());
  for (int i = 0; i < n; ++i) {
    ManifestEntry& e = current_entry(i);
    const int last = static_cast<int>(work_list[static_cast<size_t>(i)].size()) - 1;
    if (!entry_applies(i, last, e.kind_code)) {
      e.to_install = e.to_delete = false;
      continue;
    }
    const bool gone = e.sig_want == "GONE";
    const bool present = e.sig_have != "NONE";
    bool act = present ? e.sig_have != e.sig_want : !gone;
    if (act && is_modified(i)) {
      verdict v = modified_verdict(e, local_path(e.path), gone, replace_all, keep_all);
      if (v == verdict::cancel) return false;
      act = v == verdict::act;
    }
    e.to_install = act && !gone;
    e.to_delete = act && gone;
  }
  return true;
}
