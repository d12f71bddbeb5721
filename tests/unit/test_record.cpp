#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include "QKutils/Files/signature.h"
#include "installer/record.h"
#include "temp_tree.h"

namespace {

constexpr int64_t later_ns = 10'000'000'000;  // a record written well after the files

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

file_stamp stamp(const std::string& path) {
  file_stamp s;
  EXPECT_TRUE(stamp_of(path, s)) << path;
  return s;
}

// A destination with two files, recorded as if written ten seconds later.
struct recorded {
  temp_tree t;
  std::string dest = t.root();
  std::string md5_a = md5_text("alpha", 5);
  recorded() {
    put_file(t / "Resources/a.txt", "alpha");
    put_file(t / "b.txt", "beta");
    install_record r;
    r.note("Resources/a.txt", stamp(t / "Resources/a.txt"), md5_a, record_origin::product);
    r.note("b.txt", stamp(t / "b.txt"), md5_text("beta", 4), record_origin::other);
    EXPECT_EQ(r.save(dest, now_ns() + later_ns), 0);
  }
  std::string recorded_a() const {
    return install_record::load(dest).signature_for("Resources/a.txt",
                                                    stamp(t / "Resources/a.txt"));
  }
};

}  // namespace

TEST(Record, AnUnchangedFileKeepsItsSignature) {
  recorded r;
  EXPECT_EQ(r.recorded_a(), r.md5_a);
  EXPECT_EQ(install_record::load(r.dest).size(), 2u);
}

// Every field comes back as written, the origin included, in path order.
TEST(Record, RoundTripKeepsTheOrigin) {
  recorded r;
  const install_record loaded = install_record::load(r.dest);
  const auto all = loaded.sorted();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, "Resources/a.txt");
  EXPECT_EQ(all[0].second.origin, record_origin::product);
  EXPECT_EQ(all[0].second.md5, r.md5_a);
  EXPECT_EQ(all[0].second.stamp, stamp(r.t / "Resources/a.txt"));
  EXPECT_TRUE(all[0].second.trusted);
  EXPECT_EQ(all[1].first, "b.txt");
  EXPECT_EQ(all[1].second.origin, record_origin::other);
  EXPECT_EQ(loaded.find("c.txt"), nullptr);
  // A changed origin alone is worth writing.
  install_record changed = loaded;
  changed.note("b.txt", all[1].second.stamp, all[1].second.md5, record_origin::product);
  EXPECT_TRUE(changed.worth_saving(loaded));
  EXPECT_FALSE(loaded.worth_saving(loaded));
}

// Content changed with the size and both times put back: the status-change
// time still moved, so the file is signed again.
TEST(Record, ChangedContentWithTimesPutBackIsFound) {
  recorded r;
  struct stat before {};
  ASSERT_EQ(stat((r.t / "Resources/a.txt").c_str(), &before), 0);
  put_file(r.t / "Resources/a.txt", "ALPHA");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (r.t / "Resources/a.txt").c_str(), times, 0), 0);
  EXPECT_EQ(r.recorded_a(), "");
}

TEST(Record, AFileReplacedByAnotherIsFound) {
  recorded r;
  put_file(r.t / "other.txt", "alpha");
  ASSERT_EQ(rename((r.t / "other.txt").c_str(), (r.t / "Resources/a.txt").c_str()), 0);
  EXPECT_EQ(r.recorded_a(), "");
}

// A file whose times are as recent as the record's writing may have changed
// within the same clock tick: it is not trusted.
TEST(Record, FilesAsRecentAsTheRecordAreSignedAgain) {
  recorded r;
  install_record fresh;
  fresh.note("Resources/a.txt", stamp(r.t / "Resources/a.txt"), r.md5_a, record_origin::product);
  ASSERT_EQ(fresh.save(r.dest), 0);
  EXPECT_EQ(r.recorded_a(), "");
}

// Whatever lies in the record's place, nothing it says is trusted that the
// files do not bear out: the examination stays what it would be without it.
TEST(Record, HostileRecordsChangeNothing) {
  const struct {
    const char* label;
    std::string (*make)(const std::string& good, const std::string& dest);
  } rows[] = {
      {"truncated in the entry",
       [](const std::string& g, const std::string&) {
         return g.substr(0, g.find("Resources/a.txt") + 5);
       }},
      {"truncated in the header",
       [](const std::string& g, const std::string&) { return g.substr(0, 12); }},
      {"garbage", [](const std::string&,
                     const std::string&) { return std::string("\x01\x02 not a record\n\xff\n"); }},
      {"another destination",
       [](const std::string& g, const std::string& d) {
         std::string s = g;
         s.replace(s.find("DEST " + d), 5 + d.size(), "DEST /elsewhere/");
         return s;
       }},
      {"another version",
       [](const std::string& g, const std::string&) { return "I\n3" + g.substr(3); }},
      // The first format had no origin: its lines are not the product's word.
      {"version 1",
       [](const std::string& g, const std::string&) {
         std::string s = "I\n1" + g.substr(3);
         for (size_t at; (at = s.find(" product ")) != std::string::npos;) s.erase(at, 8);
         for (size_t at; (at = s.find(" other ")) != std::string::npos;) s.erase(at, 6);
         return s;
       }},
      {"an unknown origin",
       [](const std::string& g, const std::string&) {
         std::string s = g;
         s.replace(s.find(" product "), 9, " ours ");
         return s;
       }},
      {"a path outside",
       [](const std::string& g, const std::string&) {
         std::string s = g;
         s.replace(s.find("Resources/a.txt"), 15, "../Resources/a.txt");
         return s;
       }},
      {"an absolute path",
       [](const std::string& g, const std::string& d) {
         std::string s = g;
         s.replace(s.find("Resources/a.txt"), 15, d + "Resources/a.txt");
         return s;
       }},
      {"a bad signature",
       [](const std::string& g, const std::string&) {
         std::string s = g;
         s.replace(s.find(md5_text("alpha", 5)), 32, "zz" + std::string(30, '0'));
         return s;
       }},
  };
  for (const auto& row : rows) {
    recorded r;
    const std::string good = get_file(r.t / record_file_name);
    ASSERT_NE(good.find("FILE 5 "), std::string::npos) << good;
    put_file(r.t / record_file_name, row.make(good, r.dest));
    EXPECT_EQ(r.recorded_a(), "") << row.label;
    const install_record loaded = install_record::load(r.dest);
    EXPECT_EQ(loaded.signature_for("../Resources/a.txt", stamp(r.t / "Resources/a.txt")), "")
        << row.label;
  }
}

TEST(Record, ARecordPastItsEntryBoundReadsAsEmpty) {
  recorded r;  // two entries
  EXPECT_EQ(install_record::load(r.dest, 2).size(), 2u);
  EXPECT_EQ(install_record::load(r.dest, 1).size(), 0u);
}

TEST(Record, NonRegularRecordsReadAsEmpty) {
  recorded r;
  std::remove((r.t / record_file_name).c_str());
  ASSERT_EQ(mkfifo((r.t / record_file_name).c_str(), 0644), 0);
  EXPECT_EQ(install_record::load(r.dest).size(), 0u);  // and does not wait on the FIFO
  std::remove((r.t / record_file_name).c_str());
  mkdir((r.t / record_file_name).c_str(), 0755);
  EXPECT_EQ(install_record::load(r.dest).size(), 0u);
}

TEST(Record, PathsThatLeaveTheDestinationAreNotRecorded) {
  temp_tree t;
  put_file(t / "a.txt", "a");
  install_record r;
  const std::string too_long = std::string(PATH_MAX, 'a') + "/a.txt";
  for (const std::string& rel : {std::string("../a.txt"), std::string("/etc/passwd"),
                                 std::string("a\nFILE 1 1 1 1 1 x b"), std::string(), too_long}) {
    r.note(rel, stamp(t / "a.txt"), md5_text("a", 1), record_origin::product);
  }
  r.note("a.txt", stamp(t / "a.txt"), "not an md5", record_origin::product);
  EXPECT_EQ(r.size(), 0u);
}
