/*
 * Tests for unpacking zip and 7z archives into a folder. write_zip and write_7z build each archive
 * from member_spec rows, expand_zip, expand_7z and expand_archive unpack it, and the checks read
 * back contents, modes, dates and result codes. Each test gets its own temp_tree, and count_named
 * with ".vxtmp-" checks that no temporary file is left. expand_archive takes a job (archive,
 * destination, wanted signature, and optionally a wanted name and hold) and returns an outcome
 * with a result, held members, pending_link and a log. Held members stay pending until commit_held
 * or discard_held is called on that outcome.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/signature.h"
#include "temp_tree.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

// The other member_spec fields keep their defaults; the mode defaults to 0644.
member_spec file_member(const std::string& name, const std::string& data, unsigned mode = 0644) {
  member_spec m;
  m.name = name;
  m.data = data;
  m.mode = mode;
  return m;
}

// The link's target travels as the member's data; only the kind differs from a file member.
member_spec link_member(const std::string& name, const std::string& target) {
  member_spec m = file_member(name, target);
  m.kind = member_kind::link;
  return m;
}

member_spec folder_member(const std::string& name) {
  member_spec m;
  m.name = name;
  m.kind = member_kind::folder;
  return m;
}

// tm_year counts from 1900 and tm_mon from 0; tm_isdst -1 lets mktime decide whether daylight
// saving applies, so the result is a local time.
time_t local_2008() {
  std::tm t{};
  t.tm_year = 108;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = 12;
  t.tm_min = 30;
  t.tm_sec = 20;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// lstat describes a link itself, not its target; if the path is missing, the zeroed struct comes
// back with st_mode 0.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

}  // namespace

TEST(ExpandZip, KeepsUnixModeAndDate) {
  temp_tree t;
  member_spec exe = file_member("run.sh", "#!/bin/sh\n", 0755);
  exe.mtime = local_2008();
  ASSERT_EQ(write_zip(t / "a.zip", {exe}), 0);
  std::string first;
  // The third argument receives the name of the first member expanded.
  ASSERT_EQ(expand_zip(t / "a.zip", t.root(), &first), 0);
  EXPECT_EQ(first, "run.sh");
  struct stat st = stat_of(t / "run.sh");
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(st.st_mtime, local_2008());
  EXPECT_EQ(get_file(t / "run.sh"), "#!/bin/sh\n");
}

// With unix_attributes off, the stored 0700 mode and date go unused: the file gets 0644 less the
// umask and a time from the expansion.
TEST(ExpandZip, ZeroAttributesLeaveDefaults) {
  temp_tree t;
  member_spec plain = file_member("plain.txt", "x", 0700);
  plain.mtime = local_2008();
  plain.unix_attributes = false;
  ASSERT_EQ(write_zip(t / "a.zip", {plain}), 0);
  const time_t before = time(nullptr);
  ASSERT_EQ(expand_zip(t / "a.zip", t.root()), 0);
  struct stat st = stat_of(t / "plain.txt");
  // The umask can only be read by setting it, so it is set to 0 and restored at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  // One second of slack covers a clock tick between taking before and creating the file.
  EXPECT_GE(st.st_mtime, before - 1);
}

TEST(ExpandZip, SkipsMacosxFoldersAndKeepsExistingFolders) {
  temp_tree t;
  put_file(t / "out/sub/keep.txt", "kept");
  ASSERT_EQ(write_zip(t / "a.zip", {folder_member("__MACOSX/"), file_member("__MACOSX/._f", "r"),
                                    folder_member("sub/"), file_member("sub/f.txt", "real")}),
            0);
  ASSERT_EQ(expand_zip(t / "a.zip", t / "out/"), 0);
  EXPECT_FALSE(exists_no_follow(t / "out/__MACOSX"));
  EXPECT_EQ(get_file(t / "out/sub/f.txt"), "real");
  EXPECT_EQ(get_file(t / "out/sub/keep.txt"), "kept");
}

// get_file follows the new link, so reading lnk gives target.txt's content; the old regular file
// it replaced must leave no temporary behind.
TEST(ExpandZip, SymlinkReplacesExistingFile) {
  temp_tree t;
  put_file(t / "out/lnk", "old file");
  put_file(t / "out/target.txt", "target");
  ASSERT_EQ(write_zip(t / "a.zip", {link_member("lnk", "target.txt")}), 0);
  ASSERT_EQ(expand_zip(t / "a.zip", t / "out/"), 0);
  EXPECT_TRUE(S_ISLNK(stat_of(t / "out/lnk").st_mode));
  EXPECT_EQ(get_file(t / "out/lnk"), "target");
  EXPECT_EQ(count_named(t.root(), ".vxtmp-"), 0);
}

TEST(ExpandZip, DamagedMemberKeepsOldContent) {
  temp_tree t;
  member_spec a = file_member("a.txt", "first member");
  member_spec b = file_member("b.txt", "second member content");
  // Stored members hold their text as is, so the content can be found in the bytes. Flipping 0x20
  // in its first byte turns 's' (0x73) into 'S' (0x53), and the CRC no longer matches.
  a.stored = b.stored = true;
  ASSERT_EQ(write_zip(t / "a.zip", {a, b}), 0);
  std::string bytes = get_file(t / "a.zip");
  size_t at = bytes.find("second member content");
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20;
  put_file(t / "a.zip", bytes);
  put_file(t / "out/b.txt", "old b");
  EXPECT_EQ(expand_zip(t / "a.zip", t / "out/"), UNZ_CRCERROR);
  // a.txt precedes the damage and is written; b.txt keeps its old content because the damaged
  // member never replaces it.
  EXPECT_EQ(get_file(t / "out/a.txt"), "first member");
  EXPECT_EQ(get_file(t / "out/b.txt"), "old b");
  EXPECT_EQ(count_named(t.root(), ".vxtmp-"), 0);
}

TEST(ExpandZip, MissingArchiveAndMissingFolder) {
  temp_tree t;
  // A missing archive gives 20001. A member whose folder is absent in the destination gives 2, and
  // the folder is not created.
  EXPECT_EQ(expand_zip(t / "none.zip", t.root()), 20001);
  ASSERT_EQ(write_zip(t / "a.zip", {file_member("nofolder/x.txt", "x")}), 0);
  EXPECT_EQ(expand_zip(t / "a.zip", t.root()), 2);
}

TEST(ExpandArchive, WantedSignatureGuardsTheOldFile) {
  temp_tree t;
  ASSERT_EQ(write_zip(t / "a.zip", {file_member("f.txt", "new")}), 0);
  ASSERT_EQ(write_7z(t / "a.7z", {file_member("f.txt", "new")}), 0);
  for (const char* archive : {"a.zip", "a.7z"}) {
    put_file(t / "out/f.txt", "old");
    // A signature that does not match the member's content gives 20015 and leaves the old file;
    // the MD5 of the 3 bytes "new" lets the member through.
    expand_outcome out = expand_archive({t / archive, t / "out/", md5_text("other", 5)});
    EXPECT_EQ(out.result, 20015) << archive;
    EXPECT_EQ(get_file(t / "out/f.txt"), "old") << archive;
    out = expand_archive({t / archive, t / "out/", md5_text("new", 3)});
    EXPECT_EQ(out.result, 0) << archive;
    EXPECT_EQ(get_file(t / "out/f.txt"), "new") << archive;
  }
  EXPECT_EQ(count_named(t.root(), ".vxtmp-"), 0);
}

// A job's watcher hears of the bytes written so far, chunk by chunk, up to
// the member's size.
TEST(ExpandArchive, WatcherHearsTheBytesWritten) {
  temp_tree t;
  // At a million bytes the watcher is called more than once. Its reports are running totals,
  // rising and ending at the full size.
  const std::string data(1000000, 'z');
  ASSERT_EQ(write_zip(t / "a.zip", {file_member("f.dat", data)}), 0);
  ASSERT_EQ(write_7z(t / "a.7z", {file_member("f.dat", data)}), 0);
  mkdir((t / "out").c_str(), 0755);
  for (const char* archive : {"a.zip", "a.7z"}) {
    std::vector<uint64_t> heard;
    expand_job job(t / archive, t / "out/");
    job.on_written = [&heard](uint64_t n) { heard.push_back(n); };
    EXPECT_EQ(expand_archive(job).result, 0) << archive;
    EXPECT_GT(heard.size(), 1u) << archive;
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << archive;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), data.size()) << archive;
  }
}

// An expansion held for later puts nothing in place: its members wait under
// temporary names until committed (in archive order) or discarded.  A link
// that does not read as the wanted content yet moves to pending_link.
TEST(ExpandArchive, HeldMembersWaitForCommitOrDiscard) {
  temp_tree t;
  ASSERT_EQ(write_zip(t / "a.zip", {file_member("f.txt", "new")}), 0);
  ASSERT_EQ(write_7z(t / "a.7z", {file_member("f.txt", "new")}), 0);
  for (const char* archive : {"a.zip", "a.7z"}) {
    for (bool commit : {true, false}) {
      put_file(t / "out/f.txt", "old");
      // With hold set, the member waits under one .vxtmp- name in out/ while f.txt still reads
      // old. commit_held moves it over f.txt and discard_held removes it; either way out.held ends
      // empty.
      expand_job job(t / archive, t / "out/", md5_text("new", 3));
      job.want_name = "f.txt";
      job.hold = true;
      expand_outcome out = expand_archive(job);
      ASSERT_EQ(out.result, 0) << archive;
      ASSERT_EQ(out.held.size(), 1u) << archive;
      EXPECT_EQ(get_file(t / "out/f.txt"), "old") << archive;
      EXPECT_EQ(count_named(t / "out/", ".vxtmp-"), 1) << archive;
      if (commit) {
        EXPECT_EQ(commit_held(job, out), 0) << archive;
        EXPECT_EQ(get_file(t / "out/f.txt"), "new") << archive;
      } else {
        discard_held(out);
        EXPECT_EQ(get_file(t / "out/f.txt"), "old") << archive;
      }
      EXPECT_TRUE(out.held.empty());
      EXPECT_EQ(count_named(t / "out/", ".vxtmp-"), 0) << archive;
    }
  }
  // The destination became a folder meanwhile: the commit fails as a write
  // would have, with the member's log lines, and leaves no temporary.
  ASSERT_EQ(write_zip(t / "d.zip", {file_member("d", "data")}), 0);
  expand_job job(t / "d.zip", t / "out/");
  job.hold = true;
  expand_outcome out = expand_archive(job);
  ASSERT_EQ(out.result, 0);
  // A non-empty folder now stands where d should go. The commit fails in its return value, in
  // out.result and in out.log.
  mkdir((t / "out/d").c_str(), 0755);
  put_file(t / "out/d/keep", "k");
  EXPECT_NE(commit_held(job, out), 0);
  EXPECT_NE(out.result, 0);
  EXPECT_NE(out.log.find("UNZIP zip_to_file failed with err="), std::string::npos) << out.log;
  EXPECT_EQ(count_named(t / "out/", ".vxtmp-"), 0);
  // A link whose target is not in place yet waits; one whose target is, goes.
  ASSERT_EQ(write_zip(t / "l.zip", {link_member("l", "target")}), 0);
  // The wanted signature is that of "tt". While out/target is absent, the commit succeeds but
  // leaves the link in pending_link, which discard_held removes. Once out/target holds "tt", a
  // fresh expansion commits the link, and reading out/l gives tt.
  expand_job link_job(t / "l.zip", t / "out/", md5_text("tt", 2));
  link_job.hold = true;
  out = expand_archive(link_job);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(commit_held(link_job, out), 0);
  ASSERT_FALSE(out.pending_link.empty());
  discard_held(out);
  EXPECT_EQ(count_named(t / "out/", ".vxtmp-"), 0);
  put_file(t / "out/target", "tt");
  out = expand_archive(link_job);
  EXPECT_EQ(commit_held(link_job, out), 0);
  EXPECT_TRUE(out.pending_link.empty());
  EXPECT_EQ(get_file(t / "out/l"), "tt");
}

TEST(Expand7z, SolidArchiveAndErrors) {
  temp_tree t;
  std::string big(300000, 'z');
  ASSERT_EQ(write_7z(t / "a.7z", {folder_member("d"), file_member("d/one.txt", "one"),
                                  file_member("d/two.bin", big)}),
            0);
  mkdir((t / "out").c_str(), 0755);
  // Because folder entries make no folders, the expansion gives 2 until out/d exists.
  EXPECT_EQ(expand_7z(t / "a.7z", t / "out/"), 2);  // folder entries make no folders
  mkdir((t / "out/d").c_str(), 0755);
  ASSERT_EQ(expand_7z(t / "a.7z", t / "out/"), 0);
  EXPECT_EQ(get_file(t / "out/d/one.txt"), "one");
  EXPECT_EQ(get_file(t / "out/d/two.bin"), big);
  // For 7z, a missing archive gives 2 and a file that is not an archive gives 20001.
  EXPECT_EQ(expand_7z(t / "missing.7z", t / "out/"), 2);
  put_file(t / "junk.7z", "not an archive at all");
  EXPECT_EQ(expand_7z(t / "junk.7z", t / "out/"), 20001);
}

// Archives that try to write outside their folder, in both formats.
TEST(MemberGuard, MaliciousArchivesWriteNothingOutside) {
  // result defaults to 20014, the code for names that leave the folder; the link-then-write row
  // expects 20018 instead.
  struct row {
    const char* label;
    std::vector<member_spec> members;
    bool pre_link;  // out/pre is already a link to the outside folder
    bool zip_only;  // 7z link entries do not become links
    int result = 20014;
  };
  temp_tree t;
  const std::string outside = t / "outside/";
  const std::vector<row> rows = {
      {"absolute", {file_member(outside + "abs.txt", "x")}, false, false},
      {"dotdot", {file_member("../outside/dd.txt", "x")}, false, false},
      {"inner dotdot", {file_member("a/../../outside/in.txt", "x")}, false, false},
      {"folder dotdot", {folder_member("../outside/newdir/")}, false, true},
      {"link then write",
       {link_member("lnk", outside), file_member("lnk/evil.txt", "x")},
       false,
       true,
       20018},
      {"link on disk", {file_member("pre/evil.txt", "x")}, true, false},
      {"empty name", {file_member("", "x")}, false, true},
  };
  for (const row& r : rows) {
    for (const char* ext : {".zip", ".7z"}) {
      if (r.zip_only && std::string(ext) == ".7z") continue;
      // A fresh temp_tree for each row and format keeps one case's leftovers out of the next
      // case's count.
      temp_tree run;
      mkdir((run / "out").c_str(), 0755);
      mkdir((run / "outside").c_str(), 0755);
      // out/pre already links outside, so writing pre/evil.txt would go through it.
      if (r.pre_link) symlink((run / "outside").c_str(), (run / "out/pre").c_str());
      std::vector<member_spec> members = r.members;
      for (member_spec& m : members) {
        // Names aimed at t's outside folder are rewritten to this run's outside/, and every link
        // targets it, so each case aims at the folder counted below.
        if (m.name.compare(0, outside.size(), outside) == 0) {
          m.name = run / "outside/" + m.name.substr(outside.size());
        }
        if (m.kind == member_kind::link) m.data = run / "outside";
      }
      const std::string archive = run / (std::string("evil") + ext);
      ASSERT_EQ(
          std::string(ext) == ".zip" ? write_zip(archive, members) : write_7z(archive, members), 0)
          << r.label;
      expand_outcome out = expand_archive({archive, run / "out/", {}});
      EXPECT_EQ(out.result, r.result) << r.label << ext;
      // An empty prefix counts every entry, so outside/ must stay empty.
      EXPECT_EQ(count_named(run / "outside/", ""), 0) << r.label << ext;
    }
  }
}

TEST(MemberGuard, AcceptsOrdinaryNames) {
  temp_tree t;
  EXPECT_EQ(check_member_path(t.root(), "a/b/c.txt"), 0);
  // ".." inside a longer name and a leading "./" pass; ".." as a whole name gives 20014.
  EXPECT_EQ(check_member_path(t.root(), "a..b/c..txt"), 0);
  EXPECT_EQ(check_member_path(t.root(), "./x"), 0);
  EXPECT_EQ(check_member_path(t.root(), ".."), 20014);
}

// A name outside ASCII is the manifest's UTF-8 in both formats, whatever the
// locale: the entry's file is found under it and written under it.
TEST(ExpandArchive, NamesOutsideAsciiKeepTheirBytes) {
  temp_tree t;
  mkdir((t / "out").c_str(), 0755);
  // Multi-byte UTF-8 sequences that must reach the disk byte for byte.
  const std::string name = "R\xc3\xa9sum\xc3\xa9 \xe2\x9c\x88.dat";
  for (const char* ext : {".zip", ".7z"}) {
    const std::string archive = t / (std::string("a") + ext);
    const int written = std::string(ext) == ".7z" ? write_7z(archive, {file_member(name, "n")})
                                                  : write_zip(archive, {file_member(name, "n")});
    ASSERT_EQ(written, 0) << ext;
    expand_job job(archive, t / "out/", md5_text("n", 1));
    job.want_name = name;
    ASSERT_EQ(expand_archive(job).result, 0) << ext;
    EXPECT_EQ(get_file(t / ("out/" + name)), "n") << ext;
    // The file is removed after each format, so the 7z check cannot pass on the zip's file.
    std::remove((t / ("out/" + name)).c_str());
  }
}

// A member streams to disk: expanding 256 MB raises the peak memory by far less.
TEST(ExpandZip, MemoryDoesNotGrowWithTheMember) {
  temp_tree t;
  // 256 << 20 is 268,435,456 bytes. truncate makes a file that size without writing it, and
  // write_zip reads it through source.
  const off_t size = 256 << 20;
  { std::ofstream(t / "big.bin"); }
  ASSERT_EQ(truncate((t / "big.bin").c_str(), size), 0);
  member_spec m;
  m.name = "big.bin";
  m.source = t / "big.bin";
  ASSERT_EQ(write_zip(t / "big.zip", {m}), 0);
  // Only the expanded copy is left to compare sizes against.
  std::remove((t / "big.bin").c_str());
  mkdir((t / "out").c_str(), 0755);
  struct rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  ASSERT_EQ(expand_zip(t / "big.zip", t / "out/"), 0);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(stat_of(t / "out/big.bin").st_size, size);
  // ru_maxrss is the process's peak in kilobytes, so the peak may rise by under 32 MB, an eighth
  // of the member.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024);  // kilobytes
}
