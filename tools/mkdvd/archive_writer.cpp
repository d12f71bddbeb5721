/*
 * Writes zip archives through minizip and 7z archives through libarchive from a list of
 * member_spec records, taken in order. Both writers get each member's bytes from for_each_chunk,
 * which passes in-memory data in one call or streams a source file in 256 KiB pieces, and both get
 * the member's size from member_size. The zip path sets Unix type and permission bits in the
 * external attributes and a local-time timestamp. Each writer stops at the first failing member
 * but still closes the archive, and returns the first error it met.
 */
#include "tools/mkdvd/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <fstream>

#include "QKutils/Files/archive.h"

namespace {

// Read buffer for streamed sources; a larger file takes several sink calls, e.g. 600 KiB goes as
// 256, 256 and 88 KiB.
constexpr size_t chunk_size = 256 * 1024;

// Calls sink(data, size) for each chunk of the member's content.
template <typename Sink>
int for_each_chunk(const member_spec& m, Sink sink) {
  // In-memory content goes to the sink in a single call, even when data is empty.
  if (m.source.empty()) return sink(m.data.data(), m.data.size());
  std::ifstream in(m.source, std::ios::binary);
  if (!in) return ENOENT;
  std::vector<char> buffer(chunk_size);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize n = in.gcount();
    // The last read stops at end of file with a partial count; a count of zero means nothing is
    // left.
    if (n <= 0) break;
    int err = sink(buffer.data(), static_cast<size_t>(n));
    if (err != 0) return err;
  }
  // Reaching end of file sets failbit, which is normal here; only badbit, a real read error, turns
  // into EIO.
  return in.bad() ? EIO : 0;
}

// For a streamed member, stat of the source file gives the size, and a failed stat gives 0; the
// zip writer uses this to choose zip64 and the 7z writer puts it in the entry header.
uint64_t member_size(const member_spec& m) {
  if (m.source.empty()) return m.data.size();
  struct stat st;
  return stat(m.source.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

zip_fileinfo zip_info(const member_spec& m) {
  zip_fileinfo zi{};
  // An mtime of 0 means the time of writing.
  time_t when = m.mtime ? m.mtime : time(nullptr);
  std::tm t{};
  localtime_r(&when, &t);
  zi.tmz_date = {static_cast<uInt>(t.tm_sec),  static_cast<uInt>(t.tm_min),
                 static_cast<uInt>(t.tm_hour), static_cast<uInt>(t.tm_mday),
                 static_cast<uInt>(t.tm_mon),  static_cast<uInt>(t.tm_year + 1900)};
  // Unix type bits in octal (directory, symbolic link, regular file) joined with the permission
  // bits; e.g. a file with mode 0644 gives 0100644, placed in the upper 16 bits of the external
  // attributes.
  unsigned type = m.kind == member_kind::folder ? 0040000u
                  : m.kind == member_kind::link ? 0120000u
                                                : 0100000u;
  if (m.unix_attributes) zi.external_fa = static_cast<uLong>(type | (m.mode & 07777)) << 16;
  return zi;
}

int zip_member(zipFile zip, const member_spec& m) {
  zip_fileinfo zi = zip_info(m);
  // Folders and links are never compressed, whatever the member's stored flag says.
  const bool stored = m.stored || m.kind != member_kind::file;
  // Deflate level 6 with raw deflate (negative window bits); version made by (3 << 8) | 20 names
  // Unix as the host system; the last argument asks for zip64 when the size reaches 0xffffffff.
  int err = zipOpenNewFileInZip4_64(zip, m.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                    stored ? 0 : Z_DEFLATED, stored ? 0 : 6, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0,
                                    member_size(m) >= 0xffffffffu);
  if (err != ZIP_OK) return err;
  if (m.kind != member_kind::folder) {
    // A link's content is its target text from data, written like file content; a folder has no
    // content.
    err = for_each_chunk(m, [zip](const char* p, size_t n) {
      return zipWriteInFileInZip(zip, p, static_cast<unsigned>(n));
    });
  }
  int close_err = zipCloseFileInZip(zip);
  // The entry is closed even after a write error, and the write error is reported ahead of the
  // close error.
  return err != 0 ? err : close_err;
}

}  // namespace

int write_zip(const std::string& path, const std::vector<member_spec>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // Falls back to EIO when minizip fails without setting errno.
  if (zip == nullptr) return errno ? errno : EIO;
  int err = 0;
  for (const member_spec& m : members) {
    err = zip_member(zip, m);
    if (err != 0) break;
  }
  // The archive is closed after a failed member too, so its central directory is still written.
  int close_err = zipClose(zip, nullptr);
  return err != 0 ? err : close_err;
}

int write_7z(const std::string& path, const std::vector<member_spec>& members) {
  const utf8_names_scope names;
  archive* a = archive_write_new();
  archive_write_set_format_7zip(a);
  // LZMA2 stores incompressible chunks as they are, so they unpack at copy speed.
  archive_write_set_format_option(a, "7zip", "compression", "lzma2");
  int err = archive_write_open_filename(a, path.c_str());
  archive_entry* entry = archive_entry_new();
  // One entry object is cleared and reused for every member; the loop stops at the first non-OK
  // code, from opening the file, a header or the data.
  for (size_t i = 0; err == ARCHIVE_OK && i < members.size(); ++i) {
    const member_spec& m = members[i];
    archive_entry_clear(entry);
    archive_entry_set_pathname_utf8(entry, m.name.c_str());
    archive_entry_set_mtime(entry, m.mtime ? m.mtime : time(nullptr), 0);
    if (m.kind == member_kind::folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (m.kind == member_kind::link) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink_utf8(entry, m.data.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, m.mode & 07777);
      // Only regular files carry a size, and libarchive expects exactly that many bytes from the
      // data calls that follow.
      archive_entry_set_size(entry, static_cast<la_int64_t>(member_size(m)));
    }
    err = archive_write_header(a, entry);
    if (err == ARCHIVE_OK && m.kind == member_kind::file) {
      err = for_each_chunk(m, [a](const char* p, size_t n) {
        // A short write counts as ARCHIVE_FATAL, which stops the loop.
        return archive_write_data(a, p, n) == static_cast<la_ssize_t>(n) ? 0 : ARCHIVE_FATAL;
      });
    }
  }
  archive_entry_free(entry);
  int close_err = archive_write_close(a);
  archive_write_free(a);
  // The result is a libarchive status code, or the errno from for_each_chunk when reading a source
  // failed.
  return err != ARCHIVE_OK ? err : close_err;
}
