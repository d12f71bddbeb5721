#include "QKutils/OOPS_cpp/prefs.h"

#include <cerrno>

#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/xmap.h"

static bool key_end(char c) {
  return c == ' ' || c == '\t' || c == '\0' || c == '\n' || c == '\r';
}
static bool value_end(char c) {
  return c == '\0' || c == '\n' || c == '\r';
}

prefs_file::prefs_file(mode m, const std::string& path) : mode_(m) {
  // A path the mapped reader would refuse (a HOME holding ":" or "\\", or
  // one so long that the file's path passes 499 bytes) is no programmer
  // error: the file is neither read nor written, as without HOME.
  if (const char* problem = xmap_path_problem(path)) {
    qk_log() << "The preferences file " << path << " cannot be used (" << problem
             << "): the preferences are neither read nor written.\n";
    return;
  }
  if (m == writing) {
    open_ = ouf_open(path, file_kind_text, prefs_version, "no-copyright-string");
    return;
  }
  xmap file(path);  // a FIFO or a folder there reads as missing
  if (!file.exists() || file.check_file(file_kind_text, {prefs_version, 0}, nullptr) == 0) return;
  const char* p = file.cursor();
  const char* end = file.end();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* k = p;
    while (p < end && !key_end(*p)) ++p;
    std::string key(k, p);
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* v = p;
    while (p < end && !value_end(*p)) ++p;
    std::string value(v, p);
    while (p < end && (key_end(*p))) ++p;
    if (!key.empty()) table_[key] = value;
  }
}

int prefs_file::finish() {
  if (mode_ != writing) return 0;
  if (!open_) return EBADF;
  open_ = false;
  return ouf_close(true);
}

bool prefs_file::lookup(const std::string& key, std::string& value) const {
  if (has_option("--pref:" + key)) {
    value = option_value("--pref:" + key);
    return true;
  }
  auto it = table_.find(key);
  if (it == table_.end()) return false;
  value = it->second;
  return true;
}

int prefs_file::int_pref(const std::string& key, int& value) {
  if (mode_ == writing) {
    ouf() << key << " " << value << "\n";
    return 0;
  }
  std::string text;
  if (!lookup(key, text)) return 1;
  value = parse_decimal(text);
  return 0;
}

int prefs_file::text_pref(const std::string& key, std::string& value) {
  if (mode_ == writing) {
    // A value holding a line end could not be read back as one line.
    if (!value.empty() && value.find_first_of(std::string("\n\r\0", 3)) == std::string::npos) {
      ouf() << key << " " << value << "\n";
    }
    return 0;
  }
  return lookup(key, value) ? 0 : 1;
}
