#include "QKutils/GenC/qk_log.h"

#include <fstream>

namespace {
std::ofstream& log_file() {
  static std::ofstream file;  // failed (not open) until qk_log_open succeeds
  return file;
}
}  // namespace

std::ostream& qk_log() {
  std::ofstream& f = log_file();
  if (!f.is_open()) f.setstate(std::ios::badbit);
  return f;
}

bool qk_log_open(const std::string& path) {
  std::ofstream& f = log_file();
  if (f.is_open()) f.close();
  f.clear();
  f.open(path, std::ios::out | std::ios::trunc);
  f << std::fixed;
  if (!f.is_open()) f.setstate(std::ios::badbit);
  return f.is_open();
}

void qk_log_close() {
  std::ofstream& f = log_file();
  if (f.is_open()) f.close();
  f.setstate(std::ios::badbit);
}
