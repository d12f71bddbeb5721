/*
 * Tests the DVD search. check_dvd accepts a folder only when its dvd_version.txt carries the
 * expected header. find_dvd tries the --dvd option, then the mount table or its fallback, then the
 * fixed folders, and stores the folder it finds in the global dvd_path. The fixture points the
 * mount table, its fallback and the fixed folders into a temporary directory and restores them
 * afterwards, so each test writes its own table text and builds its own discs. Results are
 * remembered between searches, which is why both SetUp and TearDown call dvd_reset_search. Tests
 * check the return value, dvd_path, the captured log and the stderr alerts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "input_safety_guard.h"
#include "test_util.h"

namespace {

class Dvd : public ::testing::Test {
 protected:
  // Clears the option table, dvd_path and the remembered search first, so a --dvd option or a
  // found disc from an earlier test cannot decide this one.
  void SetUp() override {
    option_table().clear();
    dvd_path.clear();
    dvd_reset_search();
    // The three globals are saved before they are redirected, so TearDown can put back exactly
    // what other suites expect.
    saved_table_ = dvd_mount_table;
    saved_fallback_ = dvd_mount_table_fallback;
    saved_fixed_ = dvd_fixed_folders;
    dvd_mount_table = root_.path + "mtab";
    dvd_mount_table_fallback = root_.path + "mounts";  // never this machine's mounts
    dvd_fixed_folders = {root_.path + "fixed1/", root_.path + "fixed2/"};
  }
  // Clears again after restoring, so a --dvd option parsed here does not reach the next test.
  void TearDown() override {
    dvd_mount_table = saved_table_;
    dvd_mount_table_fallback = saved_fallback_;
    dvd_fixed_folders = saved_fixed_;
    option_table().clear();
    dvd_path.clear();
    dvd_reset_search();
  }
  // Returns the folder without a trailing "/", so callers append one before comparing with
  // dvd_path. The default header is the one check_dvd accepts; a disc differs from it only when a
  // test passes another header.
  std::string make_disc(const std::string& name, const std::string& header = "I\n900\nDVD\n") {
    std::filesystem::create_directories(root_.path + name);
    write_text(root_.path + name + "/dvd_version.txt", header + "VERSION Volarix 9\n");
    return root_.path + name;
  }

  temp_dir root_;
  std::string saved_table_;
  std::string saved_fallback_;
  std::vector<std::string> saved_fixed_;
};

// A rejected folder leaves dvd_path unchanged: the header with 901 on its second line, the one
// with DVDX on its third line and a missing folder all fail.
TEST_F(Dvd, CheckDvdAcceptsOnlyTheRightHeader) {
  log_capture log;
  EXPECT_TRUE(check_dvd(make_disc("good") + "/"));
  EXPECT_EQ(dvd_path, root_.path + "good/");
  EXPECT_FALSE(check_dvd(make_disc("v901", "I\n901\nDVD\n") + "/"));
  EXPECT_FALSE(check_dvd(make_disc("dvdx", "I\n900\nDVDX\n") + "/"));
  EXPECT_FALSE(check_dvd(root_.path + "none/"));
  EXPECT_EQ(dvd_path, root_.path + "good/");  // keeps the last accepted folder
  const std::string g = root_.path + "good/";
  // Compares only the log written before the v901 check begins, that is, the exact lines that one
  // accepted folder produces.
  EXPECT_EQ(log.text().substr(0, log.text().find("check_dvd 1! check_path=" + root_.path + "v901")),
            "check_dvd 1! check_path=" + g + "\n" + "check_dvd 2! check_path=" + g +
                "dvd_version.txt, m.exists=1\ncheck_dvd 3!\nalldone! dis_path=, check_path=" + g +
                ", dvd_path=" + g + ", ret=1\n");
}

// The second field of a table line is the mount point and the third is the type. The udf disc wins
// although fixed1 also holds a disc, which shows the table is tried before the fixed folders.
TEST_F(Dvd, FoundThroughTheMountTableWithUdf) {
  std::string disc = make_disc("media/cdrom0");
  write_text(dvd_mount_table, "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + disc + " udf ro 0 0\n");
  make_disc("fixed1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(false, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no alert
  EXPECT_EQ(dvd_path, disc + "/");
}

// A disc mounted as iso9660 is still accepted, but the two alert lines go to stderr first.
TEST_F(Dvd, NonUdfMountGivesTheAlertAndIsUsed) {
  std::string disc = make_disc("iso");
  write_text(dvd_mount_table, "/dev/sr0 " + disc + " iso9660 ro 0 0\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(true, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n') + 1),
            "LINUX: I saw filesystem type \"iso9660\", but I wanted \"udf\"\n");
  EXPECT_NE(err.find("I found a DVD, but it is not mounted as UDF!"), std::string::npos);
  EXPECT_EQ(dvd_path, disc + "/");
}

// Mount points in the table use three-digit octal escapes. \040 is a space, \011 a tab and \134 a
// backslash, while "\9" is not such an escape and is kept as written.
TEST_F(Dvd, EscapedMountPointsAreDecoded) {
  std::string disc = make_disc("My Disc");
  std::string escaped = root_.path + "My\\040Disc";
  write_text(dvd_mount_table, "/dev/sr0 " + escaped + " udf ro 0 0\n");
  EXPECT_EQ(find_dvd(true, 0), 1);
  EXPECT_EQ(dvd_path, disc + "/");
  EXPECT_EQ(decode_mount_field("a\\011b\\134c\\9"), "a\tb\\c\\9");
}

// No table and no fallback exist here. The alert names /etc/mtab whatever path is configured,
// stderr begins with "fopen:", and the search goes on to the fixed folders: fixed1 is empty, so
// fixed2 is found.
TEST_F(Dvd, UnreadableTableAlertsThenTriesFixedFolders) {
  make_disc("fixed2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(true, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("I could not open /etc/mtab!"), std::string::npos);
  EXPECT_EQ(err.substr(0, 6), "fopen:");
  EXPECT_EQ(dvd_path, root_.path + "fixed2/");
}

TEST_F(Dvd, RepeatedSearchesLogOnlyWhatChanged) {
  // Searching every second while no DVD is in: a search that finds what the
  // previous one found logs nothing; a disc that appears logs its folder's
  // lines and not the others' again.
  write_text(dvd_mount_table, "/dev/sda1 " + root_.path + "data ext4 rw 0 0\n");
  log_capture log;
  EXPECT_EQ(find_dvd(true, 0), 0);
  const std::string first = log.text();
  EXPECT_NE(first.find("check_dvd 1! check_path=" + root_.path + "fixed1/\n"), std::string::npos);
  EXPECT_NE(first.find("check_dvd 1! check_path=" + root_.path + "data/\n"), std::string::npos);
  // Times 1 and 2 force new searches, yet the log must stay exactly as the first search left it.
  EXPECT_EQ(find_dvd(true, 1), 0);
  EXPECT_EQ(find_dvd(true, 2), 0);
  EXPECT_EQ(log.text(), first);
  const std::string disc = make_disc("fixed2") + "/";
  EXPECT_EQ(find_dvd(true, 3), 1);
  // Only the lines for fixed2 are added; the folders checked earlier are not logged again.
  const std::string added = log.text().substr(first.size());
  EXPECT_EQ(added,
            "check_dvd 1! check_path=" + disc + "\ncheck_dvd 2! check_path=" + disc +
                "dvd_version.txt, m.exists=1\ncheck_dvd 3!\nalldone! dis_path=, check_path=" +
                disc + ", dvd_path=" + disc + ", ret=1\n");
}

// An unforced search within 3600 seconds of the last one returns the remembered 0 even though
// fixed1 now holds a disc. Forcing the search at 3599 finds the disc, and at 100000 more than an
// hour has passed since then.
TEST_F(Dvd, SearchesAtMostOnceAnHourUnlessForced) {
  write_text(dvd_mount_table, "");
  EXPECT_EQ(find_dvd(false, 0), 0);
  make_disc("fixed1");
  EXPECT_EQ(find_dvd(false, 3599), 0);  // remembered
  EXPECT_EQ(find_dvd(true, 3599), 1);   // forced
  EXPECT_EQ(find_dvd(false, 100000), 1);
}

// The option is given without a trailing "/" and dvd_path gains one. The option is tried before
// the table, so the iso9660 mount is never reached and no alert is printed.
TEST_F(Dvd, DvdOptionIsTriedFirstWithoutUdfWarning) {
  std::string disc = make_disc("copied");
  std::string other = make_disc("iso");
  write_text(dvd_mount_table, "/dev/sr0 " + other + " iso9660 ro 0 0\n");
  std::string arg = "--dvd=" + disc;  // without a trailing "/"
  const char* args[] = {"prog", arg.c_str()};
  cmdline_parse(2, args);
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(true, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dvd_path, disc + "/");
}

// dvd_path was cleared in SetUp and stays empty when every place comes up empty.
TEST_F(Dvd, NothingFoundKeepsPath) {
  write_text(dvd_mount_table, "/dev/sda1 / ext4 rw 0 0\n");
  EXPECT_EQ(find_dvd(true, 0), 0);
  EXPECT_EQ(dvd_path, "");
}

TEST_F(Dvd, MissingTableFallsBackToTheKernelsList) {
  // A minimal system or a container has no /etc/mtab: the same table is read
  // from /proc/self/mounts (here a fixture), and no alert is shown.
  std::string disc = make_disc("media/cdrom0");
  write_text(dvd_mount_table_fallback, "/dev/sr0 " + disc + " udf ro 0 0\n");
  log_capture log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(true, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dvd_path, disc + "/");
  // The fallback is reported only in the log, naming both the table and the fallback by their
  // configured paths.
  EXPECT_NE(log.text().find("I could not open " + dvd_mount_table + ", so I read " +
                            dvd_mount_table_fallback + " instead.\n"),
            std::string::npos);
}

TEST_F(Dvd, TableThatIsNoRegularFileIsUnreadableWithoutWaiting) {
  // A FIFO or a folder as the table: the fallback is read when there is one,
  // else the unreadable-table alert, and the fixed folders are still tried.
  const struct {
    odd_entry kind;
    bool fallback;
  } rows[] = {{odd_entry::fifo, true},
              {odd_entry::fifo, false},
              {odd_entry::folder, true},
              {odd_entry::folder, false}};
  const std::string disc = make_disc("listed");
  make_disc("fixed1");
  // Each row removes both entries first, so a FIFO or folder left by the previous row is not
  // mistaken for this row's table.
  for (const auto& r : rows) {
    const std::string what = std::string(odd_entry_name(r.kind)) + " as the mount table" +
                             (r.fallback ? ", with the fallback" : "");
    std::filesystem::remove_all(dvd_mount_table);
    std::filesystem::remove_all(dvd_mount_table_fallback);
    ASSERT_TRUE(make_odd_entry(dvd_mount_table, r.kind)) << what;
    if (r.fallback) write_text(dvd_mount_table_fallback, "/dev/sr0 " + disc + " udf ro 0 0\n");
    dvd_path.clear();
    testing::internal::CaptureStderr();
    // Opening a FIFO for reading blocks until a writer appears, so the time limit catches a search
    // that tries to read it.
    within_seconds(10, what, [&] { EXPECT_EQ(find_dvd(true, 0), 1) << what; });
    const std::string out = testing::internal::GetCapturedStderr();
    // The alert appears exactly when there is no fallback to read.
    EXPECT_EQ(out.find("I could not open /etc/mtab!") != std::string::npos, !r.fallback) << what;
    EXPECT_EQ(dvd_path, r.fallback ? disc + "/" : root_.path + "fixed1/") << what;
  }
}

TEST_F(Dvd, MountPointsTheReaderRefusesAreSkippedAndLogged) {
  // Each row: a disc at a legal mount point that the mapped reader would end
  // the program on, listed before a good disc; the search skips it, logs it
  // and finds the good one.
  std::string long_name = "long";
  while (long_name.size() < 520) long_name += "/" + std::string(100, 'm');
  const struct {
    std::string folder;      // below the fixture's root
    std::string table_name;  // as the mount table writes it
  } rows[] = {
      {"BACKUP:2020", "BACKUP:2020"},
      {"back\\slash", "back\\134slash"},
      {long_name, long_name},
  };
  const std::string good = make_disc("good");
  for (const auto& r : rows) {
    const std::string bad = make_disc(r.folder);
    write_text(dvd_mount_table, "/dev/sdb1 " + root_.path + r.table_name + " vfat rw 0 0\n" +
                                    "/dev/sr0 " + good + " udf ro 0 0\n");
    dvd_path.clear();
    log_capture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_dvd(true, 0), 1) << r.folder;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << r.folder;  // no alert
    EXPECT_EQ(dvd_path, good + "/") << r.folder;
    EXPECT_NE(log.text().find("Mount table: skipped the mount point " + bad + "/: "),
              std::string::npos)
        << r.folder;
    // The refused mount point is skipped before check_dvd, so no "check_dvd 1!" line names it.
    EXPECT_EQ(log.text().find("check_dvd 1! check_path=" + bad), std::string::npos) << r.folder;
  }
}

TEST_F(Dvd, FoldersTheReaderRefusesAreNeverChecked) {
  // The --dvd option and check_dvd itself: a message naming the folder, no end.
  const std::string disc = make_disc("DISC:1");
  write_text(dvd_mount_table, "");
  const std::string arg = "--dvd=" + disc;
  const char* args[] = {"prog", arg.c_str()};
  cmdline_parse(2, args);
  log_capture log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_dvd(true, 0), 0);
  // The table is empty and no fixed folder holds a disc, so after refusing the option folder the
  // search finds nothing.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "LINUX: I cannot look for the DVD in \"" + disc + "/\": it holds a \"\\\" or a \":\".\n");
  // Called directly, check_dvd refuses the same folder, leaves dvd_path empty and logs a "skipped"
  // line instead of ending the program.
  EXPECT_FALSE(check_dvd(disc + "/"));
  EXPECT_EQ(dvd_path, "");
  EXPECT_NE(log.text().find("check_dvd skipped " + disc + "/: "), std::string::npos);
}

}  // namespace
