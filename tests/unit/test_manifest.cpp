#include <gtest/gtest.h>

#include "QKutils/Files/signature.h"
#include "dvd_fixture.h"

namespace {

const std::string header = "I\n900 test manifest\nINSTALLER\n";

int read_text_manifest(const temp_tree& t, const std::string& text) {
  put_file(t / "directory.txt", text);
  dest_dir_path = t / "dest/";
  return read_manifest(t / "directory.txt", "test");
}

// "path:entries" per history, joined with "|".
std::string histories() {
  std::string out;
  for (const FileHistory& h : work_list) {
    out += (out.empty() ? "" : "|") + h.back().path + ":" + std::to_string(h.size());
  }
  return out;
}

std::string md5_of(const std::string& s) {
  return md5_text(s.data(), s.size());
}

}  // namespace

TEST(ReadManifest, GrammarTable) {
  struct row {
    const char* label;
    std::string body;
    std::string want;
  } rows[] = {
      {"example",
       "DIR Volarix 9/Resources/\nFILE 0 0 0 120 250 " + md5_of("1") +
           " fonts/a.txf\nFILE 0 0 0 121 252 " + md5_of("2") +
           " fonts/a.txf\nFILE 0 3 0 900 2100 " + md5_of("3") +
           " app/engine.bin\nFILE 0 0 0 0 0 GONE old/readme.txt\n",
       "Volarix 9/Resources/fonts/a.txf:2|Volarix 9/Resources/app/engine.bin:1|"
       "Volarix 9/Resources/old/readme.txt:1"},
      {"keywords need a blank",
       "DIRECTORY x/\nFILE\nDIR\nFILES 0 0 0 1 1 s no\nFILE 0 0 0 1 1 s a.txt\n", "a.txt:1"},
      {"line ends",
       "DIR d/\r\rFILE 0 0 0 1 1 s a\r\n\r\n  FILE\t0 0 0 1 1 s b c\nFILE 0 0 0 1 1 s z",
       "d/a:1|d/b c:1|d/z:1"},
      {"trailing blanks of DIR", "DIR d/  \nFILE 0 0 0 1 1 s x\n", "d/  x:1"},
      {"DIR with blanks only", "DIR d/\nDIR   \nFILE 0 0 0 1 1 s x\n", "x:1"},
      {"non-consecutive paths", "FILE 0 0 0 1 1 s a\nFILE 0 0 0 1 1 s b\nFILE 0 0 0 1 1 t a\n",
       "a:1|b:1|a:1"},
      {"empty body", "", ""},
      {"paths leaving the destination are skipped",
       "DIR ../\nFILE 0 0 0 1 1 GONE x\nDIR /etc/\nFILE 0 0 0 1 1 GONE y\nDIR a/../../\n"
       "FILE 0 0 0 1 1 GONE z\nDIR a/..b/\nFILE 0 0 0 1 1 GONE w\nFILE 0 0 0 1 1 GONE ..\n",
       "a/..b/w:1"},
  };
  for (const row& r : rows) {
    temp_tree t;
    EXPECT_EQ(read_text_manifest(t, header + r.body), 3) << r.label;
    EXPECT_EQ(histories(), r.want) << r.label;
  }
}

TEST(ReadManifest, FieldsAndClamping) {
  temp_tree t;
  ASSERT_EQ(read_text_manifest(t, header + "FILE 7 9 5 12 34 GONE a\nFILE -3 -1 -2 1 2 s b\n"), 3);
  ASSERT_EQ(work_list.size(), 2u);
  const ManifestEntry& a = work_list[0][0];
  EXPECT_EQ(a.kind_code, 4);
  EXPECT_EQ(a.platform, 6);
  EXPECT_EQ(a.aux_number, 5);
  EXPECT_EQ(a.download_kb, 12.0f);
  EXPECT_EQ(a.disk_kb, 34.0f);
  EXPECT_EQ(a.sig_want, "GONE");
  EXPECT_EQ(a.sig_have, "NONE");
  EXPECT_EQ(work_list[1][0].kind_code, 0);
  EXPECT_EQ(work_list[1][0].platform, 0);
  EXPECT_EQ(total_disk_kb, 2.0f);  // GONE entries never count
}

TEST(ReadManifest, Headers) {
  struct row {
    std::string text;
    int want;
  } rows[] = {
      {"I\n840 x\nINSTALLER\n", 3},  {"A\n900 x\nINSTALLER\n", 3}, {"I\n901 x\nINSTALLER\n", 2},
      {"I\n900 x\nINSTALLERS\n", 2}, {"X\n900 x\nINSTALLER\n", 2}, {"I\n900 x\nDVD\n", 2},
  };
  for (const row& r : rows) {
    temp_tree t;
    EXPECT_EQ(read_text_manifest(t, r.text + "FILE 0 0 0 1 1 s a\n"), r.want) << r.text;
    if (r.want == 2) {
      EXPECT_TRUE(work_list.empty()) << r.text;
    }
  }
}

TEST(ReadManifestDeathTest, PathWithoutFileNameEndsTheProgram) {
  temp_tree t;
  EXPECT_DEATH(read_text_manifest(t, header + "DIR d/\nFILE 0 0 0 1 1 s\n"), "");
  EXPECT_DEATH(read_text_manifest(t, header + "FILE 0 0 0 1 1 s\n"), "");  // no DIR, no name
  EXPECT_DEATH(read_manifest(t / "missing.txt", "m"), "");
}

TEST(PlatformRule, Table) {
  const bool want[7][3] = {{true, true, true},   {true, false, false},  {false, true, false},
                           {false, false, true}, {false, false, false}, {false, false, false},
                           {false, false, true}};
  for (int p = 0; p < 7; ++p) {
    for (int os = 1; os <= 3; ++os) EXPECT_EQ(platform_applies(p, os), want[p][os - 1]) << p << os;
  }
}

TEST(DvdVersion, LastVersionLineWins) {
  struct row {
    std::string text;
    bool accepted;
    std::string name;
  } rows[] = {
      {"I\n900 x\nDVD\nVERSION Volarix 9\nOTHER\n  VERSION Volarix 10 \n", true, "Volarix 10 "},
      {"I\n900 x\nDVD\nNOTE nothing\n", true, not_yet_scanned},
      {"I\n900 x\nDVD\nVERSION\n", true, ""},
      {"I\n840 x\nDVD\nVERSION v\n", false, not_yet_scanned},
  };
  for (const row& r : rows) {
    temp_tree t;
    put_file(t / "dvd_version.txt", r.text);
    dvd_path = t.root();
    version_name = not_yet_scanned;
    EXPECT_EQ(read_dvd_version(), r.accepted) << r.text;
    EXPECT_EQ(version_name, r.name) << r.text;
  }
}

// Three versions of a small tree read back into the expected histories, and
// every archive expands to the file whose MD5 the manifest names.
TEST(MakeDvd, RoundTripOfThreeVersions) {
  temp_tree t;
  make_test_dvd(t, {{{"a.txt", "A1"},
                     {"b.txt", "B1"},
                     {"sub/c.txt", "C1"},
                     {"old.txt", "O1"},
                     {"bin/tool", "T1"}},
                    {{"a.txt", "A2"},
                     {"b.txt", "B1"},
                     {"sub/c.txt", "C1"},
                     {"old.txt", "O1"},
                     {"Global Scenery/g.dat", "G2"}},
                    {{"a.txt", "A3"},
                     {"b.txt", "B1"},
                     {"sub/c.txt", "C3"},
                     {"Global Scenery/g.dat", "G2"},
                     {"lnk", "->b.txt"}}});
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(version_name, "Volarix 10");
  const std::map<std::string, std::vector<std::string>> want = {{"a.txt", {"A1", "A2", "A3"}},
                                                                {"b.txt", {"B1"}},
                                                                {"sub/c.txt", {"C1", "C3"}},
                                                                {"old.txt", {"O1", "GONE"}},
                                                                {"bin/tool", {"T1", "GONE"}},
                                                                {"Global Scenery/g.dat", {"G2"}},
                                                                {"lnk", {"B1"}}};
  ASSERT_EQ(work_list.size(), want.size());
  for (const auto& [rel, contents] : want) {
    const int h = history_of(rel);
    ASSERT_GE(h, 0) << rel;
    const FileHistory& history = work_list[static_cast<size_t>(h)];
    ASSERT_EQ(history.size(), contents.size()) << rel;
    for (size_t i = 0; i < contents.size(); ++i) {
      EXPECT_EQ(history[i].sig_want, contents[i] == "GONE" ? "GONE" : md5_of(contents[i])) << rel;
    }
    const ManifestEntry& e = history.back();
    EXPECT_EQ(e.path, "Volarix 10/" + rel);
    if (e.sig_want == "GONE") continue;
    const std::string ext = rel.find("Global Scenery") != std::string::npos ? ".7z" : ".zip";
    put_file(t / "x/" + rel, "");
    expand_outcome out =
        expand_file_job(dvd_path + version_name + "/" + e.path + ext, t / "x/" + rel, e.sig_want);
    EXPECT_EQ(out.result, 0) << rel;
    std::string sig;
    EXPECT_EQ(file_signature(t / "x/" + rel, sig), 0);
    EXPECT_EQ(sig, e.sig_want) << rel;
  }
}
