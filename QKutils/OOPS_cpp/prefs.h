// The preferences file: a text header (I, 9002 version) and one "key value"
// line per setting.  One prefs_file object serves one read or one write; the
// same per-setting calls read a value (when its key is found) or write it.
//
// Reading never fails: a missing file, anything there that is not a regular
// file (a FIFO, a folder) or a wrong header leaves every setting as it was.
// A path that the mapped reader refuses (":" or "\\" in it, over 499 bytes)
// is logged and the file is neither read nor written.  A command-line option
// "--pref:KEY=VALUE" wins over the file.
// Writing replaces the file atomically (fsynced), so a crash while saving
// leaves the old file intact; an empty text setting is not written.
#pragma once

#include <map>
#include <string>

class prefs_file {
 public:
  enum mode { reading, writing };

  // Reading: maps path and fills the table.  Writing: opens path for output.
  prefs_file(mode m, const std::string& path);
  // Writing: puts the file in place; returns 0 or an error number.
  int finish();

  // Return 0 when the value was found (reading) or written (writing), 1 when
  // the key was not found.
  int int_pref(const std::string& key, int& value);
  int text_pref(const std::string& key, std::string& value);

  const std::map<std::string, std::string>& table() const { return table_; }

 private:
  bool lookup(const std::string& key, std::string& value) const;

  mode mode_;
  bool open_ = false;
  std::map<std::string, std::string> table_;
};

inline constexpr int prefs_version = 9002;
