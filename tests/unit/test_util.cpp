#include "test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QKutils/GenC/qk_log.h"

temp_dir::temp_dir() {
  char tmpl[] = "/tmp/vxtest-XXXXXX";
  path = std::string(mkdtemp(tmpl)) + "/";
}

temp_dir::~temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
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
