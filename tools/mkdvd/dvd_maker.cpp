/*
 * Builds a DVD folder from one or more product trees given oldest first, with the newest last.
 * Each tree is walked into a map from relative path to an MD5 signature, size, mode, mtime and
 * link target. Then, for every path found in any version, the newest content is packed into its
 * own zip or 7z archive, and the manifest gets one FILE line for each content change in that
 * path's history. Finally the manifest is zipped, signed with an Ed25519 key when one is given,
 * and an identification file is written. The key and all trees are read before the output folder
 * is removed, so an error in those steps leaves an existing DVD folder as it was.
 */
#include "tools/mkdvd/dvd_maker.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ftw.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "QKutils/Files/signature.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

// Facts about one entry of a product tree; for a link, size and signature are those of the file it
// leads to.
struct file_fact {
  std::string signature;
  uint64_t size = 0;
  bool link = false;
  std::string link_target;
  unsigned mode = 0644;
  time_t mtime = 0;
};

using tree = std::map<std::string, file_fact>;  // relative path -> facts

struct history_entry {
  std::string signature;  // or "GONE"
  uint64_t size = 0;
};

// MD5 of the whole file, read in 256 KiB pieces; opening goes through links, so a link is signed
// with its target's content.
int sign_file(const std::string& path, std::string& signature) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno ? errno : ENOENT;
  md5_stream md5;
  std::vector<char> buffer(256 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) md5.update(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return EIO;
  signature = md5.finish();
  return 0;
}

// Records one entry of a product tree; links are signed through their target,
// as the installer's examination reads them.
int add_entry(const std::string& full, const std::string& rel, const struct stat& st, tree& out,
              std::string& message) {
  file_fact fact;
  fact.mode = st.st_mode & 07777;
  fact.mtime = st.st_mtime;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    // readlink does not add a terminator, so n is used as the length when the target is copied.
    ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
    struct stat followed;
    // stat follows the link; broken links and links to folders are reported on stderr and skipped
    // with 0, so the walk goes on.
    if (n < 0 || stat(full.c_str(), &followed) != 0 || !S_ISREG(followed.st_mode)) {
      std::fprintf(stderr, "mkdvd: skipping %s: a link that does not lead to a file\n",
                   full.c_str());
      return 0;
    }
    fact.link = true;
    fact.link_target.assign(target, static_cast<size_t>(n));
    fact.size = static_cast<uint64_t>(followed.st_size);
  } else {
    fact.size = static_cast<uint64_t>(st.st_size);
  }
  int err = sign_file(full, fact.signature);
  if (err != 0) {
    message = "cannot read " + full + ": " + std::strerror(err);
    return err;
  }
  out[rel] = fact;
  return 0;
}

// Recursive walk: root ends in "/", and rel is "" or ends in "/", so root + rel + name is always a
// full path. Names are collected and the folder handle closed before recursing, which keeps only
// one directory open at a time. Entries that fail lstat, and anything other than folders, files
// and links, are passed over without a message.
int walk_tree(const std::string& root, const std::string& rel, tree& out, std::string& message) {
  const std::string folder = root + rel;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    message = "cannot read the folder " + folder + ": " + std::strerror(errno);
    return errno;
  }
  std::vector<std::string> names;
  while (dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      names.push_back(d->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    struct stat st;
    const std::string full = folder + name;
    if (lstat(full.c_str(), &st) != 0) continue;
    int err = S_ISDIR(st.st_mode) ? walk_tree(root, rel + name + "/", out, message)
              : (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
                  ? add_entry(full, rel + name, st, out, message)
                  : 0;
    if (err != 0) return err;
  }
  return 0;
}

// The entries of one path across the versions: one per change of content,
// and "GONE" when the newest version no longer has it.
std::vector<history_entry> history_of(const std::string& rel, const std::vector<tree>& versions) {
  std::vector<history_entry> entries;
  for (const tree& t : versions) {
    auto it = t.find(rel);
    if (it == t.end()) continue;
    // A new entry appears only when the signature changes between versions in which the path
    // exists; e.g. signatures x, x, y in three versions give the entries x and y.
    if (entries.empty() || entries.back().signature != it->second.signature) {
      entries.push_back({it->second.signature, it->second.size});
    }
  }
  // versions.back() needs at least one version; make_dvd refuses an empty list before this is
  // reached.
  if (versions.back().count(rel) == 0) entries.push_back({"GONE", 0});
  return entries;
}

// The first rule whose glob matches wins; with flags 0, "*" also matches across "/" in the
// relative path.
const platform_rule* rule_for(const std::string& rel, const std::vector<platform_rule>& rules) {
  for (const platform_rule& r : rules) {
    if (fnmatch(r.glob.c_str(), rel.c_str(), 0) == 0) return &r;
  }
  return nullptr;
}

int make_folders(const std::string& path) {
  // Makes each prefix that ends just before a "/", skipping a leading one: "out/a/b.zip" makes
  // "out" and "out/a" but not the file name itself, so callers pass a trailing "/" to create a
  // folder.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    if (mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// Decimal kilobytes, rounded up: 0 gives 0, 1 and 1000 give 1, and 1001 gives 2.
uint64_t kilobytes(uint64_t bytes) {
  return (bytes + 999) / 1000;
}

// Writes the archive of one current file; returns 0 or an error number.
int write_file_archive(const std::string& archive, const std::string& source,
                       const file_fact& fact) {
  member_spec m;
  // The member's name is the base name of the source; with no "/", npos + 1 wraps to 0 and the
  // whole string is used.
  m.name = source.substr(source.rfind('/') + 1);
  m.mode = fact.mode;
  m.mtime = fact.mtime;
  if (fact.link) {
    m.kind = member_kind::link;
    m.data = fact.link_target;
  } else {
    m.source = source;
  }
  int err = make_folders(archive);
  if (err != 0) return err;
  return archive.size() > 3 && archive.compare(archive.size() - 3, 3, ".7z") == 0
             ? write_7z(archive, {m})
             : write_zip(archive, {m});
}

// nftw callback: with FTW_DEPTH a folder's contents are removed before the folder, and with
// FTW_PHYS links are removed instead of followed.
int remove_entry(const char* path, const struct stat*, int, FTW*) {
  return ::remove(path);
}

int prepare_out(const dvd_options& o, std::string& message) {
  struct stat st;
  if (lstat(o.out.c_str(), &st) == 0) {
    if (!o.force) {
      message = o.out + " exists already; give --force to replace it";
      return EEXIST;
    }
    if (nftw(o.out.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS) != 0) {
      message = "cannot remove " + o.out + ": " + std::strerror(errno);
      return errno;
    }
  }
  // The trailing "/" makes make_folders create o.out itself along with its parents.
  int err = make_folders(o.out + "/");
  if (err != 0) message = "cannot create " + o.out + ": " + std::strerror(err);
  return err;
}

// The newest tree's last path component without trailing slashes, e.g. "/src/prod-3/" gives
// "prod-3".
std::string default_name(const dvd_options& o) {
  std::string last = o.versions.back();
  while (last.size() > 1 && last.back() == '/') last.pop_back();
  return last.substr(last.rfind('/') + 1);
}

class progress_meter {
 public:
  progress_meter(bool on, size_t total) : on_(on), total_(total) {}
  // Prints at most once a second, and not in the first second after construction, so short runs
  // print nothing.
  void step(size_t done) {
    auto now = std::chrono::steady_clock::now();
    if (!on_ || now - last_ < std::chrono::seconds(1)) return;
    last_ = now;
    std::fprintf(stderr, "mkdvd: %zu of %zu archives written\n", done, total_);
  }

 private:
  bool on_;
  size_t total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Writes the archives and returns the manifest's body.
int write_archives(const dvd_options& o, const std::string& name, const std::string& product,
                   const std::vector<tree>& trees, std::string& body, std::string& message) {
  // The union of all versions' paths in sorted order; the bool values carry no information.
  std::map<std::string, bool> paths;
  for (const tree& t : trees) {
    for (const auto& [rel, fact] : t) paths[rel] = true;
  }
  std::ostringstream out;
  // Starts as a string no folder can equal, since each folder is at least product + "/", so the
  // first path always writes a DIR line; afterwards a DIR line is written whenever the folder
  // changes from the previous path.
  std::string dir_text = "\x01";
  progress_meter meter(o.progress, paths.size());
  size_t done = 0;
  for (const auto& [rel, unused] : paths) {
    const size_t slash = rel.rfind('/');
    const std::string folder =
        product + "/" + (slash == std::string::npos ? "" : rel.substr(0, slash + 1));
    const std::string file_name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
    if (folder != dir_text) out << "DIR " << (dir_text = folder) << "\n";
    const platform_rule* rule = rule_for(rel, o.rules);
    // Paths that match no rule get platform and kind 0.
    const int platform = rule ? rule->platform : 0;
    const int kind = rule ? rule->kind : 0;
    std::vector<history_entry> entries = history_of(rel, trees);
    uint64_t archive_kb = 0;
    auto current = trees.back().find(rel);
    if (current != trees.back().end()) {
      const std::string manifest_path = product + "/" + rel;
      // The archive lies under out/name, mirrors the manifest path and adds ".7z" to paths
      // containing "Global Scenery" or ".zip" to all others; write_file_archive picks the format
      // from that extension.
      const std::string archive =
          o.out + "/" + name + "/" + manifest_path +
          (manifest_path.find("Global Scenery") != std::string::npos ? ".7z" : ".zip");
      int err = write_file_archive(archive, o.versions.back() + "/" + rel, current->second);
      if (err != 0) {
        message = "cannot write the archive " + archive + " (error " + std::to_string(err) + ")";
        return err != 0 ? err : EIO;
      }
      struct stat st;
      // A failed stat leaves archive_kb at 0, so the last FILE line then falls back to the size on
      // disk.
      if (stat(archive.c_str(), &st) == 0)
        archive_kb = kilobytes(static_cast<uint64_t>(st.st_size));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const history_entry& e = entries[i];
      const bool last = i + 1 == entries.size();
      const uint64_t disk_kb = kilobytes(e.size);
      // Fields: kind, platform, 0, packed kilobytes, unpacked kilobytes, signature and base name.
      // Only the newest entry of a path that still exists can show the archive's size; older
      // entries, and a final GONE entry with size 0, repeat the disk size, e.g. "FILE 0 0 0 0 0
      // GONE a.dll".
      out << "FILE " << kind << " " << platform << " 0 "
          << (last && archive_kb ? archive_kb : disk_kb) << " " << disk_kb << " " << e.signature
          << " " << file_name << "\n";
    }
    meter.step(++done);
  }
  body = out.str();
  return 0;
}

int write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  // The stream state is checked after close, so a failed flush also gives EIO.
  return f ? 0 : EIO;
}

struct pkey_free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;

// The Ed25519 private key of a PEM file, or null with a message.
pkey_ptr load_signing_key(const std::string& path, std::string& message) {
  pkey_ptr key;
  if (BIO* bio = BIO_new_file(path.c_str(), "r")) {
    key.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
  }
  // Clears OpenSSL's error queue so that failures from reading the key are not seen by later
  // OpenSSL calls.
  ERR_clear_error();
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    message = "cannot read an Ed25519 private key from " + path +
              " (make one with: openssl genpkey -algorithm ed25519 -out KEY)";
    key.reset();
  }
  return key;
}

int read_whole(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno ? errno : ENOENT;
  std::ostringstream all;
  all << in.rdbuf();
  data = all.str();
  return in.bad() ? EIO : 0;
}

// Writes archive + ".sig": the raw Ed25519 signature of the archive's bytes.
int sign_archive(EVP_PKEY* key, const std::string& archive, std::string& message) {
  std::string data;
  int err = read_whole(archive, data);
  // An Ed25519 signature is always 64 bytes; any other length counts as failure below.
  unsigned char signature[64];
  size_t length = sizeof signature;
  if (err == 0) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 signs the message itself: no digest is named.
    const bool ok =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1 &&
        length == sizeof signature;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    err = ok ? write_text(archive + ".sig",
                          std::string(reinterpret_cast<char*>(signature), sizeof signature))
             : EINVAL;
  }
  if (err != 0) message = "cannot sign " + archive;
  return err;
}

// Writes the manifest's archive, and its signature when a key is given.
int write_manifest(const std::string& archive, const std::string& body, EVP_PKEY* key,
                   std::string& message) {
  member_spec m;
  m.name = "directory.txt";
  // Fixed header lines come first, with the blank fourth line separating them from the DIR and
  // FILE lines of the body.
  m.data = "I\n900 Volarix manifest written by mkdvd\nINSTALLER\n\n" + body;
  int err = make_folders(archive);
  if (err == 0) err = write_zip(archive, {m});
  if (err != 0) {
    message = "cannot write the manifest " + archive;
    return err;
  }
  // The signature file is written only when a key was loaded; otherwise the manifest archive stays
  // unsigned.
  return key ? sign_archive(key, archive, message) : 0;
}

}  // namespace

// Accepts "platform[,kind]:glob", e.g. "3,1:*.dll" gives platform 3, kind 1 and glob "*.dll", and
// "3:*.dll" leaves kind 0; a missing colon, an empty glob or a missing platform number returns
// false.
bool parse_rule(const std::string& text, platform_rule& rule) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  int platform = 0, kind = 0;
  const std::string codes = text.substr(0, colon);
  if (std::sscanf(codes.c_str(), "%d,%d", &platform, &kind) < 1) return false;
  rule = {text.substr(colon + 1), platform, kind};
  return true;
}

// Each line is "glob platform [kind]", read as words separated by white space; blank lines and
// lines whose first word starts with "#" are skipped. New rules go after any already in the
// vector, so earlier rules take precedence in rule_for.
int read_rules(const std::string& path, std::vector<platform_rule>& rules, std::string& message) {
  std::ifstream in(path);
  if (!in) {
    message = "cannot read the rule file " + path;
    return ENOENT;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    platform_rule r;
    if (!(words >> r.glob) || r.glob[0] == '#') continue;
    if (!(words >> r.platform)) {
      message = "bad rule line in " + path + ": " + line;
      return EINVAL;
    }
    words >> r.kind;
    rules.push_back(r);
  }
  return 0;
}

int make_dvd(const dvd_options& o, std::string& message) {
  if (o.versions.empty() || o.out.empty()) {
    message = "a DVD folder and at least one product tree are needed";
    return EINVAL;
  }
  pkey_ptr key;
  // A bad key stops the run before any tree is read or any output touched.
  if (!o.sign_key.empty() && !(key = load_signing_key(o.sign_key, message))) return EINVAL;
  std::vector<tree> trees(o.versions.size());
  for (size_t i = 0; i < o.versions.size(); ++i) {
    int err = walk_tree(o.versions[i] + "/", "", trees[i], message);
    if (err != 0) return err;
  }
  // The output is removed only after every tree has been walked.
  int err = prepare_out(o, message);
  if (err != 0) return err;
  const std::string name = o.name.empty() ? default_name(o) : o.name;
  std::string body;
  // With no product given, the manifest's top folder takes the DVD's name.
  const std::string product = o.product.empty() ? name : o.product;
  err = write_archives(o, name, product, trees, body, message);
  if (err != 0) return err;
  err = write_manifest(o.out + "/" + name + "/directory.txt.zip", body, key.get(), message);
  if (err != 0) return err;
  // Written last, after all archives and the manifest have succeeded.
  err = write_text(o.out + "/dvd_version.txt",
                   "I\n900 Volarix DVD identification\nDVD\nVERSION " + name + "\n");
  if (err != 0) message = "cannot write the identification file";
  return err;
}
