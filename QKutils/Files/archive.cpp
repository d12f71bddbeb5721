#include "QKutils/Files/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"

static const char* const archive_unit = "QKutils/Files/archive";

namespace {

constexpr size_t chunk_size = 256 * 1024;
constexpr size_t max_member_name = 255;  // the format's member-name buffer holds 255 bytes
constexpr size_t max_link_target = 4096;

bool is_macosx(const std::string& name) {
  return name.compare(0, 8, "__MACOSX") == 0;
}

int fail(int code) {
  RECORD_ERROR_SITE(archive_unit);
  return code;
}

std::string site_text() {
  return std::string(error_site.unit) + " line = " + std::to_string(error_site.line);
}

// A zip member's DOS date, taken as local time.
time_t member_time(const tm_unz& d) {
  std::tm t{};
  t.tm_sec = static_cast<int>(d.tm_sec);
  t.tm_min = static_cast<int>(d.tm_min);
  t.tm_hour = static_cast<int>(d.tm_hour);
  t.tm_mday = static_cast<int>(d.tm_mday);
  t.tm_mon = static_cast<int>(d.tm_mon);
  t.tm_year = static_cast<int>(d.tm_year) - 1900;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Mode bits and times of a Unix zip member, set on the open temporary file.
int apply_attributes(int fd, const unz_file_info64& info) {
  if (info.external_fa == 0) return 0;
  fchmod(fd, static_cast<mode_t>((info.external_fa >> 16) & 0777));
  const time_t when = member_time(info.tmu_date);
  const timespec times[2] = {{when, 0}, {when, 0}};
  if (futimens(fd, times) != 0) return fail(-1);
  return 0;
}

// Reads the rest of the current member into writer (and md5); 0 or a code.
int stream_member(unzFile zip, uint64_t size, atomic_writer& writer, md5_stream& md5,
                  std::vector<char>& buffer) {
  uint64_t total = 0;
  for (;;) {
    int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) return fail(n);
    if (n == 0) break;
    md5.update(buffer.data(), static_cast<size_t>(n));
    int err = writer.write(buffer.data(), static_cast<size_t>(n));
    if (err != 0) return fail(err);
    total += static_cast<uint64_t>(n);
  }
  if (total < size) return fail(err_zip_read);
  return 0;
}

int zip_file_steps(unzFile zip, const std::string& dest, const unz_file_info64& info,
                   const std::string& want_signature, std::vector<char>& buffer) {
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) return fail(err);
  atomic_writer writer;
  md5_stream md5;
  err = writer.open(dest);
  if (err == 0) err = stream_member(zip, info.uncompressed_size, writer, md5, buffer);
  int close_err = unzCloseCurrentFile(zip);  // checks the CRC
  if (err != 0) return err;
  if (close_err != UNZ_OK) return fail(close_err);
  if (!want_signature.empty() && md5.finish() != want_signature) {
    return fail(err_signature_mismatch);
  }
  err = apply_attributes(writer.fd(), info);
  if (err != 0) return err;
  err = writer.commit(false);
  if (err != 0) return fail(err);
  return 0;
}

int read_link_target(unzFile zip, std::string& target, std::vector<char>& buffer) {
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) return fail(err);
  int n;
  while ((n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    target.append(buffer.data(), static_cast<size_t>(n));
    if (target.size() > max_link_target) break;
  }
  int close_err = unzCloseCurrentFile(zip);
  if (n < 0) return fail(n);
  if (target.size() > max_link_target) return fail(ENAMETOOLONG);
  if (close_err != UNZ_OK) return fail(close_err);
  return 0;
}

// Makes a link under a fresh temporary name in dest's folder and renames it
// over dest, so an existing file or link there is replaced in one step.
int place_symlink(const std::string& target, const std::string& dest) {
  std::string temp = split_last_component(dest).folder + temp_file_prefix + "XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  ::close(fd);
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0) return fail(-1);
  if (rename(temp.c_str(), dest.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return fail(err);
  }
  return 0;
}

// Reads the current member's information and full name.  A name longer than
// max_member_name is refused whole (ENAMETOOLONG), never cut to fit.
int member_info(unzFile zip, unz_file_info64& info, std::string& name) {
  char buf[1024];
  int err = unzGetCurrentFileInfo64(zip, &info, buf, sizeof buf, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  if (info.size_filename > max_member_name) return fail(ENAMETOOLONG);
  name.assign(buf, info.size_filename);
  return UNZ_OK;
}

int zip_member(unzFile zip, const expand_job& job, const unz_file_info64& info,
               const std::string& name, std::vector<char>& buffer, std::string& log) {
  int err = check_member_path(job.out_folder, name);
  if (err != 0 || is_macosx(name)) return err;
  const std::string dest = job.out_folder + name;
  if (ends_with(name, "/")) {
    err = make_folder(dest);
    return err == EEXIST ? 0 : err;
  }
  if (((info.external_fa >> 16) & 0xA000) == 0xA000) return zip_to_symlink(zip, dest, buffer, log);
  return zip_to_file(zip, dest, info, job.want_signature, buffer, log);
}

int zip_members(unzFile zip, const expand_job& job, expand_outcome& out) {
  std::vector<char> buffer(chunk_size);
  int err = unzGoToFirstFile(zip);
  for (bool first = true; err == UNZ_OK; first = false) {
    unz_file_info64 info{};
    std::string name;
    err = member_info(zip, info, name);
    if (err != UNZ_OK) {
      out.log += "unzGetCurrentFileInfo err != UNZ_OK! err=" + std::to_string(err) + "\n";
      break;
    }
    if (first) out.first_name = name;
    err = zip_member(zip, job, info, name, buffer, out.log);
    if (err != 0) {
      out.log += "UNZIP zip_to_file failed with err=" + std::to_string(err) + "\n";
      return err;
    }
    err = unzGoToNextFile(zip);
  }
  return err == UNZ_END_OF_LIST_OF_FILE ? 0 : err;
}

// libarchive's view of the opened 7z file.
struct file_source {
  int fd = -1;
  std::vector<char> buffer = std::vector<char>(chunk_size);
};

la_ssize_t source_read(archive*, void* data, const void** block) {
  file_source* src = static_cast<file_source*>(data);
  ssize_t n;
  do {
    n = read(src->fd, src->buffer.data(), src->buffer.size());
  } while (n < 0 && errno == EINTR);
  *block = src->buffer.data();
  return n < 0 ? ARCHIVE_FATAL : n;
}

la_int64_t source_seek(archive*, void* data, la_int64_t offset, int whence) {
  off_t r = lseek(static_cast<file_source*>(data)->fd, offset, whence);
  return r < 0 ? ARCHIVE_FATAL : r;
}

int entry_7z_to_file(archive* a, const std::string& dest, const std::string& want_signature,
                     std::vector<char>& buffer) {
  atomic_writer writer;
  int err = writer.open(dest);
  if (err != 0) return fail(err);
  md5_stream md5;
  la_ssize_t n;
  while ((n = archive_read_data(a, buffer.data(), buffer.size())) > 0) {
    md5.update(buffer.data(), static_cast<size_t>(n));
    if (writer.write(buffer.data(), static_cast<size_t>(n)) != 0) return fail(err_zip_write);
  }
  if (n < 0) return fail(static_cast<int>(n));
  if (!want_signature.empty() && md5.finish() != want_signature) {
    return fail(err_signature_mismatch);
  }
  err = writer.commit(false);
  return err == 0 ? 0 : fail(err_zip_write);
}

int entries_7z(archive* a, const expand_job& job) {
  std::vector<char> buffer(chunk_size);
  archive_entry* entry = nullptr;
  for (bool first = true;; first = false) {
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return 0;
    if (r < ARCHIVE_WARN) return fail(first ? err_zip_open : r);
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) return fail(err_zip_open);
    int err = check_member_path(job.out_folder, name);
    if (err == 0) err = entry_7z_to_file(a, job.out_folder + name, job.want_signature, buffer);
    if (err != 0) return err;
  }
}

}  // namespace

bool relative_path_stays_inside(std::string_view name) {
  if (name.empty() || name[0] == '/') return false;
  // The disk would see the name cut at a zero byte: not the name checked here.
  if (name.find('\0') != std::string_view::npos) return false;
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return false;  // npos - start: to the end
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

int check_member_path(const std::string& out_folder, std::string_view name) {
  if (!relative_path_stays_inside(name)) return fail(err_member_outside);
  // Every folder on the way, checked without its "/", which would follow a link.
  for (size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string path = out_folder + std::string(name.substr(0, slash));
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(err_member_outside);
  }
  return 0;
}

int zip_to_file(unzFile zip, const std::string& dest, const unz_file_info64& info,
                const std::string& want_signature, std::vector<char>& buffer, std::string& log) {
  int err = zip_file_steps(zip, dest, info, want_signature, buffer);
  if (err != 0) {
    log += "Zip to file failed with error " + std::to_string(err) + ". file = " + site_text() +
           ". inFile=" + dest + ".\n";
  }
  return err;
}

int zip_to_symlink(unzFile zip, const std::string& dest, std::vector<char>& buffer,
                   std::string& log) {
  std::string target;
  int err = read_link_target(zip, target, buffer);
  if (err == 0) err = place_symlink(target, dest);
  if (err != 0) {
    log += "Zip to symlink failed with error " + std::to_string(err) + ". file = " + site_text() +
           ". inFile=" + dest + ".\n";
  }
  return err;
}

expand_outcome expand_archive_zip(const expand_job& job) {
  expand_outcome out;
  const std::string zip_path = base_prefix + job.archive;
  expand_job prefixed = job;
  prefixed.out_folder = base_prefix + job.out_folder;
  unzFile zip = unzOpen64(zip_path.c_str());
  if (zip == nullptr) {
    out.log =
        "OK I am about to report that I could not open a zip file for extraction!\n"
        "That incoming file is " +
        zip_path + "\nIn c-form, it is " + zip_path + "\nThe size is " +
        std::to_string(zip_path.size()) + "\n";
    out.result = fail(err_zip_open);
    return out;
  }
  out.result = zip_members(zip, prefixed, out);
  unzClose(zip);
  if (out.result != 0) {
    out.log += "Zip to file failed with error err = " + std::to_string(out.result) +
               ". file = " + site_text() + ". zip_file=" + zip_path +
               ", out_directory=" + prefixed.out_folder + ".\n";
  }
  return out;
}

expand_outcome expand_archive_7z(const expand_job& job) {
  expand_outcome out;
  file_source src;
  src.fd = ::open(job.archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (src.fd < 0) {
    out.result = fail(errno);
    return out;
  }
  archive* a = archive_read_new();
  archive_read_support_format_7zip(a);
  archive_read_set_read_callback(a, source_read);
  archive_read_set_seek_callback(a, source_seek);
  archive_read_set_callback_data(a, &src);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    out.result = fail(err_zip_open);
  } else {
    out.result = entries_7z(a, job);
  }
  archive_read_free(a);
  ::close(src.fd);
  return out;
}

expand_outcome expand_archive(const expand_job& job) {
  return ends_with(job.archive, ".7z") ? expand_archive_7z(job) : expand_archive_zip(job);
}

int expand_zip(const std::string& zip_path, const std::string& out_folder, std::string* first_name,
               uint64_t max_size) {
  expand_job job;
  job.archive = zip_path;
  job.out_folder = out_folder;
  job.max_size = max_size;
  expand_outcome out = expand_archive_zip(job);
  qk_log() << out.log;
  if (first_name) *first_name = out.first_name;
  return out.result;
}

int expand_7z(const std::string& archive_path, const std::string& out_folder) {
  expand_job job;
  job.archive = archive_path;
  job.out_folder = out_folder;
  expand_outcome out = expand_archive_7z(job);
  qk_log() << out.log;
  return out.result;
}

uint64_t size_limit_from_kb(double kb) {
  constexpr double max_kb = 1e12;  // a petabyte: more than any product file
  if (!(kb > 0)) kb = 0;
  if (kb > max_kb) kb = max_kb;
  return static_cast<uint64_t>(kb + 1) * 1024;
}
