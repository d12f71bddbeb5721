#include <gtest/gtest.h>

#include "installer/maintenance.h"

// Paths are outside input: whatever bytes they hold, each JSON line stays one
// valid line and no byte is lost.
TEST(Json, StringsAreEscapedWithoutLosingAByte) {
  const struct {
    std::string in, want;
  } rows[] = {
      {"plain/path.txt", "\"plain/path.txt\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("nl\n tab\t nul\0 del\x7f", 18),
       "\"nl\\u000a tab\\u0009 nul\\u0000 del\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad \xff \xc3( \xe2\x82", "\"bad \\u00ff \\u00c3( \\u00e2\\u0082\""},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80",
       "\"overlong \\u00c0\\u00af surrogate \\u00ed\\u00a0\\u0080\""},
      {"csi \xc2\x9b nbsp \xc2\xa0", "\"csi \\u009b nbsp \xc2\xa0\""},  // C1 controls escaped
      {"", "\"\""},
  };
  for (const auto& row : rows) EXPECT_EQ(json_string(row.in), row.want) << row.in;
}
