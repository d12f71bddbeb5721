// The net edition's download servers: the server list file and the server
// tables that the work step and the main screen use.
//
// The list is the file named by --servers=FILE, else the first that exists
// of "servers.txt" next to the executable and the system-wide list
// (/etc/volarix-installer/servers.txt for a /usr build).  It holds the text
// header (I, 900, type word "SERVERS"), then lines
//   SERVER host base-path display name...
//   VERSION product folder name
// The host may carry ":port", and "https://" in front for a server reached
// over TLS (port 443 by default); the base path starts and ends with "/"; the
// display name is the rest of the line.  One to ten servers.
//
// read_server_list is a pure reader: it returns 0, 2 when the file cannot be
// read, or 22 when its content is not a valid list, and then fills `problem`
// with a sentence for the user.  Nothing here raises an alert.  The tables
// belong to the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int max_servers = 10;
// A longer list is refused unread: ten SERVER lines never come near it.
inline constexpr size_t server_list_max_bytes = size_t{1} << 20;

struct server_info {
  std::string host;          // "name", "name:port", "https://name[:port]"
  std::string base_path;     // starts and ends with "/"
  std::string display_name;  // the radio button's label
};

struct server_list {
  std::vector<server_info> servers;
  std::string version;  // the last VERSION line's text; empty without one
};

// Where the list is looked for without --servers, in order: "servers.txt" in
// the executable's folder, then the system-wide list.
std::vector<std::string> server_list_places();
// The list's file: the --servers option's value, else the first of places
// that exists; empty when none does.
std::string server_list_path(const std::vector<std::string>& places = server_list_places());

int read_server_list(const std::string& path, server_list& list, std::string& problem);

// The tables; server_count is -1 until a list is installed.
extern std::string server_host[max_servers];
extern std::string server_base_path[max_servers];
extern std::string server_display_name[max_servers];
extern int server_count;

// Fills the tables from a list that was read successfully, selects the first
// server, and takes its VERSION text as version_name when it has one.
void install_server_list(const server_list& list);
// Reads the server list of server_list_path() and installs it; the DVD
// identity value becomes the server count.  On failure raises a t_alert with
// the problem and returns false.
bool load_server_list();
// Empties the tables (server_count -1).
void clear_server_tables();

// The server a failed download moves to: r uniform in [0, 1), r^1.5 of the
// way into the count (so the first servers are drawn more often).
int pick_server(double r, int count);
// Selects the server drawn with the process's random generator.
void move_to_another_server();

// What failed on each server this run: a count and the last reason, kept so
// that retries can be reported once per server instead of once per try.
struct server_failures {
  int count = 0;
  std::string last;
};
// Counts a failed download on the selected server.
void note_server_failure(const std::string& reason);
// The counts so far, by server number (servers without a failure count 0).
const server_failures& failures_of_server(int server);
