#include <gtest/gtest.h>

#include <string>

#include "QKutils/GenH/qk_string.h"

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
