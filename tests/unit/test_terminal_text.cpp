#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"
#include "test_util.h"

// Names from a DVD or a server reach the terminal and the log: no byte of
// them may start an escape sequence, and printable text passes unchanged.
TEST(ControlEscaper, EscapesEveryControlAndKeepsText) {
  const struct {
    std::string in, want;
  } rows[] = {
      {"Resources/a b.txt", "Resources/a b.txt"},
      {"title \x1b]0;x\x07 red \x1b[31m", "title \\x1b]0;x\\x07 red \\x1b[31m"},
      {"keeps\n\r\t, not \x01\x1f\x7f", "keeps\n\r\t, not \\x01\\x1f\\x7f"},
      {std::string("nul \0 end", 9), "nul \\x00 end"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
      {"c1 \xc2\x9b"
       "31m \xc2\x85",
       "c1 \\xc2\\x9b31m \\xc2\\x85"},
      {"lone \x9b and \x90 bytes", "lone \\x9b and \\x90 bytes"},
      {"\xe2\x82\x9b continuation, \xc2"
       "A, \xc2",
       "\xe2\x82\x9b continuation, \xc2"
       "A, \xc2"},
  };
  for (const auto& row : rows) EXPECT_EQ(shown(row.in), row.want) << row.in;
}

// Output arrives in pieces of any size: a sequence split between two writes
// is judged as a whole.
TEST(ControlEscaper, SequencesSplitAcrossPieces) {
  const std::string text = "a\xc2\x9b[2J b\xc3\xa9 c\xe2\x82\xac d\x1b e\xc2\xa0";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    control_escaper e;
    std::string out;
    e.append(std::string_view(text).substr(0, cut), out);
    e.append(std::string_view(text).substr(cut), out);
    e.finish(out);
    EXPECT_EQ(out, shown(text)) << cut;
  }
  EXPECT_EQ(shown(text), "a\\xc2\\x9b[2J b\xc3\xa9 c\xe2\x82\xac d\\x1b e\xc2\xa0");
}

// The log holds names from outside too, and is read on terminals; a FIFO or a
// folder where the log goes is never opened (a FIFO would wait for a reader).
TEST(LogFile, EscapesControlsAndOpensOnlyARegularFile) {
  temp_dir dir;
  ASSERT_TRUE(qk_log_open(dir.path + "Log.txt"));
  qk_log() << "name \x1b]0;x\x07 \xc2\x9b"
              "2J\n";
  qk_log_close();
  EXPECT_EQ(read_text(dir.path + "Log.txt"), "name \\x1b]0;x\\x07 \\xc2\\x9b2J\n");

  ASSERT_EQ(mkfifo((dir.path + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir.path + "folder").c_str(), 0700), 0);
  for (const char* name : {"fifo", "folder"}) {
    EXPECT_FALSE(qk_log_open(dir.path + name)) << name;
    qk_log() << "dropped\n";
    EXPECT_FALSE(qk_log().good()) << name;
  }
  qk_log_close();
}
