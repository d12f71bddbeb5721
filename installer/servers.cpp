/*
 * Finds, reads and checks the download server list, then copies it into the global server tables
 * and keeps a failure count per server. load_server_list runs server_list_path, read_server_list
 * and install_server_list in that order, and it is the only function here that raises an alert. A
 * list that fails any check is never installed, so the tables keep their old contents. pick_server
 * and move_to_another_server choose the server a failed download moves to.
 */
#include "installer/servers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/http.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "installer/state.h"

ALERT_UNIT("main");

std::string server_host[max_servers];
std::string server_base_path[max_servers];
std::string server_display_name[max_servers];
// The value -1 means no list is installed; clear_server_tables sets it back.
int server_count = -1;

// The system-wide list, set by the build from its sysconfdir.
#ifndef VOLARIX_SYSTEM_SERVER_LIST
#define VOLARIX_SYSTEM_SERVER_LIST "/etc/volarix-installer/servers.txt"
#endif

std::vector<std::string> server_list_places() {
  std::string folder;
  // The file name is appended to the application folder from os_dir to give the first place looked
  // at; the system-wide list comes second.
  os_dir(os_dir_this_app, folder);
  folder.append("servers.txt");
  return {folder, VOLARIX_SYSTEM_SERVER_LIST};
}

std::string server_list_path(const std::vector<std::string>& places) {
  std::string chosen = option_value("--servers");
  // A bare --servers, or one with an empty value, falls through to searching the places.
  if (has_option("--servers") && !chosen.empty()) return chosen;
  for (const std::string& place : places) {
    if (file_exists(place)) return place;
  }
  return "";
}

// The problem sentence when no list was given and none of places exists.
static std::string no_list_problem(const std::vector<std::string>& places) {
  std::string text = "I found no server list: I looked for ";
  for (size_t i = 0; i < places.size(); ++i) {
    // Two places read "a and b"; three read "a, b and c".
    if (i > 0) text.append(i + 1 == places.size() ? " and " : ", ");
    text.append(places[i]);
  }
  text.append(".");
  return text;
}

// Empty when the SERVER line's fields are usable, else what is wrong.
static std::string check_server(const server_info& s) {
  net_target target;
  if (s.host.empty() || !net_parse_server(s.host, target)) {
    return "the host \"" + s.host +
           "\" is not a host name with an optional :port (1 to 65535), maybe after https://";
  }
  // A lone "/" passes both checks.
  if (s.base_path.empty() || !starts_with(s.base_path, "/") || !ends_with(s.base_path, "/")) {
    return "the base path \"" + s.base_path + "\" does not start and end with \"/\"";
  }
  if (s.display_name.empty()) return "the server " + s.host + " has no display name";
  return "";
}

namespace {
// The cursor's line number, counted on from where the last call left off
// (counting from the start each time would make a long list quadratic).
struct line_counter {
  // The end of the text already counted; at() counts newlines only from here to the cursor, so the
  // whole read stays linear.
  const char* counted;
  int line = 1;
  int at(const xmap& m) {
    line += static_cast<int>(std::count(counted, m.cursor(), '\n'));
    counted = m.cursor();
    return line;
  }
};
}  // namespace

// Reads the body after the header.  Returns what is wrong, or empty.
static std::string read_body(xmap& m, server_list& list) {
  line_counter lines{m.begin()};
  while (!m.at_end()) {
    int line = lines.at(m);
    std::string wrong;
    if (m.match_word("SERVER")) {
      server_info s;
      s.host = m.read_word();
      s.base_path = m.read_word();
      s.display_name = m.read_line();
      while (!s.display_name.empty() && is_blank(s.display_name.back())) s.display_name.pop_back();
      wrong = check_server(s);
      // An eleventh valid SERVER line fails because ten are already stored.
      if (wrong.empty() && list.servers.size() == max_servers) wrong = "more than ten servers";
      list.servers.push_back(std::move(s));
    } else if (m.match_word("VERSION")) {
      // A later VERSION line replaces an earlier one.
      list.version = m.read_line();
    } else {
      // The unknown word is quoted in the message, for example "SERVR" is neither SERVER nor
      // VERSION.
      wrong = m.read_word();
      wrong.insert(wrong.begin(), '"');
      wrong += "\" is neither SERVER nor VERSION";
    }
    // Reading stops at the first bad line, and the message carries its number.
    if (!wrong.empty()) return "line " + std::to_string(line) + ": " + wrong;
    m.skip_white();
  }
  if (list.servers.empty()) return "it names no server";
  return "";
}

int read_server_list(const std::string& path, server_list& list, std::string& problem) {
  // Both outputs are reset first, so nothing from an earlier call survives a failure.
  list = server_list{};
  problem.clear();
  // The mapped reader treats these as programming errors; here they are user input.
  if (path.find_first_of("\\:") != std::string::npos || base_prefix.size() + path.size() > 499) {
    problem = "The server list's name " + path + " is too long or holds \"\\\" or \":\".";
    return EINVAL;
  }
  xmap m(path);
  if (!m.exists()) {
    problem = "I could not read the server list " + path + ".";
    return ENOENT;
  }
  std::string wrong;
  if (m.size() > server_list_max_bytes) {
    wrong = "it is larger than 1 MB";
  } else if (m.check_file(file_kind_text, {900}, "SERVERS") != 900) {
    wrong = "it does not begin with the header I, 900, SERVERS";
  } else {
    wrong = read_body(m, list);
  }
  if (wrong.empty()) return 0;
  problem = "The server list " + path + " is not usable: " + wrong + ".";
  // Servers read before the bad line are thrown away.
  list = server_list{};
  return EINVAL;
}

void install_server_list(const server_list& list) {
  clear_server_tables();
  // The cap repeats read_server_list's ten-server limit for lists built elsewhere.
  size_t n = std::min<size_t>(list.servers.size(), max_servers);
  for (size_t i = 0; i < n; ++i) {
    server_host[i] = list.servers[i].host;
    server_base_path[i] = list.servers[i].base_path;
    server_display_name[i] = list.servers[i].display_name;
  }
  server_count = static_cast<int>(n);
  selected_server = 0;
  // An empty VERSION leaves the earlier version_name in place.
  if (!list.version.empty()) version_name = list.version;
}

bool load_server_list() {
  server_list list;
  std::string problem;
  const std::vector<std::string> places = server_list_places();
  const std::string path = server_list_path(places);
  // With no path, read_server_list is never called and the problem names every place that was
  // searched.
  const bool read = !path.empty() && read_server_list(path, list, problem) == 0;
  if (path.empty()) problem = no_list_problem(places);
  if (!read) {
    std::string advice =
        "Give the list with --servers=FILE, or put servers.txt next to the "
        "installer or at ";
    // The advice names the last place, the system-wide list.
    advice.append(places.back()).append(".");
    ALERT(t_alert, "I cannot find the download servers.", problem, advice, "");
    return false;
  }
  install_server_list(list);
  dvd_identity = server_count;
  return true;
}

void clear_server_tables() {
  for (int i = 0; i < max_servers; ++i) {
    server_host[i].clear();
    server_base_path[i].clear();
    server_display_name[i].clear();
  }
  server_count = -1;
}

namespace {
server_failures failures_by_server[max_servers];
}

void note_server_failure(const std::string& reason) {
  // An out-of-range selection is not counted.
  if (selected_server < 0 || selected_server >= max_servers) return;
  server_failures& f = failures_by_server[selected_server];
  ++f.count;
  f.last = reason;
}

const server_failures& failures_of_server(int server) {
  // Out-of-range server numbers get a shared empty record with count 0.
  static const server_failures none;
  return server >= 0 && server < max_servers ? failures_by_server[server] : none;
}

void move_to_another_server() {
  // random() returns a value up to 2^31-1, and dividing by 2^31 keeps r below 1.
  selected_server = pick_server(static_cast<double>(random()) / 2147483648.0, server_count);
}

int pick_server(double r, int count) {
  // With r 0.5 and 4 servers, 0.354 times 4 is 1.41, giving server 1. The clamp holds a count of 0
  // at server 0.
  const int i = static_cast<int>(std::pow(r, 1.5) * count);
  return std::clamp(i, 0, std::max(count - 1, 0));
}
