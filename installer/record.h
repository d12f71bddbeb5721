// The installation record: one small hidden file in the destination,
// ".volarix-record", that remembers for every file the installer knows its
// size, modification and status-change times (nanoseconds), device, inode,
// MD5 and origin.  The examination reuses a recorded MD5 only while all of
// those still match the file (a content change always moves the status-change
// time, even when the size and the times are put back), and signs the file
// again otherwise.  The origin tells the product's content (the installer
// wrote it, or its MD5 is a known version of the file) from anything else
// found at a product path, which an uninstallation must keep.
//
// The format is text, one entry a line, versioned by its header:
//
//   I
//   2 version
//   RECORD
//   DEST <the destination folder the record was written for>
//   WRITTEN <the time of writing, nanoseconds since the epoch>
//   FILE <size> <mtime ns> <ctime ns> <device> <inode> <md5> <origin> <path below DEST>
//
// where origin is "product" or "other".  A record of version 1 (no origin)
// reads as empty like any other version: one full examination rewrites it.
//   ...
//
// The record is outside input like everything in the destination: a record
// that is missing, unreadable, of another version or destination, too large
// (in bytes or in entries) or malformed reads as empty; single lines that are malformed or name a
// path that leaves the destination are skipped.  Entries whose times are not clearly older than the
// writing itself are not trusted (a file changed in the same clock tick as its signing would keep
// its times).  Nothing here raises alerts; save returns 0 or an error number.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QKutils/Files/signature.h"

inline constexpr const char* record_file_name = ".volarix-record";
// A record listing more files than this (the manifest's own bound) is too
// large and reads as empty, so that a hostile one cannot fill the memory.
inline constexpr size_t record_max_entries = 1'000'000;

// The stamp of the file at path, following links as its signing does; false
// when it is not a regular file that can be looked at.
bool stamp_of(const std::string& path, file_stamp& stamp);

enum class record_origin { product, other };

struct record_entry {
  file_stamp stamp;
  std::string md5;
  record_origin origin = record_origin::product;
  bool trusted = true;  // its times are clearly older than the record
  bool same(const record_entry& other) const {
    return stamp == other.stamp && md5 == other.md5 && origin == other.origin;
  }
};

class install_record {
 public:
  // The record of destination (a folder path ending in "/").
  static install_record load(const std::string& destination,
                             size_t max_entries = record_max_entries);

  // The recorded MD5 of rel (a path below the destination) when the file
  // still has the recorded stamp; empty otherwise.
  std::string signature_for(const std::string& rel, const file_stamp& now) const;
  // The entry of rel, or null.
  const record_entry* find(const std::string& rel) const;
  // Every entry with its path, sorted by path.
  std::vector<std::pair<std::string, record_entry>> sorted() const;
  // Remembers rel's stamp, MD5 and origin (the last note of a path wins);
  // paths that leave the destination, are PATH_MAX bytes or longer, or hold
  // a line break are not remembered (nor read from a record).
  void note(const std::string& rel, const file_stamp& stamp, const std::string& md5,
            record_origin origin);
  void forget(const std::string& rel) { entries_.erase(rel); }
  size_t size() const { return entries_.size(); }
  // Whether writing this record over loaded would change anything: other
  // entries, or entries too recent to trust then that would be trusted once
  // written now.
  bool worth_saving(const install_record& loaded) const;

  // Writes the record into destination, replacing the old one atomically
  // (fsynced first); 0 or an error number.  written_ns is the time of writing
  // to record (0: now).
  int save(const std::string& destination, int64_t written_ns = 0) const;

 private:
  std::unordered_map<std::string, record_entry> entries_;
  int64_t written_ns_ = 0;  // when the loaded record was written
};
