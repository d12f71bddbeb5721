// The net edition's server list: its grammar and limits as a table of files,
// where the file is found (the option, beside the program, the system list)
// and the tables it fills.
#include <gtest/gtest.h>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "installer/servers.h"
#include "installer/state.h"
#include "test_util.h"

namespace {

// The header a valid list starts with. The grammar rows also accept "A" as the first line, a bare
// "900" as the second, and CRLF line ends.
const std::string header = "I\n900 version\nSERVERS\n";

// Builds n distinct, valid SERVER lines, enough to reach and pass the ten-server limit.
std::string many_servers(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += "SERVER s" + std::to_string(i) + ".example /v/ Mirror\n";
  return body;
}

// Repeats a line n times to push a later line far down the file.
std::string repeated(const std::string& line, int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += line;
  return body;
}

TEST(ServerList, Grammar) {
  // code is the result read_server_list should give, 0 for a usable list and 22 for one it
  // refuses; an empty servers vector means the servers are not compared.
  struct row {
    std::string text;
    int code;
    std::string problem;               // a part of the problem sentence
    std::vector<std::string> servers;  // host|base|name
    std::string version;
  };
  const std::vector<row> rows = {
      {header + "SERVER dl.example.com /volarix/ Main server (USA)\n",
       0,
       "",
       {"dl.example.com|/volarix/|Main server (USA)"},
       ""},
      {"A\r\n900\r\nSERVERS\r\n\r\nSERVER\t127.0.0.1:8080  /  Local  mirror \t\r\n\r\n"
       "VERSION Volarix 9\r\nVERSION Volarix 9.01\r\nSERVER b.example /x/y/ B",
       0,
       "",
       {"127.0.0.1:8080|/|Local  mirror", "b.example|/x/y/|B"},
       "Volarix 9.01"},
      {header + many_servers(10), 0, "", {}, ""},
      {header + many_servers(11), 22, "line 14: more than ten servers", {}, ""},
      {header, 22, "it names no server", {}, ""},
      {header + "VERSION Volarix 9\n", 22, "it names no server", {}, ""},
      {"I\n901\nSERVERS\nSERVER a /b/ c\n", 22, "header I, 900, SERVERS", {}, ""},
      {"I\n900\nDVD\nSERVER a /b/ c\n", 22, "header I, 900, SERVERS", {}, ""},
      {"", 22, "header", {}, ""},
      {header + "SERVER a.example /b/ c\nSERVERS x\n",
       22,
       "line 5: \"SERVERS\" is neither SERVER nor VERSION",
       {},
       ""},
      {header + "SERVER https://a.example /b/ S\nSERVER HTTPS://10.0.0.1:8443 /b/ T\n",
       0,
       "",
       {"https://a.example|/b/|S", "HTTPS://10.0.0.1:8443|/b/|T"},
       ""},
      {header + "SERVER http://a.example /b/ c\n", 22, "the host \"http://a.example\"", {}, ""},
      {header + "SERVER https:// /b/ c\n", 22, "the host \"https://\"", {}, ""},
      {header + "SERVER https://a.example:99999 /b/ c\n", 22, "maybe after https://", {}, ""},
      {header + "SERVER a.example/ /b/ c\n", 22, "the host \"a.example/\"", {}, ""},
      {header + "SERVER a.example:0 /b/ c\n", 22, "the host \"a.example:0\"", {}, ""},
      {header + "SERVER a.example:http /b/ c\n", 22, "optional :port", {}, ""},
      {header + "SERVER :80 /b/ c\n", 22, "the host \":80\"", {}, ""},
      {header + "SERVER a\x01.example /b/ c\n", 22, "is not a host name", {}, ""},
      {header + "SERVER a.example b/ c\n", 22, "the base path \"b/\"", {}, ""},
      {header + "SERVER a.example /b c\n", 22, "the base path \"/b\"", {}, ""},
      {header + "SERVER a.example /b/\n",
       22,
       "line 4: the server a.example has no display name",
       {},
       ""},
      {header + "SERVER a.example\n", 22, "the base path \"\"", {}, ""},
      // Long lists: line numbers stay right far down, and a list over 1 MB
      // is refused before it is read.
      {header + repeated("VERSION Volarix 9\n", 50000) + "SERVER a /b/ c\nBOGUS\n",
       22,
       "line 50005: \"BOGUS\" is neither SERVER nor VERSION",
       {},
       ""},
      {header + "SERVER a.example /b/ c\nVERSION " + std::string(1 << 20, 'v') + "\n",
       22,
       "it is larger than 1 MB",
       {},
       ""},
  };
  // One folder serves every row; each row overwrites servers.txt before it is read.
  temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    write_text(dir.path + "servers.txt", r.text);
    server_list list;
    std::string problem;
    EXPECT_EQ(read_server_list(dir.path + "servers.txt", list, problem), r.code);
    EXPECT_NE(problem.find(r.problem), std::string::npos) << problem;
    // A refused list leaves no servers, and the problem names the file and says it is not usable
    // before giving the reason.
    if (r.code != 0) {
      EXPECT_TRUE(list.servers.empty());
      EXPECT_NE(problem.find(dir.path + "servers.txt is not usable: "), std::string::npos);
      continue;
    }
    EXPECT_EQ(problem, "");
    // Rows listing no servers, such as the one with exactly ten, only check that the list was
    // accepted.
    if (r.servers.empty()) continue;
    std::vector<std::string> got;
    for (const auto& s : list.servers)
      got.push_back(s.host + "|" + s.base_path + "|" + s.display_name);
    EXPECT_EQ(got, r.servers);
    EXPECT_EQ(list.version, r.version);
  }
}

TEST(ServerList, UnreadableOrUnsafeNames) {
  temp_dir dir;
  server_list list;
  std::string problem;
  // A file that cannot be read gives 2, not 22, with a sentence of its own.
  EXPECT_EQ(read_server_list(dir.path + "none.txt", list, problem), 2);
  EXPECT_EQ(problem, "I could not read the server list " + dir.path + "none.txt.");
  // The mapped reader would end the program on these; a user's option must not.
  EXPECT_EQ(read_server_list("C:\\servers.txt", list, problem), 22);
  EXPECT_EQ(read_server_list("/" + std::string(600, 'x'), list, problem), 22);
}

TEST(ServerList, TheInstalledExampleIsUsable) {
  server_list list;
  std::string problem;
  // The example list in the source tree must parse with two servers and a version name.
  EXPECT_EQ(read_server_list(VOLARIX_TEST_SOURCE_DIR "/../assets/etc/servers.txt", list, problem),
            0)
      << problem;
  EXPECT_EQ(list.servers.size(), 2u);
  EXPECT_EQ(list.version, "Volarix 9");
}

// The --servers option wins; without it the first of the places that exists is used, in the order
// given, and none existing gives "".
TEST(ServerList, PathFromTheOptionElseTheFirstPlaceThatExists) {
  option_table().clear();
  temp_dir dir;
  const std::string beside = dir.path + "beside.txt", system = dir.path + "system.txt";
  const std::vector<std::string> places = {beside, system};
  EXPECT_EQ(server_list_path(places), "");
  write_text(system, header);
  EXPECT_EQ(server_list_path(places), system);
  write_text(beside, header);
  EXPECT_EQ(server_list_path(places), beside);
  // The option is taken as it is: the named file does not exist, yet it still wins over the
  // existing files.
  const char* argv[] = {"volarix", "--servers=/srv/list.txt"};
  cmdline_parse(2, argv);
  EXPECT_EQ(server_list_path(places), "/srv/list.txt");
  // The table is shared, so the option is cleared to keep it from reaching later tests.
  option_table().clear();
}

TEST(ServerList, PlacesAreBesideTheProgramThenTheSystemList) {
  const std::vector<std::string> places = server_list_places();
  ASSERT_EQ(places.size(), 2u);
  std::string own;
  find_own_folder(own);
  EXPECT_EQ(places[0], own + "servers.txt");
  EXPECT_TRUE(starts_with(places[1], "/")) << places[1];
  EXPECT_TRUE(ends_with(places[1], "/volarix-installer/servers.txt")) << places[1];
}

// If either place exists here, load_server_list would find a list and the test could not see the
// failure, so it is skipped.
TEST(ServerList, NoListNamesThePlacesLookedIn) {
  option_table().clear();
  const std::vector<std::string> places = server_list_places();
  for (const std::string& p : places) {
    if (file_exists(p)) GTEST_SKIP() << p << " exists on this machine";
  }
  log_capture log;
  clear_server_tables();
  // A failed load leaves server_count at -1, the value cleared tables hold, and the log names both
  // places looked in.
  EXPECT_FALSE(load_server_list());
  EXPECT_EQ(server_count, -1);
  const std::string text = log.text();
  EXPECT_NE(
      text.find("I found no server list: I looked for " + places[0] + " and " + places[1] + ".\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("or at " + places[1] + ".\n"), std::string::npos) << text;
}

TEST(ServerList, InstallFillsTheTables) {
  reset_installer_state();
  clear_server_tables();
  EXPECT_EQ(server_count, -1);
  server_list list{{{"a.example", "/v/", "A"}, {"b.example:81", "/w/", "B B"}}, "Volarix 9.01"};
  // Any earlier selection is reset to the first server when a list is installed.
  selected_server = 1;
  install_server_list(list);
  EXPECT_EQ(server_count, 2);
  EXPECT_EQ(selected_server, 0);
  EXPECT_EQ(server_host[1], "b.example:81");
  EXPECT_EQ(server_base_path[1], "/w/");
  EXPECT_EQ(server_display_name[1], "B B");
  EXPECT_EQ(version_name, "Volarix 9.01");
  // The one-server list clears the second slot rather than leaving the old host there, and an
  // empty version leaves version_name as it was.
  install_server_list({{{"c.example", "/", "C"}}, ""});  // no VERSION: the name stays
  EXPECT_EQ(server_count, 1);
  EXPECT_EQ(server_host[1], "");
  EXPECT_EQ(version_name, "Volarix 9.01");
  // The tables and installer state are shared, so both are cleared for the tests after this one.
  clear_server_tables();
  reset_installer_state();
}

}  // namespace
