/*
 * Checks file_signature against fixed digest texts and a missing file, and checks that md5_stream
 * fed in uneven chunks matches md5_text over the whole buffer.
 */
#include <gtest/gtest.h>

#include "QKutils/Files/signature.h"
#include "temp_tree.h"

TEST(FileSignature, KnownDigestsAndMissingFile) {
  temp_tree t;
  put_file(t / "empty", "");
  put_file(t / "abc", "abc");
  std::string sig = "unchanged";
  // A missing file returns an error code and must leave sig as it was.
  EXPECT_EQ(file_signature(t / "missing", sig), 20006);
  EXPECT_EQ(sig, "unchanged");
  ASSERT_EQ(file_signature(t / "empty", sig), 0);
  EXPECT_EQ(sig, "d41d8cd98f00b204e9800998ecf8427e");
  ASSERT_EQ(file_signature(t / "abc", sig), 0);
  EXPECT_EQ(sig, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Stream, ChunksGiveTheWholeDigest) {
  std::string data(1 << 20, 'q');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131);
  md5_stream md5;
  // 1 << 20 is 13 chunks of 77777 plus a last one of 37475 bytes, so the partial tail is covered.
  for (size_t at = 0; at < data.size(); at += 77777)
    md5.update(data.data() + at, std::min<size_t>(77777, data.size() - at));
  EXPECT_EQ(md5.finish(), md5_text(data.data(), data.size()));
}
