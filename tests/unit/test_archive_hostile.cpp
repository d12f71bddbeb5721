// Hostile archives of an entry: each row is an archive that a DVD, a server
// or anyone between them could serve for the entry "b.txt", with what must
// come of it.  Nothing outside the destination may change, a refused archive
// writes nothing at all, and no temporary file is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenH/qk_string.h"
#include "temp_tree.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

const std::string b_content = "the product's b.txt";

member_spec member(const std::string& name, const std::string& data, unsigned mode = 0644,
                   member_kind kind = member_kind::file) {
  member_spec m;
  m.name = name;
  m.data = data;
  m.mode = mode;
  m.kind = kind;
  return m;
}

member_spec link_to(const std::string& name, const std::string& target) {
  return member(name, target, 0777, member_kind::link);
}

// The destination: dest/ with a user's changed prefs.txt, an old b.txt and
// another product file; outside/ beside it must never change.
struct scene {
  temp_tree t;
  std::string dest = t / "dest/";
  scene() {
    put_file(t / "dest/sub/b.txt", "old b");
    put_file(t / "dest/sub/prefs.txt", "the user's own settings");
    put_file(t / "dest/sub/other.txt", "something else");
    put_file(t / "outside/secret.txt", "outside");
  }
  expand_outcome expand(const std::string& archive) {
    expand_job job(archive, dest + "sub/", md5_text(b_content.data(), b_content.size()));
    job.want_name = "b.txt";
    job.max_size = 64 * 1024;
    job.root = dest;
    return expand_archive(job);
  }
  void expect_untouched(const std::string& label) {
    EXPECT_EQ(get_file(t / "dest/sub/prefs.txt"), "the user's own settings") << label;
    EXPECT_EQ(get_file(t / "outside/secret.txt"), "outside") << label;
    EXPECT_EQ(count_named(t / "outside/", ""), 1) << label;
    EXPECT_EQ(count_named(dest, ".vxtmp-"), 0) << label;
  }
};

int write_archive(const std::string& path, const std::vector<member_spec>& members) {
  return path.size() > 3 && path.compare(path.size() - 3, 3, ".7z") == 0 ? write_7z(path, members)
                                                                         : write_zip(path, members);
}

}  // namespace

TEST(HostileArchive, RefusedWholeBeforeAnythingIsWritten) {
  struct row {
    const char* label;
    std::vector<member_spec> members;
    int result;
    bool zip_only;  // link members exist in zip archives only
  };
  const std::string big(100 * 1024, 'z');
  const std::vector<row> rows = {
      {"extra member", {member("b.txt", b_content), member("prefs.txt", "evil")}, 20016, false},
      {"member of another name", {member("prefs.txt", b_content)}, 20016, false},
      {"no member", {member("__MACOSX/._b.txt", "resource")}, 20016, false},
      {"duplicate member", {member("b.txt", b_content), member("b.txt", "evil")}, 20016, false},
      {"folder member", {member("b.txt/", "", 0755, member_kind::folder)}, 20016, true},
      {"member in a folder", {member("x/b.txt", b_content)}, 20016, false},
      {"over the size", {member("b.txt", big)}, 20017, false},
      {"absolute link", {link_to("b.txt", "/etc/hostname")}, 20018, true},
      {"link to /dev/null", {link_to("b.txt", "/dev/null")}, 20018, true},
      {"link out by ..", {link_to("b.txt", "../../outside/secret.txt")}, 20018, true},
      {"link up then down out", {link_to("b.txt", "../sub/../../outside/secret.txt")}, 20018, true},
  };
  for (const row& r : rows) {
    for (const char* ext : {".zip", ".7z"}) {
      if (r.zip_only && std::string(ext) == ".7z") continue;
      scene s;
      const std::string archive = s.t / (std::string("b.txt") + ext);
      ASSERT_EQ(write_archive(archive, r.members), 0) << r.label;
      expand_outcome out = s.expand(archive);
      const std::string label = std::string(r.label) + ext;
      EXPECT_EQ(out.result, r.result) << label;
      EXPECT_EQ(get_file(s.t / "dest/sub/b.txt"), "old b") << label;
      EXPECT_TRUE(out.pending_link.empty()) << label;
      s.expect_untouched(label);
    }
  }
}

// A 7z link entry is refused: only plain files are unpacked from a 7z.
TEST(HostileArchive, SevenZipLinkEntryIsRefused) {
  scene s;
  ASSERT_EQ(write_7z(s.t / "b.7z", {link_to("b.txt", "/etc/hostname")}), 0);
  const int r = s.expand(s.t / "b.7z").result;
  EXPECT_TRUE(r == 20016 || r == 20015) << r;  // refused as a link, or as content
  EXPECT_EQ(get_file(s.t / "dest/sub/b.txt"), "old b");
  s.expect_untouched("7z link");
}

// Links inside the destination are held to the manifest's content: one that
// reads right is put in place; one that does not yet waits under its
// temporary name for the caller, the old file untouched.
TEST(HostileArchive, LinksInsideAreCheckedByContent) {
  scene s;
  put_file(s.t / "dest/lib/real.txt", b_content);
  ASSERT_EQ(write_zip(s.t / "good.zip", {link_to("b.txt", "../lib/real.txt")}), 0);
  expand_outcome out = s.expand(s.t / "good.zip");
  ASSERT_EQ(out.result, 0);
  EXPECT_TRUE(out.pending_link.empty());
  struct stat st {};
  ASSERT_EQ(lstat((s.dest + "sub/b.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  scene w;
  ASSERT_EQ(write_zip(w.t / "wrong.zip", {link_to("b.txt", "other.txt")}), 0);
  out = w.expand(w.t / "wrong.zip");
  EXPECT_EQ(out.result, 0);
  ASSERT_FALSE(out.pending_link.empty());
  EXPECT_TRUE(is_temp_file_name(split_last_component(out.pending_link).last));
  EXPECT_EQ(get_file(w.t / "dest/sub/b.txt"), "old b");
  EXPECT_FALSE(
      link_reads_signature(out.pending_link, md5_text(b_content.data(), b_content.size())));
  unlink(out.pending_link.c_str());
}

// Type bits that only share the link mask's bits make a plain file; modes
// are 0644 or 0755 less the umask, never set-id, sticky or world-writable.
TEST(HostileArchive, ModesAreTamed) {
  const mode_t mask = process_umask();
  const struct {
    unsigned mode;
    mode_t want;
  } rows[] = {{0666, 0644},  {0777, 0755}, {01777, 0755},  {04755, 0755},
              {02644, 0644}, {0600, 0644}, {0160644, 0644}};
  for (const auto& r : rows) {
    scene s;
    member_spec m = member("b.txt", b_content, r.mode & 07777);
    ASSERT_EQ(write_zip(s.t / "b.zip", {m}), 0);
    if (r.mode > 07777) {  // patch the type bits in the central directory's attributes
      std::string bytes = get_file(s.t / "b.zip");
      const size_t at = bytes.find("PK\x01\x02");
      ASSERT_NE(at, std::string::npos);
      bytes[at + 40] = static_cast<char>(r.mode & 0xff);  // the attributes' high half
      bytes[at + 41] = static_cast<char>((r.mode >> 8) & 0xff);
      put_file(s.t / "b.zip", bytes);
    }
    ASSERT_EQ(s.expand(s.t / "b.zip").result, 0) << std::oct << r.mode;
    struct stat st {};
    ASSERT_EQ(lstat((s.dest + "sub/b.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << r.mode;
    EXPECT_EQ(st.st_mode & 07777, r.want & ~mask) << std::oct << r.mode;
  }
}

// Two members whose data overlap would expand a small archive many times over.
TEST(HostileArchive, OverlappingMembersAreRefused) {
  temp_tree t;
  const std::string data(5000, 'a');  // alike, so that the shared header checks out
  ASSERT_EQ(write_zip(t / "o.zip", {member("a.txt", data), member("c.txt", data)}), 0);
  std::string bytes = get_file(t / "o.zip");
  const size_t first = bytes.find("PK\x01\x02");
  const size_t second = bytes.find("PK\x01\x02", first + 4);
  ASSERT_NE(second, std::string::npos);
  bytes.replace(second + 42, 4, bytes.substr(first + 42, 4));  // both at the first's data
  put_file(t / "o.zip", bytes);
  mkdir((t / "out").c_str(), 0755);
  EXPECT_EQ(expand_zip(t / "o.zip", t / "out/"), 20016);
  EXPECT_EQ(count_named(t / "out/", ""), 0);
}

// Anything but a regular file as the archive is refused at once: a FIFO
// would block the open for ever, a folder is no archive.
TEST(HostileArchive, NonRegularArchivesAreRefusedWithoutWaiting) {
  temp_tree t;
  ASSERT_EQ(mkfifo((t / "fifo.zip").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((t / "fifo.7z").c_str(), 0644), 0);
  mkdir((t / "folder.zip").c_str(), 0755);
  mkdir((t / "folder.7z").c_str(), 0755);
  mkdir((t / "out").c_str(), 0755);
  alarm(20);  // a regression hangs: end the test instead
  EXPECT_EQ(expand_zip(t / "fifo.zip", t / "out/"), 20001);
  EXPECT_EQ(expand_zip(t / "folder.zip", t / "out/"), 20001);
  EXPECT_EQ(expand_7z(t / "fifo.7z", t / "out/"), 20019);
  EXPECT_EQ(expand_7z(t / "folder.7z", t / "out/"), 20019);
  alarm(0);
}

// A write that the system refuses reports the system's own error, for 7z
// as for zip (a file-size limit stands in for a full disk).
TEST(HostileArchive, WriteFailuresReportTheSystemError) {
  temp_tree t;
  const std::string data(256 * 1024, 'd');
  ASSERT_EQ(write_zip(t / "b.zip", {member("b.bin", data)}), 0);
  ASSERT_EQ(write_7z(t / "b.7z", {member("b.bin", data)}), 0);
  mkdir((t / "out").c_str(), 0755);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int zip_result = expand_zip(t / "b.zip", t / "out/");
  const int sevenz_result = expand_7z(t / "b.7z", t / "out/");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(zip_result, EFBIG);
  EXPECT_EQ(sevenz_result, EFBIG);
  EXPECT_EQ(count_named(t / "out/", ""), 0);
}

TEST(HostileArchive, LinkRule) {
  temp_tree t;
  mkdir((t / "a").c_str(), 0755);
  mkdir((t / "a/b").c_str(), 0755);
  symlink("..", (t / "a/up").c_str());
  const struct {
    const char* link;
    const char* target;
    bool inside;
  } rows[] = {
      {"x", "y", true},
      {"x", "./y", true},
      {"a/x", "../y", true},
      {"a/b/x", "../../y", true},
      {"a/b/x", "../c/./d", true},
      {"x", "../y", false},
      {"a/x", "../../y", false},
      {"a/x", "b/../../y", false},
      {"x", "/etc/passwd", false},
      {"x", "", false},
      {"a/up/x", "y", false},  // its folder passes a link
      {"a/./x", "../y", true},
      {"a/./x", "../../y", false},
      {"a//x", "../../y", false},
      {"./x", "../y", false},
      {"a/b/./x", "../../../y", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(link_target_stays_inside(t.root(), t / r.link, r.target), r.inside)
        << r.link << " -> " << r.target;
  }
}

// A listing far longer than any entry's archive needs is refused before it
// costs time: thousands of skipped members around the one file.
TEST(HostileArchive, AnEndlessListingIsRefused) {
  scene s;
  std::vector<member_spec> members = {member("b.txt", b_content)};
  for (int i = 0; i < 5000; ++i) members.push_back(member("__MACOSX/._" + std::to_string(i), ""));
  ASSERT_EQ(write_zip(s.t / "b.zip", members), 0);
  EXPECT_EQ(s.expand(s.t / "b.zip").result, 20016);
  EXPECT_EQ(get_file(s.t / "dest/sub/b.txt"), "old b");
  s.expect_untouched("endless listing");
}
