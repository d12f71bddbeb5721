/*
 * Tests the installer's examination and decisions over fixture DVDs built by make_test_dvd.
 * load_test_dvd examines a dest folder against the product's versions and fills each file's
 * current ManifestEntry. decide_work turns those entries into install, delete or nothing, and it
 * asks about user-modified files through modified_question_hook. recording_hook plays the user: it
 * records each question and answers from the answers list. The Damage tests save an install_record
 * in dest, so that stamps and MD5 sums let the examination tell damage, meaning changed content
 * behind the same size and time, from an edit. The terminal question form and the scan progress
 * hook are tested too, with and without a worker pool.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "QKutils/Files/signature.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "dvd_fixture.h"
#include "installer/progress.h"
#include "installer/record.h"

namespace {

struct asked {
  std::string path;
  bool to_delete;
};
// Shared by every test through recording_hook, so each test clears questions and sets answers
// before deciding.
std::vector<asked> questions;
std::vector<int> answers;  // consumed in order; the last repeats

// While more than one answer is left, it returns the front answer and removes it; the last answer
// then serves every later question. For example, {4, 2} gives 4 to the first question and 2 to
// each one after it.
int recording_hook(const std::string& path, bool to_delete) {
  questions.push_back({path, to_delete});
  int a = answers.size() > 1 ? answers.front() : answers.back();
  if (answers.size() > 1) answers.erase(answers.begin());
  return a;
}

// Old version v0 and current v1 of a tree whose destination holds every case
// of the decision table.
void make_decision_dvd(const temp_tree& t) {
  // Files listed only in v0 exist only in the old version. mac.txt is left alone under the default
  // target_os and installed when target_os is 1.
  product_tree v0 = {{"miss.txt", "M0"},     {"same.txt", "S0"},         {"older.txt", "O0"},
                     {"mod.txt", "D0"},      {"gone_missing.txt", "G0"}, {"gone_known.txt", "K0"},
                     {"gone_mod.txt", "Q0"}, {"mac.txt", "mac"}};
  product_tree v1 = {{"miss.txt", "M1"},
                     {"same.txt", "S1"},
                     {"older.txt", "O1"},
                     {"mod.txt", "D1"},
                     {"mac.txt", "mac2"}};
  make_test_dvd(t, {v0, v1}, {{"mac.txt", 1, 0}});
  // dest covers every case: miss.txt and gone_missing.txt are absent, same.txt holds the current
  // version, older.txt and gone_known.txt hold the old version, and mod.txt and gone_mod.txt hold
  // the user's content.
  write_tree(t / "dest/", {{"same.txt", "S1"},
                           {"older.txt", "O0"},
                           {"mod.txt", "user"},
                           {"gone_known.txt", "K0"},
                           {"gone_mod.txt", "user"}});
}

std::string decision(const std::string& rel) {
  const ManifestEntry& e = current_entry(history_of(rel));
  // to_install is checked first, so an entry marked for both reads as "install".
  return e.to_install ? "install" : e.to_delete ? "delete" : "nothing";
}

class Decisions : public ::testing::Test {
 protected:
  void SetUp() override {
    questions.clear();
    // The default answer is 1, and TearDown removes the hook so later tests never reach
    // recording_hook.
    answers = {1};
    make_decision_dvd(t);
  }
  void TearDown() override { modified_question_hook = nullptr; }
  temp_tree t;
};

}  // namespace

TEST_F(Decisions, OutcomeTable) {
  struct row {
    int answer;
    std::map<std::string, std::string> want;
  } rows[] = {
      {1,
       {{"miss.txt", "install"},
        {"same.txt", "nothing"},
        {"older.txt", "install"},
        {"mod.txt", "install"},
        {"gone_missing.txt", "nothing"},
        {"gone_known.txt", "delete"},
        {"gone_mod.txt", "delete"},
        {"mac.txt", "nothing"}}},
      {2, {{"mod.txt", "nothing"}, {"gone_mod.txt", "nothing"}, {"older.txt", "install"}}},
  };
  // Each row loads the DVD again, so one row's decisions cannot carry into the next.
  for (const row& r : rows) {
    ASSERT_EQ(load_test_dvd(t), 3);
    modified_question_hook = recording_hook;
    questions.clear();
    answers = {r.answer};
    ASSERT_TRUE(decide_work());
    for (const auto& [rel, want] : r.want) EXPECT_EQ(decision(rel), want) << rel << r.answer;
    // Only the two files with user content are asked about, the deletion (gone_mod.txt) before the
    // installation (mod.txt). Answer 1 lets both proceed, and answer 2 keeps both files.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].path, t / "dest/gone_mod.txt");
    EXPECT_TRUE(questions[0].to_delete);
    EXPECT_EQ(questions[1].path, t / "dest/mod.txt");
    EXPECT_FALSE(questions[1].to_delete);
  }
}

// The total is ready right after loading, before decide_work. It counts only the files that need
// installing, miss.txt, older.txt and mod.txt, and a file that is absent gets the signature
// "NONE".
TEST_F(Decisions, ExaminationTotalsOnlyWhatApplies) {
  ASSERT_EQ(load_test_dvd(t), 3);
  float want = 0;
  for (const char* rel : {"miss.txt", "older.txt", "mod.txt"}) {
    want += current_entry(history_of(rel)).disk_kb;
  }
  EXPECT_EQ(total_disk_kb, want);
  EXPECT_FALSE(platform_files_changed);
  EXPECT_TRUE(current_entry(history_of("same.txt")).matches);
  EXPECT_EQ(current_entry(history_of("miss.txt")).sig_have, "NONE");
}

TEST_F(Decisions, OtherOperatingSystem) {
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_FALSE(platform_files_changed);
  target_os = 1;
  modified_question_hook = recording_hook;
  ASSERT_TRUE(decide_work());
  EXPECT_EQ(decision("mac.txt"), "install");
  // Puts target_os back to the value the other tests run with.
  target_os = 3;
}

TEST_F(Decisions, CancelKeepsEarlierAndLaterDecisions) {
  ASSERT_EQ(load_test_dvd(t), 3);
  // Marks every entry for deletion, as a previous run of decide_work might have left it.
  for (FileHistory& h : work_list) h.back().to_delete = true;  // a previous press's decisions
  modified_question_hook = recording_hook;
  answers = {3};
  // Answer 3 cancels, and decide_work then returns false. gone_known.txt and gone_missing.txt were
  // decided before the question about gone_mod.txt; that file and every later one keep the earlier
  // marks.
  EXPECT_FALSE(decide_work());
  EXPECT_EQ(decision("gone_known.txt"), "delete");  // decided before the question
  EXPECT_EQ(decision("gone_missing.txt"), "nothing");
  EXPECT_TRUE(current_entry(history_of("gone_mod.txt")).to_delete);  // the one asked about
  EXPECT_TRUE(current_entry(history_of("miss.txt")).to_delete);      // not reached
  EXPECT_EQ(questions.size(), 1u);
}

TEST(DecisionFolders, WholeFolderAnswersCoverExactlyThatFolder) {
  for (int answer : {4, 5}) {
    temp_tree t;
    product_tree v = {{"d/a.txt", "1"}, {"d/b.txt", "1"}, {"d/s/c.txt", "1"}, {"e/f.txt", "1"}};
    make_test_dvd(t, {v});
    write_tree(t / "dest/",
               {{"d/a.txt", "u"}, {"d/b.txt", "u"}, {"d/s/c.txt", "u"}, {"e/f.txt", "u"}});
    ASSERT_EQ(load_test_dvd(t), 3);
    modified_question_hook = recording_hook;
    questions.clear();
    // The first question, about d/a.txt, gets the folder answer, so d/b.txt is never asked about.
    // Answer 4 installs the folder's files and 5 keeps them. Files in a subfolder such as d/s, and
    // in other folders, are still asked about, and they get answer 2.
    answers = {answer, 2};
    ASSERT_TRUE(decide_work());
    ASSERT_EQ(questions.size(), 3u) << answer;  // d/a.txt, d/s/c.txt, e/f.txt
    EXPECT_EQ(questions[0].path, t / "dest/d/a.txt");
    EXPECT_EQ(questions[1].path, t / "dest/d/s/c.txt");
    const std::string folder_decision = answer == 4 ? "install" : "nothing";
    EXPECT_EQ(decision("d/a.txt"), folder_decision);
    EXPECT_EQ(decision("d/b.txt"), folder_decision);
    EXPECT_EQ(decision("d/s/c.txt"), "nothing");
    modified_question_hook = nullptr;
  }
}

TEST(Questions, TerminalFormReadsADigit) {
  for (bool del : {false, true}) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    // "x" and "9" are not accepted answers, so the reader goes on until "4".
    std::fputs("x\n9\n4\n", in);
    std::rewind(in);
    EXPECT_EQ(ask_modified_file_terminal("/d/f.txt", del, in, out), 4);
    std::rewind(out);
    // Reads at most 4095 bytes, so the zeroed buffer always ends in a terminator.
    char buf[4096] = {};
    std::fread(buf, 1, sizeof buf - 1, out);
    EXPECT_NE(std::string(buf).find(del ? "I am about to DELETE:\n/d/f.txt\nbecause"
                                        : "I am about to install:\n/d/f.txt\nbut it appears"),
              std::string::npos);
    EXPECT_NE(std::string(buf).find("5  KEEP EVERY OLD FILE IN THIS DIRECTORY"), std::string::npos);
    // Once the input is used up, the reader returns 3, the cancel answer.
    EXPECT_EQ(ask_modified_file_terminal("/d/f.txt", del, in, out), 3);  // end of input
    std::fclose(in);
    std::fclose(out);
  }
}

namespace {

int64_t ns_now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  // Wall-clock time in nanoseconds, the same unit as file_stamp's mtime_ns.
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Sets path's modification time to mtime_ns.
void set_mtime(const std::string& path, int64_t mtime_ns) {
  // UTIME_OMIT leaves the access time alone. The nanosecond value is split into seconds and
  // nanoseconds, so 12'500'000'000 becomes {12, 500000000}.
  const timespec times[2] = {{0, UTIME_OMIT}, {mtime_ns / 1'000'000'000, mtime_ns % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// An installation of three files whose record (written well after them)
// vouches for each as the product's.
class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    make_test_dvd(t, {{{"dmg.txt", "D0"}, {"edit.txt", "E0"}}, product});
    write_tree(t / "dest/", product);
    install_record r;
    for (const auto& [rel, content] : product) {
      file_stamp s;
      ASSERT_TRUE(stamp_of(t / "dest/" + rel, s));
      // Each file is noted with its current stamp and the MD5 of its installed content, as product
      // origin.
      r.note(rel, s, md5_text(content.data(), content.size()), record_origin::product);
    }
    ASSERT_EQ(r.save(t / "dest/", ns_now() + 10'000'000'000), 0);
  }
  void TearDown() override { modified_question_hook = nullptr; }
  // New content for rel; the modification time is put back, or moved.
  void rewrite(const std::string& rel, const std::string& content, bool put_back) {
    file_stamp before;
    ASSERT_TRUE(stamp_of(t / "dest/" + rel, before));
    put_file(t / "dest/" + rel, content);
    set_mtime(t / "dest/" + rel, before.mtime_ns + (put_back ? 0 : 5'000'000'000));
  }
  const ManifestEntry& entry(const std::string& rel) { return current_entry(history_of(rel)); }
  product_tree product = {{"dmg.txt", "D1"}, {"edit.txt", "E1"}, {"ok.txt", "K1"}};
  temp_tree t;
};

}  // namespace

// Content changed behind the same size and time is damage: reinstalled
// without a question, and its record entry stays the installed one so that
// it is found again until it is reinstalled.  A moved time is an edit.
TEST_F(Damage, DamagedFilesAreReinstalledAndEditsAsked) {
  rewrite("dmg.txt", "XX", true);
  rewrite("edit.txt", "XX", false);
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_TRUE(entry("dmg.txt").damaged);
  // Damage is not counted as a modification, so it leads to no question.
  EXPECT_FALSE(is_modified(history_of("dmg.txt")));
  EXPECT_FALSE(entry("edit.txt").damaged);
  EXPECT_TRUE(is_modified(history_of("edit.txt")));
  modified_question_hook = recording_hook;
  questions.clear();
  answers = {2};
  ASSERT_TRUE(decide_work());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].path, t / "dest/edit.txt");
  EXPECT_EQ(decision("dmg.txt"), "install");
  EXPECT_EQ(decision("edit.txt"), "nothing");
  // After the decisions, the record still holds the installed MD5 for dmg.txt. edit.txt, kept by
  // answer 2, is now recorded as origin other, and ok.txt stays product.
  const install_record after = install_record::load(t / "dest/");
  ASSERT_NE(after.find("dmg.txt"), nullptr);
  EXPECT_EQ(after.find("dmg.txt")->md5, md5_text("D1", 2));
  ASSERT_NE(after.find("edit.txt"), nullptr);
  EXPECT_EQ(after.find("edit.txt")->origin, record_origin::other);
  EXPECT_EQ(after.find("ok.txt")->origin, record_origin::product);
}

// Not damage: content that is a known version (an older one put back), a
// file whose entry is not the product's, or a file without an entry.
TEST_F(Damage, OnlyTheProductsUnknownContentIsDamaged) {
  rewrite("dmg.txt", "D0", true);
  install_record r = install_record::load(t / "dest/");
  file_stamp s;
  ASSERT_TRUE(stamp_of(t / "dest/edit.txt", s));
  // edit.txt is vouched for with origin other rather than product.
  r.note("edit.txt", s, md5_text("E1", 2), record_origin::other);
  // ok.txt loses its record entry altogether.
  r.forget("ok.txt");
  ASSERT_EQ(r.save(t / "dest/", ns_now() + 10'000'000'000), 0);
  rewrite("edit.txt", "XX", true);
  rewrite("ok.txt", "XX", true);
  ASSERT_EQ(load_test_dvd(t), 3);
  // None of the three counts as damage: the old content is a known version, the record entry is
  // not the product's, or there is no entry.
  for (const char* rel : {"dmg.txt", "edit.txt", "ok.txt"}) EXPECT_FALSE(entry(rel).damaged) << rel;
  EXPECT_FALSE(is_modified(history_of("dmg.txt")));  // an older version
  EXPECT_TRUE(is_modified(history_of("edit.txt")));
  EXPECT_TRUE(is_modified(history_of("ok.txt")));
}

// The scan panel is drawn at every history in order (one point each with
// fewer than 400), naming that history's file, whether the file is signed on
// the pool, here, or taken from the record.
TEST(Examine, ScanPanelDrawsEveryPointInOrderNamingItsFile) {
  // Static so the capture-less hook lambda can reach it.
  static std::vector<std::pair<float, std::string>> drawn;
  // Zero workers examines in the calling thread; three workers examine through the pool.
  for (int workers : {0, 3}) {
    temp_tree t;
    product_tree v;
    // Twelve files, f10.txt to f21.txt, where file i holds i copies of "x". The two-digit numbers
    // keep names and indices in the same order.
    for (int i = 0; i < 12; ++i) v["f" + std::to_string(i + 10) + ".txt"] = std::string(i, 'x');
    make_test_dvd(t, {v});
    write_tree(t / "dest/", v);
    install_record r;  // vouches for every other file
    for (int i = 0; i < 12; i += 2) {
      const std::string rel = "f" + std::to_string(i + 10) + ".txt";
      file_stamp s;
      ASSERT_TRUE(stamp_of(t / "dest/" + rel, s));
      r.note(rel, s, md5_text(v[rel].data(), v[rel].size()), record_origin::product);
    }
    ASSERT_EQ(r.save(t / "dest/", ns_now() + 10'000'000'000), 0);
    if (workers > 0) {
      // Starts the thread system only if it is not already running.
      if (!threads_running) thread_system_start();
      pool_start_workers(workers, false);
    }
    drawn.clear();
    scan_progress_hook = [](float, float current, float, int phase, const std::string&,
                            const std::string& third) {
      // Only phase 1 points are kept, each with the file name passed as the third text.
      if (phase == 1) drawn.emplace_back(current, third);
    };
    const int state = load_test_dvd(t);
    scan_progress_hook = nullptr;
    // The pool is shut down before the assertions, so a failing assertion cannot leave workers
    // running.
    if (workers > 0) pool_shutdown();
    ASSERT_EQ(state, 3);
    ASSERT_EQ(drawn.size(), work_list.size()) << workers;
    for (size_t i = 0; i < drawn.size(); ++i) {
      // Point i is drawn at position i with history i's file, whether or not the record vouches
      // for it.
      EXPECT_EQ(drawn[i].first, static_cast<float>(i)) << workers;
      EXPECT_EQ(drawn[i].second, local_path(work_list[i].back().path)) << workers;
      EXPECT_EQ(work_list[i].back().sig_have, work_list[i].back().sig_want) << i;
    }
  }
}

// Content that changed without any trace in the stamp (the record's entry
// still matches it): only reading every file finds it, as damage.
TEST_F(Damage, ReadingEveryFileFindsDamageBehindAMatchingStamp) {
  rewrite("ok.txt", "XX", true);
  install_record r = install_record::load(t / "dest/");
  file_stamp s;
  ASSERT_TRUE(stamp_of(t / "dest/ok.txt", s));
  r.note("ok.txt", s, md5_text("K1", 2), record_origin::product);
  ASSERT_EQ(r.save(t / "dest/", ns_now() + 10'000'000'000), 0);
  for (bool every : {false, true}) {
    verify_every_file = every;
    // Both flags are cleared right after loading and before the assertion, so a failure cannot
    // leave them set for other tests.
    record_writes_off = true;
    const int state = load_test_dvd(t);
    verify_every_file = record_writes_off = false;
    ASSERT_EQ(state, 3);
    // Without reading every file, the matching stamp passes ok.txt as matching; reading it finds
    // the changed content and marks it damaged.
    EXPECT_EQ(entry("ok.txt").damaged, every);
    EXPECT_EQ(entry("ok.txt").matches, !every);
  }
}
