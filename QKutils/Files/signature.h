// File signatures: the MD5 digest of a file's whole content as 32 lower-case
// hexadecimal digits, and an incremental digest for data that streams past
// (archive expansion signs each member while writing it).
//
// file_signature returns 0, or 20006 when the file cannot be read (the output
// is then left unchanged): missing, unreadable, or not a regular file (a
// FIFO, a device or a folder is never opened for reading).  It reads the file
// through a buffer rather than the mapped reader, so any path the system
// accepts can be signed.  Everything here is free of shared state and safe
// to call from any thread.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Incremental MD5 over libcrypto's EVP interface.
class md5_stream {
 public:
  md5_stream();
  ~md5_stream();
  md5_stream(const md5_stream&) = delete;
  md5_stream& operator=(const md5_stream&) = delete;

  void update(const void* data, size_t size);
  // The digest's text form; the stream starts over afterwards.
  std::string finish();

 private:
  void* ctx_;
};

// The text form of the MD5 of size bytes at data.
std::string md5_text(const void* data, size_t size);

// What the file system says of a file, as far as a signature depends on it:
// the same stamp means the same content (a content change always moves the
// status-change time).  An inode of 0 marks no stamp.
struct file_stamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const file_stamp&) const = default;
};
file_stamp stamp_from(const struct stat& st);

// When stamp is given it receives the file's stamp if the file kept still
// while it was read, else no stamp.
int file_signature(const std::string& path, std::string& signature, file_stamp* stamp = nullptr);
