/*
 * Carries out the verify and uninstall commands of the command line. Verify classifies each file
 * history of work_list with state_of, prints the files that are not current and a summary, and
 * reports success only when every checked file is current. Uninstall loads the installation record
 * and walks the open destination through descriptors that refuse links, removing each recorded
 * file whose content still matches its recorded MD5 and keeping the rest. It then removes the
 * folders that have become empty, deepest first, followed by the download folder, the record and
 * the destination itself. In a dry run nothing is deleted; the set gone stands in for the
 * deletions so that later emptiness checks reach the same answers.
 */
#include "installer/maintenance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_log.h"
#include "installer/destination.h"
#include "installer/download.h"
#include "installer/examine.h"
#include "installer/interrupt.h"
#include "installer/manifest.h"
#include "installer/record.h"
#include "installer/state.h"

namespace {

// Used by state_of to tell an older release of the file (a signature some entry of its history
// once wanted) from a file changed locally.
bool known_signature(const FileHistory& h, const std::string& sig) {
  for (const ManifestEntry& e : h) {
    if (e.sig_want == sig) return true;
  }
  return false;
}

// The length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned min = 0;
  // The lead byte fixes the length and the smallest code point that length may carry. 0xc0 and
  // 0xc1 are excluded because they can only start overlong forms, and anything above 0xf4 is past
  // U+10FFFF.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2, min = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, min = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // Keeps the payload bits of the lead byte: 0x7f >> 2 is 0x1f for a 2-byte sequence. For "é" (c3
  // a9) cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xe9.
  unsigned cp = c & (0x7f >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  const bool surrogate = cp >= 0xd800 && cp <= 0xdfff;
  // Rejects overlong forms (e0 80 80 gives 0, below 0x800), values past U+10FFFF (f4 90 80 80
  // gives 0x110000) and surrogates (ed a0 80 gives 0xd800).
  return cp < min || cp > 0x10ffff || surrogate ? 0 : n;
}

void append_escaped_byte(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", c);
  out += buf;
}

// ---- --verify ----

struct state_counts {
  // Indexed by file_state through operator[]; the seven slots match the seven words of state_word.
  int count[7] = {};
  int checked = 0;
  int& operator[](file_state s) { return count[static_cast<int>(s)]; }
};

void print_state(file_state s, const std::string& path, bool json) {
  if (json) {
    std::printf("{\"state\":\"%s\",\"path\":%s}\n", state_word(s), json_string(path).c_str());
  } else {
    std::printf("%-9s %s\n", state_word(s), path.c_str());
  }
}

void print_verify_summary(state_counts& c, bool json) {
  // other_os is left out because run_verify never counts it.
  const file_state kinds[] = {file_state::current, file_state::missing, file_state::older,
                              file_state::changed, file_state::damaged, file_state::unused};
  if (json) {
    std::printf("{\"summary\":\"verify\",\"destination\":%s,\"checked\":%d",
                json_string(dest_dir_path).c_str(), c.checked);
    for (file_state s : kinds) std::printf(",\"%s\":%d", state_word(s), c[s]);
    std::printf("}\n");
    return;
  }
  std::printf("Verified %d files in %s:", c.checked, dest_dir_path.c_str());
  for (file_state s : kinds) {
    // Only the first kind gets no comma: "Verified 10 files in D: 8 current, 1 missing, 1 older, 0
    // changed, ...".
    std::printf("%s %d %s", s == file_state::current ? "" : ",", c[s], state_word(s));
  }
  std::printf(".\n");
}

// ---- --uninstall: the destination walked without following links ----

// Opens the folder rel (empty, or ending in "/") below the open folder
// root, refusing a link at every level; -1 with errno set (ELOOP for a
// link, ENOTDIR for another file in the way).
int open_below(int root, const std::string& rel) {
  // Starts from a new descriptor for root itself, so closing fd in the loop never closes the
  // caller's root; an empty rel returns just this copy.
  int fd = openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (fd >= 0 && start < rel.size()) {
    const size_t slash = rel.find('/', start);
    // Only names followed by "/" are opened; text after the last slash is ignored.
    if (slash == std::string::npos) break;
    const std::string name = rel.substr(start, slash - start);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before fstatat and close can overwrite errno; it is restored once the previous folder
    // is closed.
    int err = errno;
    struct stat st {};
    // A link refused with O_DIRECTORY says ENOTDIR: tell it from a file.
    if (next < 0 && err == ENOTDIR && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      err = ELOOP;
    }
    ::close(fd);
    fd = next;
    errno = err;
    start = slash + 1;
  }
  return fd;
}

// rel split into its folder (empty or ending in "/") and its last name.
std::pair<std::string, std::string> split_rel(const std::string& rel) {
  // The trailing slash is dropped first, so "a/b/" splits into {"a/", "b"}, "a/b/c" into {"a/b/",
  // "c"} and "c" into {"", "c"}.
  const std::string trimmed =
      !rel.empty() && rel.back() == '/' ? rel.substr(0, rel.size() - 1) : rel;
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return {std::string(), trimmed};
  return {trimmed.substr(0, slash + 1), trimmed.substr(slash + 1)};
}

// The MD5 of the regular file name in folder fd, not following a link; empty
// when it cannot be read.
std::string sign_at(int folder, const std::string& name) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW makes a link fail to
  // open.
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string md5;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    md5_stream stream;
    // One 1 MiB buffer per thread is reused across calls.
    static thread_local std::vector<char> buffer(1 << 20);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      stream.update(buffer.data(), static_cast<size_t>(n));
    }
    // The digest counts only when the read reached end of file; a read error leaves md5 empty,
    // which by_content reports as unreadable.
    if (n == 0) md5 = stream.finish();
  }
  ::close(fd);
  return md5;
}

enum class verdict { remove, missing, changed, behind_link, not_a_file, unreadable };

// uninstall_file never passes remove or missing, so default in practice answers only not_a_file.
const char* keep_reason(verdict v) {
  switch (v) {
    case verdict::changed:
      return "changed";
    case verdict::behind_link:
      return "behind a link";
    case verdict::unreadable:
      return "cannot be read";
    default:
      return "not a file";
  }
}

verdict by_content(int folder, const std::string& name, const std::string& md5) {
  const std::string now = sign_at(folder, name);
  if (now.empty()) return verdict::unreadable;
  return now == md5 ? verdict::remove : verdict::changed;
}

// What to do with the recorded file rel: its content is read and must still
// be the recorded MD5 (a matching stamp proves nothing, since the record is
// outside input that can copy any file's stamp).  A link at its place is
// removed itself, never followed.
verdict judge(int root, const std::string& rel, const record_entry& e) {
  const auto [folder, name] = split_rel(rel);
  const int fd = open_below(root, folder);
  // A missing folder, or a file standing where a folder should be, means the recorded file is
  // already absent; a link in the path keeps it.
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return verdict::missing;
    return errno == ELOOP ? verdict::behind_link : verdict::unreadable;
  }
  struct stat st {};
  verdict v = verdict::not_a_file;
  // Tested with AT_SYMLINK_NOFOLLOW so that a link is seen as a link. Folders, devices and the
  // like stay not_a_file.
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    v = errno == ENOENT ? verdict::missing : verdict::not_a_file;
  } else if (e.origin != record_origin::product) {
    v = verdict::changed;  // it was never the product's content
  } else if (S_ISLNK(st.st_mode)) {
    // unlinkat removes the link itself, never its target.
    v = verdict::remove;
  } else if (S_ISREG(st.st_mode)) {
    v = by_content(fd, name, e.md5);
  }
  ::close(fd);
  return v;
}

// Removes rel below root (a folder when rel ends in "/"); 0 or an errno.
int remove_below(int root, const std::string& rel) {
  const auto [folder, name] = split_rel(rel);
  const int fd = open_below(root, folder);
  if (fd < 0) return errno;
  const bool is_folder = !rel.empty() && rel.back() == '/';
  // Because split_rel trims the slash, name is the folder's own name. AT_REMOVEDIR removes only an
  // empty folder.
  const int r = unlinkat(fd, name.c_str(), is_folder ? AT_REMOVEDIR : 0);
  const int err = r == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// The entries of the folder rel below root, folders marked with a final "/";
// false when it cannot be read.
bool list_below(int root, const std::string& rel, std::vector<std::string>& names) {
  const int fd = open_below(root, rel);
  if (fd < 0) return false;
  // On success dir owns fd and closedir closes it; fd stays usable for fstatat meanwhile.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const bool folder =
        fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    // The "/" mark makes a listed folder "b/" inside "a/" match the key "a/b/" that remove_folder
    // puts into gone. A link to a folder is listed without the mark.
    names.push_back(folder ? name + "/" : name);
  }
  closedir(dir);
  return true;
}

struct uninstall_run {
  bool dry_run = false;
  bool json = false;
  int root = -1;                  // the destination, open
  std::set<std::string> gone;     // what is (or would be) removed, below the destination
  // An ordered set: a child such as "a/b/" sorts after its parent "a/", so walking it in reverse
  // visits children first.
  std::set<std::string> emptied;  // folders of removed files
  int removed = 0, kept = 0, folders = 0, failures = 0;
};

void print_action(const uninstall_run& u, const char* action, const std::string& rel,
                  const char* reason) {
  const std::string path = dest_dir_path + rel;
  if (u.json) {
    std::printf("{\"action\":\"%s\",\"path\":%s", action, json_string(path).c_str());
    if (reason != nullptr) std::printf(",\"reason\":\"%s\"", reason);
    std::printf("}\n");
  } else if (reason != nullptr) {
    std::printf("%-9s %s (%s)\n", action, path.c_str(), reason);
  } else {
    std::printf("%-9s %s\n", action, path.c_str());
  }
}

// Removes rel (or, in a dry run, notes it as removed); false on an error,
// which is reported.
bool take_away(uninstall_run& u, const std::string& rel) {
  if (!u.dry_run) {
    const int err = remove_below(u.root, rel);
    // A file already gone counts as success but is not added to gone, since no listing will show
    // it.
    if (err == ENOENT) return true;
    if (err != 0) {
      std::fprintf(stderr, "I cannot remove %s%s: %s\n", dest_dir_path.c_str(), rel.c_str(),
                   error_text(err).c_str());
      qk_log() << "Uninstall: cannot remove " << dest_dir_path << rel << ": error " << err << "\n";
      ++u.failures;
      return false;
    }
  }
  // In a dry run this is the only effect, so empties treats the file as removed.
  u.gone.insert(rel);
  return true;
}

void note_folders_of(uninstall_run& u, const std::string& rel) {
  for (std::string folder = split_rel(rel).first; !folder.empty();
       folder = split_rel(folder).first) {
    u.emptied.insert(folder);
  }
}

void uninstall_file(uninstall_run& u, const std::string& rel, const record_entry& e) {
  const verdict v = judge(u.root, rel, e);
  if (v == verdict::missing) return;
  if (v != verdict::remove) {
    ++u.kept;
    print_action(u, u.dry_run ? "keep" : "kept", rel, keep_reason(v));
    return;
  }
  if (!take_away(u, rel)) return;
  ++u.removed;
  note_folders_of(u, rel);
  // A real run in text mode prints only the kept files and the summary.
  if (u.dry_run || u.json) print_action(u, u.dry_run ? "remove" : "removed", rel, nullptr);
}

// Whether the folder rel holds nothing once what is gone is gone; the
// installer's temporary files in it go too.
bool empties(uninstall_run& u, const std::string& rel) {
  std::vector<std::string> names;
  if (!list_below(u.root, rel, names)) return false;
  for (const std::string& name : names) {
    // The key rel + name matches both recorded files and folders already removed, which in a dry
    // run are still on disk.
    if (u.gone.count(rel + name) != 0) continue;
    // Any entry that is neither gone nor an installer temporary file that can be removed keeps the
    // folder.
    if (!is_temp_file_name(name) || !take_away(u, rel + name)) return false;
  }
  return true;
}

void remove_folder(uninstall_run& u, const std::string& rel) {
  if (!empties(u, rel)) return;
  // A failure here means something appeared after the listing; the folder is left without counting
  // a failure.
  if (!u.dry_run && remove_below(u.root, rel) != 0) return;  // something new is in it
  u.gone.insert(rel);
  ++u.folders;
}

// The download folder of the net edition: its files (partial downloads) and
// then itself.
void remove_download_folder(uninstall_run& u) {
  const std::string rel = std::string(download_folder_name) + "/";
  std::vector<std::string> names;
  if (!list_below(u.root, rel, names)) return;
  for (const std::string& name : names) {
    // Only files are removed; a subfolder stays, and then the folder itself stays because empties
    // finds it.
    if (name.back() != '/') take_away(u, rel + name);
  }
  remove_folder(u, rel);
}

void print_uninstall_summary(const uninstall_run& u, bool dest_removed) {
  if (u.json) {
    std::printf(
        "{\"summary\":\"uninstall\",\"destination\":%s,\"dry_run\":%s,\"removed\":%d,"
        "\"kept\":%d,\"folders\":%d,\"failed\":%d,\"destination_removed\":%s}\n",
        json_string(dest_dir_path).c_str(), u.dry_run ? "true" : "false", u.removed, u.kept,
        u.folders, u.failures, dest_removed ? "true" : "false");
  } else if (u.dry_run) {
    std::printf(
        "Dry run: would remove %d files and %d folders%s, and keep %d files you changed, in %s; "
        "nothing was changed.\n",
        u.removed, u.folders, dest_removed ? " (then the folder itself)" : "", u.kept,
        dest_dir_path.c_str());
  } else {
    std::printf(
        "Uninstalled from %s: %d files removed, %d kept (changed by you), %d folders "
        "removed%s.\n",
        dest_dir_path.c_str(), u.removed, u.kept, u.folders,
        dest_removed ? ", the folder itself too" : "");
  }
}

// The folders, the leftovers, the record and the destination itself.
bool finish_uninstall(uninstall_run& u) {
  // The fixed folders join those of the removed files, so they are tried even when no recorded
  // file lay in them.
  for (const char* folder : fixed_install_folders) u.emptied.insert(std::string(folder) + "/");
  for (auto it = u.emptied.rbegin(); it != u.emptied.rend(); ++it) remove_folder(u, *it);
  remove_download_folder(u);
  // The record is kept until every removal succeeded, so the next run still knows the remaining
  // files.
  if (u.failures > 0) return false;  // the record keeps what is left for another run
  take_away(u, record_file_name);
  // The root "" must hold nothing but what is gone and temporary files before the destination is
  // deleted.
  if (!empties(u, "")) return false;
  // In a dry run true means the destination would be removed.
  if (u.dry_run) return true;
  std::string dest = dest_dir_path;
  return delete_file(dest) == 0;
}

}  // namespace

file_state state_of(int history) {
  const ManifestEntry& e = current_entry(history);
  const FileHistory& h = work_list[static_cast<size_t>(history)];
  // A file for another system is judged by its entry_applies test on the last index of its history
  // and counted nowhere.
  if (!entry_applies(history, static_cast<int>(h.size()) - 1, e.kind_code)) {
    return file_state::other_os;
  }
  const bool present = e.sig_have != "NONE";
  // When the wanted signature is "GONE", presence means unused and absence means current.
  if (e.sig_want == "GONE") return present ? file_state::unused : file_state::current;
  if (!present) return file_state::missing;
  // Equality is tested before damaged, so a file that matches counts as current whatever its
  // damaged flag says.
  if (e.sig_have == e.sig_want) return file_state::current;
  if (e.damaged) return file_state::damaged;
  return known_signature(h, e.sig_have) ? file_state::older : file_state::changed;
}

const char* state_word(file_state state) {
  static const char* const words[] = {"current", "missing", "older",   "changed",
                                      "damaged", "unused",  "other_os"};
  // The order of words must follow the order of file_state.
  return words[static_cast<int>(state)];
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      append_escaped_byte(out, c);
    } else if (c >= 0x80) {
      const size_t n = utf8_length(text, i);
      const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (n == 0) {
        append_escaped_byte(out, c);
      } else if (n == 2 && c == 0xc2 && next <= 0x9f) {  // U+0080-U+009F: C1 controls
        append_escaped_byte(out, next);
        i += 2;
        continue;
      } else {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

int run_verify(bool json) {
  state_counts counts;
  for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
    const file_state s = state_of(i);
    if (s == file_state::other_os) continue;
    const ManifestEntry& e = current_entry(i);
    // A file wanted gone and absent is neither checked nor counted.
    if (e.sig_want == "GONE" && s == file_state::current) continue;  // gone and absent
    ++counts.checked;
    ++counts[s];
    if (s != file_state::current) print_state(s, local_path(e.path), json);
  }
  print_verify_summary(counts, json);
  // The exit code is 0 only when every counted file is current; a single missing, older, changed,
  // damaged or unused file gives 1.
  return counts[file_state::current] == counts.checked ? 0 : 1;
}

int run_uninstall(bool dry_run, bool json) {
  const install_record record = install_record::load(dest_dir_path);
  // Opened with base_prefix prepended, while messages and printed paths use dest_dir_path alone.
  const int root = open((base_prefix + dest_dir_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (record.size() == 0 || root < 0) {
    std::fprintf(stderr,
                 "Nothing is recorded as installed in %s: it holds no installation record "
                 "(%s), so I do not know which files are mine.\n",
                 dest_dir_path.c_str(), record_file_name);
    if (root >= 0) ::close(root);
    return 1;
  }
  uninstall_run u;
  u.dry_run = dry_run;
  u.json = json;
  u.root = root;
  // The record is processed in sorted order; an interrupt is checked before each file.
  for (const auto& [rel, e] : record.sorted()) {
    if (interrupt_signal() != 0) break;
    uninstall_file(u, rel, e);
  }
  // After an interrupt no folders are removed and the record stays, so a later run can finish.
  if (interrupt_signal() != 0) {
    ::close(root);
    std::fprintf(stderr, "Interrupted: %d files removed; run again to finish.\n", u.removed);
    return interrupted_status();
  }
  const bool dest_removed = finish_uninstall(u);
  ::close(root);
  // Once the destination is gone, its parent folder (split_rel(...).first) is synced instead.
  if (!dry_run) sync_file_system(dest_removed ? split_rel(dest_dir_path).first : dest_dir_path);
  print_uninstall_summary(u, dest_removed);
  qk_log() << "Uninstall" << (dry_run ? " (dry run)" : "") << " of " << dest_dir_path << ": "
           << u.removed << " files removed, " << u.kept << " kept, " << u.folders
           << " folders removed, " << u.failures << " failures\n";
  return u.failures > 0 ? 1 : 0;
}
