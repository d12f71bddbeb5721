#include "test_util.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "QKutils/GenC/qk_log.h"

namespace {

std::set<std::string>& live_dirs();

void remove_live_dirs() {
  std::error_code ec;
  for (const std::string& d : live_dirs()) std::filesystem::remove_all(d, ec);
}

void remove_live_dirs_and_abort(int) {
  remove_live_dirs();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

// Folders of live temp_dir objects.  A process that ends by exit() or
// abort() (an alert that ends the program, the child of a death test)
// unwinds no stack, so these are removed then as well.
std::set<std::string>& live_dirs() {
  static std::set<std::string>* dirs = [] {
    std::atexit(remove_live_dirs);
    std::signal(SIGABRT, remove_live_dirs_and_abort);
    return new std::set<std::string>;
  }();
  return *dirs;
}

}  // namespace

temp_dir::temp_dir() {
  char tmpl[] = "/tmp/vxtest-XXXXXX";
  path = std::string(mkdtemp(tmpl)) + "/";
  live_dirs().insert(path);
}

temp_dir::~temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  live_dirs().erase(path);
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

log_capture::log_capture() {
  qk_log_open(dir.path + "Log.txt");
}

log_capture::~log_capture() {
  qk_log_close();
}

std::string log_capture::text() {
  qk_log().flush();
  return read_text(dir.path + "Log.txt");
}

#include <unistd.h>

void stdout_to_stderr() {
  fflush(stdout);
  dup2(2, 1);
}
