#include "QKutils/Files/signature.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"

md5_stream::md5_stream() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

md5_stream::~md5_stream() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void md5_stream::update(const void* data, size_t size) {
  if (size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string md5_stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string text(2 * len, '0');
  for (unsigned int i = 0; i < len; ++i) {
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 15];
  }
  return text;
}

std::string md5_text(const void* data, size_t size) {
  md5_stream md5;
  md5.update(data, size);
  return md5.finish();
}

file_stamp stamp_from(const struct stat& st) {
  auto ns = [](const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return {static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim),
          static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

// Opens the file to sign: as spelt first (the usual case costs no extra
// look-up), then, when nothing has that spelling, through case fixing.
int open_to_sign(const std::string& path, struct stat& st) {
  std::string full = base_prefix + path;
  int fd = open_regular_file(full, &st);
  if (fd >= 0 || !case_fix_enabled || (errno != ENOENT && errno != ENOTDIR)) return fd;
  const std::string spelt = full;
  fix_path_case(full);
  if (full == spelt) return -1;
  return open_regular_file(full, &st);
}

// Each thread's read buffer, kept from file to file.
constexpr size_t buffer_size = 256 * 1024;
char* read_buffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[buffer_size]);
  return buffer.get();
}

}  // namespace

int file_signature(const std::string& path, std::string& signature, file_stamp* stamp) {
  // The path goes through the reader's rules (base prefix, case fixing) but
  // not through the mapped reader itself: destination paths are data, so a
  // ":" or "\\" in them or a length past 499 bytes is no programmer error,
  // and a plain read cannot fault the way a mapping does when the file
  // shrinks under it.  Anything but a regular file cannot be read.
  struct stat st;
  const int fd = open_to_sign(path, st);
  if (fd < 0) return err_file_open;
  // A small file is read whole in one call (one byte more sees its end); a
  // file whose size the system does not tell (procfs says 0) still reads in
  // pages.
  constexpr size_t least = 4096;
  const size_t wanted = static_cast<size_t>(std::clamp<uint64_t>(
      static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)) + 1, least, buffer_size));
  char* buffer = read_buffer();
  md5_stream md5;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, wanted);
    if (n > 0) {
      md5.update(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return err_file_open;
    }
  }
  struct stat after;
  const bool steady = fstat(fd, &after) == 0 && stamp_from(after) == stamp_from(st);
  ::close(fd);
  signature = md5.finish();
  if (stamp) *stamp = steady ? stamp_from(st) : file_stamp{};
  return 0;
}
