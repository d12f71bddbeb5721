/*
 * Tests how the installer reads its manifest: the directory.txt grammar, clamping of number
 * fields, size and count bounds, header checks, the platform rule, the DVD version file, and a
 * three-version DVD read back and expanded. Each test writes files into a temp_tree and points
 * globals such as dest_dir_path, dvd_path, temp_folder and version_name at it. It then inspects
 * the global work_list, manifest_state or version_name that the reader leaves behind. alert_record
 * swaps in a recording alert handler for its lifetime, so refusals are checked by kind and first
 * line instead of being shown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_alert.h"
#include "dvd_fixture.h"
#include "test_util.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

// Headers shows which values each of the three lines may take. This one is accepted, so every
// grammar row is read to its end.
const std::string header = "I\n900 test manifest\nINSTALLER\n";

// Returns read_manifest's state; these tests treat 3 as accepted and 2 as refused with an empty
// work_list.
int read_text_manifest(const temp_tree& t, const std::string& text) {
  put_file(t / "directory.txt", text);
  dest_dir_path = t / "dest/";
  return read_manifest(t / "directory.txt", "test");
}

// "path:entries" per history, joined with "|".
std::string histories() {
  // For the grammar table's example this gives "Volarix 9/Resources/fonts/a.txf:2|…", because the
  // two a.txf lines form one history of two entries.
  std::string out;
  for (const FileHistory& h : work_list) {
    out += (out.empty() ? "" : "|") + h.back().path + ":" + std::to_string(h.size());
  }
  return out;
}

// Hex MD5 text, the form that FILE lines carry and that sig_want holds after reading.
std::string md5_of(const std::string& s) {
  return md5_text(s.data(), s.size());
}

// Records the alerts raised while it lives instead of showing them.
struct alert_record {
  // Static, so the captureless handler lambda can reach them, and shared by every live recorder.
  static inline std::vector<std::string> first_lines;
  static inline std::vector<int> kinds;
  alert_record() {
    first_lines.clear();
    kinds.clear();
    // Of the four texts only the first line is kept, which is what the refusal prefixes match.
    alert_handlers.report = [](const std::string(&texts)[4], const std::string&, int kind) {
      first_lines.push_back(texts[0]);
      kinds.push_back(kind);
    };
  }
  // Clears the handler so alerts after the test are no longer recorded here.
  ~alert_record() { alert_handlers.report = nullptr; }
  std::string only_alert() const {
    // Exactly one alert of kind t_alert; a second alert or a t_exit alert fails the test.
    EXPECT_EQ(kinds, std::vector<int>{t_alert});  // outside input never ends the program
    // With no alert it returns "", which then fails the prefix check in expect_refused.
    return first_lines.empty() ? "" : first_lines[0];
  }
};

// A manifest that passes a bound is refused whole, with an alert naming why.
void expect_refused(const std::string& label, int state, const alert_record& alerts,
                    const std::string& alert_start) {
  EXPECT_EQ(state, 2) << label;
  EXPECT_TRUE(work_list.empty()) << label;
  // rfind with position 0 succeeds only when alert_start is a prefix of the first line.
  EXPECT_EQ(alerts.only_alert().rfind(alert_start, 0), 0u) << label << ": " << alerts.only_alert();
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
      {"the installer's own files are skipped",
       "DIR Volarix 9/\nFILE 0 0 0 1 1 s .volarix-record\nFILE 0 0 0 1 1 s "
       ".volarix-download/a.zip\n"
       "FILE 0 0 0 1 1 s Resources/.vxtmp-Ab12Cd\nFILE 0 0 0 1 1 s .volarix-record.txt\n"
       "FILE 0 0 0 1 1 s Resources/.vxtmp-a-longer-name\nDIR   \nFILE 0 0 0 1 1 s "
       ".volarix-record\n",
       "Volarix 9/.volarix-record.txt:1|Volarix 9/Resources/.vxtmp-a-longer-name:1"},
  };
  // Rows traced: DIRECTORY, FILES and the bare keywords are ignored. \r, \r\n and \n all end
  // lines, and a final line without one is still read. Trailing blanks after DIR stay in the path,
  // and a blank-only DIR clears the prefix. A path that recurs after another path starts a new
  // history. Paths with a ".." component or an absolute DIR are dropped, and "..b" is kept. The
  // installer's own names are dropped, while longer look-alikes are kept.
  for (const row& r : rows) {
    temp_tree t;
    EXPECT_EQ(read_text_manifest(t, header + r.body), 3) << r.label;
    EXPECT_EQ(histories(), r.want) << r.label;
  }
}

TEST(ReadManifest, FieldsAndClamping) {
  temp_tree t;
  // Line a is read with kind 7, platform 9 and aux 5; line b with negative values. The checks
  // below show each clamped value.
  ASSERT_EQ(read_text_manifest(t, header + "FILE 7 9 5 12 34 GONE a\nFILE -3 -1 -2 1 2 s b\n"), 3);
  ASSERT_EQ(work_list.size(), 2u);
  const ManifestEntry& a = work_list[0][0];
  // 7 is clamped down to 4 and 9 down to 6, while aux_number stays at 5. Negative kinds and
  // platforms on line b become 0.
  EXPECT_EQ(a.kind_code, 4);
  EXPECT_EQ(a.platform, 6);
  EXPECT_EQ(a.aux_number, 5);
  EXPECT_EQ(a.download_kb, 12.0f);
  EXPECT_EQ(a.disk_kb, 34.0f);
  EXPECT_EQ(a.sig_want, "GONE");
  // Before any scan of the destination, the file's present signature is "NONE".
  EXPECT_EQ(a.sig_have, "NONE");
  EXPECT_EQ(work_list[1][0].kind_code, 0);
  EXPECT_EQ(work_list[1][0].platform, 0);
  EXPECT_EQ(total_disk_kb, 2.0f);  // GONE entries never count
}

// Sizes are read in 64 bits and checked: a size that used to wrap (10^18 KB
// read as a negative number, so the file looked installed) or that is
// negative or not a number refuses the manifest.
TEST(ReadManifest, Sizes) {
  struct row {
    std::string sizes;  // the download and disk fields
    bool accepted;
    float download_kb = 0, disk_kb = 0;
  } rows[] = {
      {"12 34", true, 12.0f, 34.0f},
      {"+7 -0", true, 7.0f, 0.0f},
      {"4294967297 1", true, 4294967297.0f, 1.0f},  // wrapped to 1 in 32 bits
      {"1000000000000 1000000000000", true, 1e12f, 1e12f},
      {"1000000000000000000 1", false},
      {"1 1000000000000000000", false},
      {"1 99999999999999999999999999", false},
      {"1000000000001 1", false},
      {"-5 1", false},
      {"1 -1", false},
      {"12a 1", false},
      {"1 0x10", false},
  };
  // 10^12 KB is accepted and 10^12 + 1 is refused, so the bound includes its end. A leading "+"
  // and "-0" are accepted; trailing letters and hex are refused.
  for (const row& r : rows) {
    temp_tree t;
    alert_record alerts;
    const int state = read_text_manifest(
        t, header + "FILE 0 0 0 1 1 GONE first\nFILE 0 0 0 " + r.sizes + " s a\n");
    if (!r.accepted) {
      expect_refused(r.sizes, state, alerts, "The directory text file gives an impossible");
      continue;
    }
    EXPECT_EQ(state, 3) << r.sizes;
    ASSERT_EQ(work_list.size(), 2u) << r.sizes;
    EXPECT_EQ(work_list[1][0].download_kb, r.download_kb) << r.sizes;
    EXPECT_EQ(work_list[1][0].disk_kb, r.disk_kb) << r.sizes;
  }
}

// The bounds on the manifest's size, its entry count and its stored text
// (a DIR text is repeated in every path below it), with small limits.
TEST(ReadManifest, Bounds) {
  // Eleven entries, f0 to f10, each with a real MD5.
  const std::string line = "FILE 0 0 0 1 1 " + md5_of("x") + " ";
  std::string many;
  for (int i = 0; i < 11; ++i) many += line + "f" + std::to_string(i) + "\n";
  const std::string long_dir = "DIR " + std::string(900, 'd') + "/\n";
  struct row {
    const char* label;
    std::string body;
    // The limits are the byte count, the entry count and the stored path text, in that order, as
    // the rows show.
    manifest_limits limits;
    std::string alert;  // empty: accepted
  } rows[] = {
      {"within every bound", many, {2000, 11, 2000}, ""},
      {"file over its size",
       many + "\n",
       {header.size() + many.size(), 100, 4000},
       "The directory text file is larger than "},
      {"one entry too many", many, {4000, 10, 4000}, "The directory text file lists more than 10"},
      {"a long DIR repeated",
       long_dir + line + "a\n" + line + "b\n" + line + "c\n",
       {4000, 100, 2000},
       "The directory text file holds too much path text!"},
      {"a path without a file name",
       line + "a\nDIR d/\nFILE 0 0 0 1 1 s\n",
       {4000, 100, 4000},
       "I am reading the directory text file and found a path that has no file!"},
      {"no DIR and no name",
       "FILE 0 0 0 1 1 s\n",
       {4000, 100, 4000},
       "I am reading the directory text file and found a path that has no file!"},
  };
  for (const row& r : rows) {
    temp_tree t;
    alert_record alerts;
    put_file(t / "directory.txt", header + r.body);
    const int state = parse_manifest(t / "directory.txt", "test", r.limits);
    if (r.alert.empty()) {
      EXPECT_EQ(state, 3) << r.label;
      EXPECT_TRUE(alerts.kinds.empty()) << r.label;
    } else {
      expect_refused(r.label, state, alerts, r.alert);
    }
  }
}

// The real size bound, on a sparse file that takes no disk space.
TEST(ReadManifest, FileOverTheSizeBoundIsRefused) {
  temp_tree t;
  alert_record alerts;
  put_file(t / "directory.txt", header + "FILE 0 0 0 1 1 s a\n");
  // truncate extends the file sparsely to one byte past manifest_max_bytes, which the alert
  // reports as 256 MB.
  ASSERT_EQ(truncate((t / "directory.txt").c_str(), manifest_max_bytes + 1), 0);
  expect_refused("sparse", read_manifest(t / "directory.txt", "test"), alerts,
                 "The directory text file is larger than 256 MB!");
}

// A manifest archive that expands past its bound is refused with its own
// alert (never the program-ending one) and the manifest becomes unusable.
TEST(ReadManifest, ArchiveExpandingPastItsBound) {
  temp_tree t;
  // expand_manifest_zip puts directory.txt into temp_folder.
  temp_folder = t / "tmp/";
  mkdir(temp_folder.c_str(), 0755);
  const std::string text = header + std::string(5000, '\n');
  member_spec member;
  member.name = "directory.txt";
  member.data = text;
  ASSERT_EQ(write_zip(t / "m.zip", {member}), 0);
  struct row {
    uint64_t bound;
    int result;
  } rows[] = {{4999 + header.size(), err_member_too_large}, {text.size(), 0}};
  for (const row& r : rows) {
    alert_record alerts;
    // Reset for each row, so a refusal can only show up as the 2 set by that row.
    manifest_state = 0;
    // t_exit is passed, yet only_alert still requires the alert to be t_alert.
    EXPECT_EQ(expand_manifest_zip(t / "m.zip", t_exit, r.bound), r.result) << r.bound;
    if (r.result == 0) {
      EXPECT_EQ(read_text(temp_folder + "directory.txt"), text);
      EXPECT_EQ(manifest_state, 0);
      EXPECT_TRUE(alerts.kinds.empty());
    } else {
      EXPECT_EQ(manifest_state, 2);
      EXPECT_EQ(alerts.only_alert(),
                "The directory text file is larger than " + std::to_string(r.bound) + " bytes!");
      // A refused expansion leaves no directory.txt behind.
      EXPECT_NE(access((temp_folder + "directory.txt").c_str(), F_OK), 0);
    }
  }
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

TEST(ReadManifest, AMissingManifestIsUnusable) {
  temp_tree t;
  alert_record alerts;
  expect_refused("missing", read_manifest(t / "missing.txt", "m"), alerts,
                 "I tried to read a directory file that does not exist!");
}

TEST(PlatformRule, Table) {
  // Indexed [platform][os - 1]. Platform 0 applies to OS 1 to 3, platforms 1 to 3 to one OS each,
  // 4 and 5 to none, and 6 only to OS 3.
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
      // A huge file is read only so far: the line cut there and what follows
      // are not taken.
      {"I\n900 x\nDVD\nVERSION A\r\nVERSION " + std::string(dvd_version_max_bytes, 'x') +
           "\nVERSION B\n",
       true, "A"},
      {"I\n900 x\nDVD\nVERSIONS no\n\tVERSION\tA b", true, "A b"},
  };
  for (const row& r : rows) {
    temp_tree t;
    put_file(t / "dvd_version.txt", r.text);
    dvd_path = t.root();
    // Reset per row, so the rows without a VERSION line can show the value left untouched.
    version_name = not_yet_scanned;
    EXPECT_EQ(read_dvd_version(), r.accepted) << r.text;
    EXPECT_EQ(version_name, r.name) << r.text;
  }
}

// Three versions of a small tree read back into the expected histories, and
// every archive expands to the file whose MD5 the manifest names.
TEST(MakeDvd, RoundTripOfThreeVersions) {
  temp_tree t;
  // b.txt never changes and keeps one entry. bin/tool vanishes in version 2 and old.txt in version
  // 3, and each gains a GONE entry. lnk is a link to b.txt.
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
  // 3 is the accepted state, as in read_text_manifest, and version_name then names the last
  // version.
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(version_name, "Volarix 10");
  dest_dir_path = t / "x/";  // the expansions below go here, and links may not leave it
  const std::map<std::string, std::vector<std::string>> want = {{"a.txt", {"A1", "A2", "A3"}},
                                                                {"b.txt", {"B1"}},
                                                                {"sub/c.txt", {"C1", "C3"}},
                                                                {"old.txt", {"O1", "GONE"}},
                                                                {"bin/tool", {"T1", "GONE"}},
                                                                {"Global Scenery/g.dat", {"G2"}},
                                                                {"lnk", {"B1"}}};
  ASSERT_EQ(work_list.size(), want.size());
  for (const auto& [rel, contents] : want) {
    // A negative result means no history has that path.
    const int h = history_of(rel);
    ASSERT_GE(h, 0) << rel;
    const FileHistory& history = work_list[static_cast<size_t>(h)];
    ASSERT_EQ(history.size(), contents.size()) << rel;
    for (size_t i = 0; i < contents.size(); ++i) {
      // lnk's history holds B1's MD5, the content it points at.
      EXPECT_EQ(history[i].sig_want, contents[i] == "GONE" ? "GONE" : md5_of(contents[i])) << rel;
    }
    const ManifestEntry& e = history.back();
    EXPECT_EQ(e.path, "Volarix 10/" + rel);
    if (e.sig_want == "GONE") continue;
    // Files under Global Scenery are stored as .7z, and all others as .zip.
    const std::string ext = rel.find("Global Scenery") != std::string::npos ? ".7z" : ".zip";
    // The target is emptied first, so the signature checked below can only come from the
    // expansion.
    put_file(t / "x/" + rel, "");
    expand_outcome out =
        expand_file_job(dvd_path + version_name + "/" + e.path + ext, t / "x/" + rel, e.sig_want);
    EXPECT_EQ(out.result, 0) << rel;
    std::string sig;
    EXPECT_EQ(file_signature(t / "x/" + rel, sig), 0);
    EXPECT_EQ(sig, e.sig_want) << rel;
  }
}
