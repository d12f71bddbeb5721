#include <gtest/gtest.h>

#include "dvd_fixture.h"

namespace {

struct asked {
  std::string path;
  bool to_delete;
};
std::vector<asked> questions;
std::vector<int> answers;  // consumed in order; the last repeats

int recording_hook(const std::string& path, bool to_delete) {
  questions.push_back({path, to_delete});
  int a = answers.size() > 1 ? answers.front() : answers.back();
  if (answers.size() > 1) answers.erase(answers.begin());
  return a;
}

// Old version v0 and current v1 of a tree whose destination holds every case
// of the decision table.
void make_decision_dvd(const temp_tree& t) {
  product_tree v0 = {{"miss.txt", "M0"},     {"same.txt", "S0"},         {"older.txt", "O0"},
                     {"mod.txt", "D0"},      {"gone_missing.txt", "G0"}, {"gone_known.txt", "K0"},
                     {"gone_mod.txt", "Q0"}, {"mac.txt", "mac"}};
  product_tree v1 = {{"miss.txt", "M1"},
                     {"same.txt", "S1"},
                     {"older.txt", "O1"},
                     {"mod.txt", "D1"},
                     {"mac.txt", "mac2"}};
  make_test_dvd(t, {v0, v1}, {{"mac.txt", 1, 0}});
  write_tree(t / "dest/", {{"same.txt", "S1"},
                           {"older.txt", "O0"},
                           {"mod.txt", "user"},
                           {"gone_known.txt", "K0"},
                           {"gone_mod.txt", "user"}});
}

std::string decision(const std::string& rel) {
  const ManifestEntry& e = current_entry(history_of(rel));
  return e.to_install ? "install" : e.to_delete ? "delete" : "nothing";
}

class Decisions : public ::testing::Test {
 protected:
  void SetUp() override {
    questions.clear();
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
  for (const row& r : rows) {
    ASSERT_EQ(load_test_dvd(t), 3);
    modified_question_hook = recording_hook;
    questions.clear();
    answers = {r.answer};
    ASSERT_TRUE(decide_work());
    for (const auto& [rel, want] : r.want) EXPECT_EQ(decision(rel), want) << rel << r.answer;
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].path, t / "dest/gone_mod.txt");
    EXPECT_TRUE(questions[0].to_delete);
    EXPECT_EQ(questions[1].path, t / "dest/mod.txt");
    EXPECT_FALSE(questions[1].to_delete);
  }
}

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
  target_os = 3;
}

TEST_F(Decisions, CancelKeepsEarlierAndLaterDecisions) {
  ASSERT_EQ(load_test_dvd(t), 3);
  for (FileHistory& h : work_list) h.back().to_delete = true;  // a previous press's decisions
  modified_question_hook = recording_hook;
  answers = {3};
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
    std::fputs("x\n9\n4\n", in);
    std::rewind(in);
    EXPECT_EQ(ask_modified_file_terminal("/d/f.txt", del, in, out), 4);
    std::rewind(out);
    char buf[4096] = {};
    std::fread(buf, 1, sizeof buf - 1, out);
    EXPECT_NE(std::string(buf).find(del ? "I am about to DELETE:\n/d/f.txt\nbecause"
                                        : "I am about to install:\n/d/f.txt\nbut it appears"),
              std::string::npos);
    EXPECT_NE(std::string(buf).find("5  KEEP EVERY OLD FILE IN THIS DIRECTORY"), std::string::npos);
    EXPECT_EQ(ask_modified_file_terminal("/d/f.txt", del, in, out), 3);  // end of input
    std::fclose(in);
    std::fclose(out);
  }
}
