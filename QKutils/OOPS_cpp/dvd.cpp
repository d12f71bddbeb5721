#include "QKutils/OOPS_cpp/dvd.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/xmap.h"

std::string dvd_path;
std::string dvd_mount_table = "/etc/mtab";
std::string dvd_mount_table_fallback = "/proc/self/mounts";
std::vector<std::string> dvd_fixed_folders = {"/mnt/cdrom/",   "/cdrom/",         "/media/cdrom/",
                                              "/mnt/dvd/",     "/dvd/",           "/media/dvd/",
                                              "/mnt/volarix/", "/mnt/volarixdvd/"};

ALERT_UNIT("QKutils/OOPS_cpp/dvd");
static const char* const support_line =
    "If this keeps happening, write to linux-support@corvane.example and tell us about your "
    "system.";

namespace {
int found_flag = 0;
double next_search_time = 0.0;

// The log lines of a search, by what they are about (a folder, the mount
// table).  A search writes a subject's lines only when they differ from what
// the previous search wrote about it, so that a search repeated every second
// while no DVD is in logs what changed, not the same lines again.
struct search_log_t {
  bool active = false;
  std::vector<std::pair<std::string, std::string>> notes;  // this search's
  std::map<std::string, std::string> previous;             // the previous search's
};
search_log_t search_log;

// Lines about a subject: kept for the end of a search, or logged at once.
void search_note(const std::string& subject, const std::string& lines) {
  if (search_log.active) {
    search_log.notes.emplace_back(subject, lines);
  } else {
    qk_log() << lines;
  }
}

// The end of a search: what changed since the previous one reaches the log.
void search_log_end() {
  std::map<std::string, std::string> now;
  for (auto& [subject, lines] : search_log.notes) {
    if (search_log.previous[subject] != lines) qk_log() << lines;
    now[subject] = std::move(lines);
  }
  search_log = {false, {}, std::move(now)};
}

}  // namespace

void dvd_reset_search() {
  found_flag = 0;
  next_search_time = 0.0;
  search_log = {};
}

// Why folder cannot be checked (the mapped reader would end the program on
// its identification file's path), or nullptr.
static const char* unreadable_folder(const std::string& folder) {
  std::string saved_prefix = base_prefix;
  base_prefix.clear();
  const char* problem = xmap_path_problem(folder + "dvd_version.txt");
  base_prefix = saved_prefix;
  return problem;
}

namespace {

bool check_dvd_into(const std::string& folder, std::ostream& log) {
  log << "check_dvd 1! check_path=" << folder << "\n";
  if (const char* problem = unreadable_folder(folder)) {
    log << "check_dvd skipped " << folder << ": " << problem << "\n";
    return false;
  }
  std::string saved_prefix = base_prefix;
  base_prefix.clear();
  bool ok = false;
  {
    xmap m(folder + "dvd_version.txt");  // a FIFO or a folder there reads as missing
    log << "check_dvd 2! check_path=" << folder << "dvd_version.txt"
        << ", m.exists=" << (m.exists() ? 1 : 0) << "\n";
    if (m.exists() && m.check_file(file_kind_text, {900, 0}, "DVD") == 900) {
      log << "check_dvd 3!\n";
      ok = true;
    }
    base_prefix = saved_prefix;
    if (ok) dvd_path = folder;
    log << "alldone! dis_path=" << saved_prefix << ", check_path=" << folder
        << ", dvd_path=" << dvd_path << ", ret=" << (ok ? 1 : 0) << "\n";
  }
  return ok;
}

}  // namespace

bool check_dvd(const std::string& folder) {
  std::ostringstream lines;
  const bool ok = check_dvd_into(folder, lines);
  search_note("check " + folder, lines.str());
  return ok;
}

std::string decode_mount_field(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

static bool with_slash_check(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (const char* problem = unreadable_folder(folder)) {
    std::fprintf(stderr, "LINUX: I cannot look for the DVD in \"%s\": %s.\n", folder.c_str(),
                 problem);
  }
  return check_dvd(folder);
}

// The mount table, or the kernel's own copy of it when the table is missing
// (minimal systems and containers have no /etc/mtab); only a regular file is
// opened, so a FIFO there cannot hang the search.  Null, with errno, when
// neither can be read.
static FILE* open_mount_table() {
  for (const std::string* path : {&dvd_mount_table, &dvd_mount_table_fallback}) {
    if (path->empty()) continue;
    const int fd = open_regular_file(*path);
    if (fd < 0) continue;
    if (FILE* table = fdopen(fd, "r")) {
      if (path != &dvd_mount_table) {
        search_note("table",
                    "I could not open " + dvd_mount_table + ", so I read " + *path + " instead.\n");
      }
      return table;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return nullptr;
}

// Walks the mount table; returns true when a DVD was found there.
static bool search_mount_table() {
  FILE* table = open_mount_table();
  if (!table) {
    std::perror("fopen");
    ALERT(t_alert, "I could not open /etc/mtab!",
          "I cannot scan for CDs without knowing about /etc/mtab! I will try some "
          "predefined places, but I will not guarantee that I can find your DVD!",
          "Make sure I can read /etc/mtab next time!", support_line);
    return false;
  }
  bool found = false;
  char* raw = nullptr;
  size_t cap = 0;
  while (!found && getline(&raw, &cap, table) >= 0) {
    std::istringstream fields(raw);
    std::string device, mount_point, type;
    if (!(fields >> device >> mount_point >> type)) continue;
    const std::string folder = decode_mount_field(mount_point) + "/";
    // A legal mount point that the mapped reader cannot take (a volume
    // labelled "BACKUP:2020") is no DVD of ours: skip it, never end the run.
    if (const char* problem = unreadable_folder(folder)) {
      search_note("skip " + folder,
                  "Mount table: skipped the mount point " + folder + ": " + problem + "\n");
      continue;
    }
    if (!check_dvd(folder)) continue;
    if (type != "udf") {
      std::fprintf(stderr, "LINUX: I saw filesystem type \"%s\", but I wanted \"udf\"\n",
                   type.c_str());
      ALERT(t_alert,
            "I found a DVD, but it is not mounted as UDF! Volarix needs discs to be mounted "
            "as UDF so it can find its files! Run the following commands as root at a shell "
            "to remount your disc as UDF.",
            "umount /dev/dvd && mkdir -p /mnt/dvd && mount -t udf /dev/dvd /mnt/dvd",
            "I will try to continue anyway, but it probably won't work.", support_line);
    }
    found = true;
  }
  std::free(raw);
  std::fclose(table);
  return found;
}

namespace {

bool search_everywhere() {
  if (has_option("--dvd") && with_slash_check(option_value("--dvd"))) return true;
  if (search_mount_table()) return true;
  for (const std::string& folder : dvd_fixed_folders) {
    if (check_dvd(folder)) return true;
  }
  return false;
}

}  // namespace

int find_dvd(bool force, double now) {
  if (force) next_search_time = -1.0;
  if (next_search_time > now) return found_flag;
  next_search_time = now + 3600.0;
  search_log.active = true;
  found_flag = search_everywhere() ? 1 : 0;
  search_log_end();
  return found_flag;
}
