/*
 * Exercises the xmap reader and the ouf writer through real files in a temporary folder.
 * Parameterised cases feed text headers to check_file, then read the next word to see where the
 * cursor stopped. Single tests drive the tokenizer calls in order over one file, fix the swap flag
 * from binary headers, and assert the fatal messages. The ouf tests depend on one shared output
 * that ouf_open and ouf_close act on, so a second ouf_open first closes the file still open.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "QKutils/OOPS_cpp/xmap.h"
#include "test_util.h"

namespace {

// One text-header scenario: the file text, the type word passed to check_file (nullptr skips that
// check), and the number check_file must return, the accepted version or 0.
struct header_case {
  const char* name;
  std::string text;
  const char* type_word;
  int expected;
  std::string next_token;  // the token the cursor rests on afterwards ("" = not checked)
};

// gtest prints a failing parameter through PrintTo; this makes it show the case name instead of
// raw bytes.
void PrintTo(const header_case& c, std::ostream* os) {
  *os << c.name;
}

class XmapHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(XmapHeader, ChecksTheTextHeader) {
  const header_case& c = GetParam();
  temp_dir dir;
  write_text(dir.path + "f.txt", c.text);
  xmap m(dir.path + "f.txt");
  ASSERT_TRUE(m.exists());
  // The accepted list ends at its 0, so only 840 and 900 pass: "wrong_version" with 901 returns 0.
  EXPECT_EQ(m.check_file(file_kind_text, {840, 900, 0}, c.type_word), c.expected);
  // Rejected cases and "type_at_end", where nothing follows the type word, leave next_token empty
  // so the cursor is not checked.
  if (!c.next_token.empty()) {
    EXPECT_EQ(m.read_word(), c.next_token);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmapHeader,
    ::testing::Values(
        header_case{"lf", "I\n900 a comment\nDVD\nVERSION x\n", "DVD", 900, "VERSION"},
        header_case{"cr", "I\r900 a comment\rDVD\rVERSION x\r", "DVD", 900, "VERSION"},
        header_case{"crlf", "I\r\n900\r\nDVD\r\nVERSION x\r\n", "DVD", 900, "VERSION"},
        header_case{"blank_lines", "I\n\n\n900\n\n  \nDVD\n\nVERSION", "DVD", 900, "VERSION"},
        header_case{"a_first", "A\n840\nDVD trailing words\nBODY", "DVD", 840, "BODY"},
        header_case{"first_byte_only", "Ixyz\n900\nDVD\nBODY", "DVD", 900, "BODY"},
        header_case{"wrong_first_byte", "X\n900\nDVD\n", "DVD", 0, ""},
        header_case{"wrong_version", "I\n901\nDVD\n", "DVD", 0, ""},
        header_case{"type_prefix", "I\n900\nDVD\n", "DV", 0, ""},
        header_case{"type_longer", "I\n900\nDVDX\n", "DVD", 0, ""},
        header_case{"type_at_end", "I\n900\nDVD", "DVD", 900, ""},
        header_case{"no_type_word", "I\n900 c\nBODY", nullptr, 900, "BODY"},
        header_case{"sign_version", "I\n-+900\nDVD\n", "DVD", 900, ""},
        header_case{"garbage_version", "I\n12ab\nDVD\n", "DVD", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Xmap, MissingAndEmptyFiles) {
  temp_dir dir;
  xmap missing(dir.path + "none.txt");
  EXPECT_FALSE(missing.exists());
  // A missing file is not fatal: check_file simply returns 0.
  EXPECT_EQ(missing.check_file(file_kind_text, {900, 0}, nullptr), 0);

  write_text(dir.path + "empty.txt", "");
  xmap empty(dir.path + "empty.txt");
  EXPECT_TRUE(empty.exists());
  EXPECT_TRUE(empty.at_end());
  EXPECT_EQ(empty.check_file(file_kind_text, {900, 0}, nullptr), 0);
}

TEST(Xmap, AcceptedListStartingWithZeroAcceptsNothing) {
  temp_dir dir;
  write_text(dir.path + "f", "I\n900\n");
  xmap m(dir.path + "f");
  // A leading 0 ends the accepted list, so the 900 after it is never compared.
  EXPECT_EQ(m.check_file(file_kind_text, {0, 900}, nullptr), 0);
}

TEST(Xmap, TokenizerOperations) {
  temp_dir dir;
  write_text(dir.path + "t", "  word1\tword2 rest of line  \r\n\n  -42 +7 - 12ab\nKEY\nKEYS x");
  xmap m(dir.path + "t");
  EXPECT_EQ(m.read_word(), "word1");
  EXPECT_EQ(m.read_word(), "word2");
  // The space after word2 is dropped, trailing spaces are kept, and the CRLF is not part of the
  // line.
  EXPECT_EQ(m.read_line(), "rest of line  ");
  // Skips the rest of the line end and the blank line, landing on "-42".
  m.skip_white();
  EXPECT_EQ(m.read_int(), -42);
  EXPECT_EQ(m.read_int(), 7);
  EXPECT_EQ(m.read_int(), 0);  // a lone minus followed by a separator
  // Non-digits fold in unchecked: "12ab" is ((1*10+2)*10 + 49)*10 + 50.
  EXPECT_EQ(m.read_int(), 1740);
  m.skip_white();
  EXPECT_TRUE(m.match_word("KEY"));
  m.skip_white();
  EXPECT_FALSE(m.match_word("KEY"));  // "KEYS" is another word
  EXPECT_EQ(m.read_word(), "KEYS");
  m.skip_line();
  EXPECT_TRUE(m.at_end());
}

TEST(Xmap, MinusAsLastByteReadsZero) {
  temp_dir dir;
  write_text(dir.path + "t", "-");
  xmap m(dir.path + "t");
  // A minus as the very last byte gives 0 without reading past the end.
  EXPECT_EQ(m.read_int(), 0);
  EXPECT_TRUE(m.at_end());
}

TEST(Xmap, NulActsAsLineEnd) {
  temp_dir dir;
  // The explicit length 7 keeps the bytes after the embedded NUL, which would otherwise cut the
  // string at "one".
  write_text(dir.path + "t", std::string("one\0two", 7));
  xmap m(dir.path + "t");
  EXPECT_EQ(m.read_line(), "one");
  m.skip_white();
  EXPECT_EQ(m.read_line(), "two");
}

TEST(Xmap, BinaryHeaderAndSwappedReads) {
  temp_dir dir;
  // Eleven bytes: the marker, a four-byte version 0x384 (900) stored high byte first, and six
  // payload bytes.
  write_text(dir.path + "big", std::string("a\x00\x00\x03\x84"
                                           "ABCDEF",
                                           11));
  xmap big(dir.path + "big");
  EXPECT_EQ(big.check_file(file_kind_binary, {900, 0}, nullptr), 900);
  EXPECT_EQ(big.swap, 1);
  char six[6];
  big.read_n_rev(six, 6);
  EXPECT_EQ(std::string(six, 6), "DCBAEF");  // only the whole word is reversed

  write_text(dir.path + "little", std::string("i\x84\x03\x00\x00", 5));
  xmap little(dir.path + "little");
  EXPECT_EQ(little.check_file(file_kind_binary, {900, 0}, nullptr), 900);
  EXPECT_EQ(little.swap, 0);

  write_text(dir.path + "short", std::string("i\x84\x03", 3));
  xmap short_file(dir.path + "short");
  // Three bytes are too short for the marker and a four-byte version, so the header is rejected.
  EXPECT_EQ(short_file.check_file(file_kind_binary, {900, 0}, nullptr), 0);
}

TEST(XmapDeath, BadPathsAndReadsAreFatal) {
  // The threadsafe style re-runs the test binary for each death, so the child starts from a clean
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each block sends stdout to stderr first, because EXPECT_DEATH matches its pattern only against
  // stderr.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        xmap m("a\\b");
      },
      "I got a bad dirchar");
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        xmap m("c:/x");
      },
      "I got a bad dirchar");
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        xmap m("/" + std::string(499, 'x'));
      },
      "String too long!");
  // Asking for 8 bytes from a 3-byte file is fatal rather than a short read.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        temp_dir dir;
        write_text(dir.path + "f", "abc");
        xmap m(dir.path + "f");
        char buf[8];
        m.read_n_rev(buf, 8);
      },
      "Invalid read_n_rev read!");
}

TEST(Ouf, WritesHeaderWithLowerCasedExtension) {
  temp_dir dir;
  ASSERT_TRUE(ouf_open(dir.path + "Set.PRF", file_kind_text, 9002, "no-copyright-string"));
  ouf() << "body\n";
  EXPECT_EQ(ouf_close(true), 0);
  EXPECT_EQ(read_text(dir.path + "Set.prf"), "I\n9002 version\nbody\n");

  ASSERT_TRUE(ouf_open(dir.path + "b.bin", file_kind_binary, 900, ""));
  EXPECT_EQ(ouf_close(false), 0);
  // The binary header is 'i' and then the version low byte first, the form check_file reads with
  // swap 0.
  EXPECT_EQ(read_text(dir.path + "b.bin"), std::string("i\x84\x03\x00\x00", 5));
}

TEST(Ouf, CreatesMissingFolderOnce) {
  temp_dir dir;
  // The folder "new" does not exist yet; ouf_open creates it before writing.
  ASSERT_TRUE(ouf_open(dir.path + "new/f.txt", file_kind_text, 1, " (c) notice"));
  EXPECT_EQ(ouf_close(true), 0);
  EXPECT_EQ(read_text(dir.path + "new/f.txt"), "I\n1 version (c) notice\n");
}

TEST(Ouf, UnclosedFileLeavesOldContentUntilTheNextOpenClosesIt) {
  temp_dir dir;
  write_text(dir.path + "keep.txt", "old");
  // Writing goes to a separate file, and the target is replaced only when the output is closed.
  ASSERT_TRUE(ouf_open(dir.path + "keep.txt", file_kind_text, 1, "no-copyright-string"));
  ouf() << "new body";
  // Not closed yet (as after a crash while saving): the target is untouched.
  EXPECT_EQ(read_text(dir.path + "keep.txt"), "old");
  // The next ouf_open closes it: the whole file is in place, body included.
  ASSERT_TRUE(ouf_open(dir.path + "other.txt", file_kind_text, 2, "no-copyright-string"));
  EXPECT_EQ(read_text(dir.path + "keep.txt"), "I\n1 version\nnew body");
  ouf() << "second";
  EXPECT_EQ(ouf_close(true), 0);
  EXPECT_EQ(read_text(dir.path + "other.txt"), "I\n2 version\nsecond");
  // With nothing open, ouf_close reports EBADF.
  EXPECT_EQ(ouf_close(true), EBADF);  // nothing open any more
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    names.push_back(e.path().filename());
  }
  // Only keep.txt and other.txt may remain, so the file the writes went to must be gone.
  EXPECT_EQ(names.size(), 2u) << "a temporary file was left behind";
}

}  // namespace
