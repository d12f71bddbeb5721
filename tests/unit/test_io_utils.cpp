/*
 * Tests of the file layer's helpers: splitting off a path's last component, fixing a path's letter
 * case against what is on disk, the optical-disc check, folder listings with their kinds, the file
 * operations that return error numbers, the atomic writer, and the texts shown for error codes.
 * Each test makes its files in its own temp_dir, so nothing outside that folder is touched, and
 * the expected numbers are the values the helpers return, with 0 for success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenH/qk_string.h"
#include "test_util.h"

namespace {

TEST(SplitLastComponent, Examples) {
  struct row {
    const char* path;
    const char* last;
    const char* folder;
  };
  // A trailing "/" stays on the component it ends, and the folder part keeps its own: "/home/u/"
  // gives "u/" and "/home/", a name without any slash is all last component, and "/" alone is all
  // folder.
  const row rows[] = {{"/home/u/", "u/", "/home/"},
                      {"/home/", "home/", "/"},
                      {"/", "", "/"},
                      {"abc", "abc", ""},
                      {"", "", ""},
                      {"/a/b.txt", "b.txt", "/a/"},
                      {"a/", "", "a/"},
                      {"ab/", "ab/", ""}};
  for (const row& r : rows) {
    path_parts p = split_last_component(r.path);
    EXPECT_EQ(p.last, r.last) << r.path;
    EXPECT_EQ(p.folder, r.folder) << r.path;
  }
}

// fix_path_case rewrites the string in place, replacing each component with the spelling found on
// disk when the two differ only in case.
TEST(FixPathCase, ResolvesComponentsOnDisk) {
  temp_dir dir;
  std::filesystem::create_directories(dir.path + "sim/Resources");
  write_text(dir.path + "sim/Resources/foo.txt", "x");

  std::string path = dir.path + "sim/resources/Foo.TXT";
  fix_path_case(path);
  EXPECT_EQ(path, dir.path + "sim/Resources/foo.txt");

  std::filesystem::remove(dir.path + "sim/Resources/foo.txt");
  path = dir.path + "sim/resources/Foo.TXT";
  fix_path_case(path);
  EXPECT_EQ(path, dir.path + "sim/Resources/Foo.TXT");  // the walk stops at the missing file

  // A folder path keeps its final "/" after its case is fixed.
  path = dir.path + "SIM/";
  fix_path_case(path);
  EXPECT_EQ(path, dir.path + "sim/");
}

// With both "data" and "DATA" on disk, the component spelled exactly as given wins, and only then
// is "X" matched to "x" inside it.
TEST(FixPathCase, PrefersTheExactSpelling) {
  temp_dir dir;
  std::filesystem::create_directories(dir.path + "data");
  std::filesystem::create_directories(dir.path + "DATA");
  write_text(dir.path + "DATA/x", "1");
  std::string path = dir.path + "DATA/X";
  fix_path_case(path);
  EXPECT_EQ(path, dir.path + "DATA/x");
}

// Only an ISO 9660 or UDF file system counts as an optical disc; a folder of
// an ordinary one, or a path that is not there, does not.
TEST(OpticalDisc, OrdinaryFoldersAreNot) {
  temp_dir dir;
  EXPECT_FALSE(on_optical_disc(dir.path));
  EXPECT_FALSE(on_optical_disc(dir.path + "missing/"));
}

// The hidden file is left out of the count of 5, and the order ignores case, so "A.obj" comes
// before "ab" and "b.txt".
TEST(ListFolder, SortsCaseInsensitivelyAndDropsHidden) {
  temp_dir dir;
  write_text(dir.path + "b.txt", "");
  write_text(dir.path + "A.obj", "");
  write_text(dir.path + ".hidden", "");
  write_text(dir.path + "ab", "");
  std::filesystem::create_directories(dir.path + "c");
  std::filesystem::create_directories(dir.path + "maps.obj");
  std::vector<std::string> names;
  std::vector<int> kinds;
  EXPECT_EQ(list_folder(dir.path, list_all, names, kinds), 5);
  EXPECT_EQ(names, (std::vector<std::string>{"A.obj", "ab", "b.txt", "c", "maps.obj"}));
  // Kinds follow the extension even for a folder ("maps.obj" is 7, like the file "A.obj"); the
  // plain folder "c" is 1 and "ab", which has no extension, is 0.
  EXPECT_EQ(kinds, (std::vector<int>{7, 0, 19, 1, 7}));

  // list_folders keeps kind 1 only, so a folder whose name has a known extension is not listed as
  // a folder.
  EXPECT_EQ(list_folder(dir.path, list_folders, names, kinds), 1);  // maps.obj is kind 7
  EXPECT_EQ(names, std::vector<std::string>{"c"});

  // A folder that is not there gives 0 and leaves the lists empty, even though they held "c" from
  // the call before.
  EXPECT_EQ(list_folder(dir.path + "missing/", list_all, names, kinds), 0);
  EXPECT_TRUE(names.empty());
}

// Extensions match whatever their case; an unknown extension and a name without a dot both give
// -1, while ".txt" counts as an extension.
TEST(ListFolder, ExtensionKinds) {
  const std::pair<const char*, int> rows[] = {
      {"a.bmp", 2},  {"a.PNG", 2},  {"a.acf", 3},  {"a.afl", 4},  {"a.wpn", 5},  {"a.wav", 6},
      {"a.obj", 7},  {"a.fdr", 8},  {"a.sit", 9},  {"a.smo", 10}, {"a.fms", 11}, {"a.tra", 13},
      {"a.car", 14}, {"a.spa", 15}, {"a.reg", 16}, {"a.dsf", 17}, {"a.hgt", 18}, {"a.TxT", 19},
      {"a.jpg", -1}, {"txt", -1},   {".txt", 19}};
  for (const auto& [name, kind] : rows) EXPECT_EQ(extension_kind(name), kind) << name;
}

// The threadsafe style runs the death test in a freshly started child; EXPECT_DEATH matches the
// child's stderr, so stdout_to_stderr runs first in the child, where the message is expected.
TEST(ListFolderDeath, FolderWithoutSlashIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> names;
  std::vector<int> kinds;
  EXPECT_DEATH(stdout_to_stderr(); list_folder("/tmp", list_all, names, kinds),
                                   "Working path does not appear to be a directory!");
}

// The results are the system's error numbers: 2 when a path is not there, 17 when the folder
// already exists, 39 when a folder is not empty.
TEST(FileOps, ErrorNumbers) {
  temp_dir dir;
  // The umask is set to 022 so that the 0755 check below does not depend on the mask of whoever
  // runs the tests, and the old mask is put back after the check.
  mode_t old_mask = umask(022);
  EXPECT_EQ(make_folder(dir.path + "a/b/"), 2);
  EXPECT_EQ(make_folder(dir.path + "a/"), 0);
  EXPECT_EQ(make_folder(dir.path + "a/"), 17);
  struct stat st;
  ASSERT_EQ(stat((dir.path + "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  umask(old_mask);

  std::string empty;
  // An empty path deletes nothing and reads as a name that is not there (2).
  EXPECT_EQ(delete_file(empty), 2);

  write_text(dir.path + "a/f", "x");
  std::string folder = dir.path + "a/";
  // delete_file removes folders as well as files, but only empty ones; the file comes out first,
  // and a second delete of it gives 2.
  EXPECT_EQ(delete_file(folder), 39);  // not empty
  std::string file = dir.path + "a/f";
  EXPECT_EQ(delete_file(file), 0);
  EXPECT_EQ(delete_file(file), 2);
  EXPECT_EQ(delete_file(folder), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "a"));

  write_text(dir.path + "old", "x");
  // rename_file takes the folder and two names inside it; once "old" is gone, a second rename
  // gives 2.
  EXPECT_EQ(rename_file(dir.path, "old", "new"), 0);
  EXPECT_EQ(rename_file(dir.path, "old", "new"), 2);
  EXPECT_TRUE(file_exists(dir.path + "new"));
  // Nothing of the new name is ever replaced: an empty folder, a link.
  ASSERT_EQ(mkdir((dir.path + "empty").c_str(), 0755), 0);
  ASSERT_EQ(symlink("elsewhere", (dir.path + "link").c_str()), 0);
  // Each taken name is refused with EEXIST, and "new" is still in place afterwards.
  for (const char* taken : {"empty", "link"}) {
    EXPECT_EQ(rename_file(dir.path, "new", taken), EEXIST) << taken;
    EXPECT_TRUE(file_exists(dir.path + "new")) << taken;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "link"));
  EXPECT_FALSE(file_exists(dir.path));  // a folder is not a file
}

// Until commit the target keeps its old content, because the writer's bytes go to a temporary file
// whose name starts with temp_file_prefix.
TEST(AtomicWriter, ReplacesOnlyOnCommit) {
  temp_dir dir;
  const std::string target = dir.path + "f.txt";
  write_text(target, "old");
  {
    atomic_writer w;
    ASSERT_EQ(w.open(target), 0);
    ASSERT_EQ(w.write("new", 3), 0);
    EXPECT_EQ(read_text(target), "old");
    EXPECT_TRUE(starts_with(split_last_component(w.temp_path()).last, temp_file_prefix));
  }  // destroyed without commit
  EXPECT_EQ(read_text(target), "old");
  // Only f.txt is left in the folder, so destroying the writer without commit removed its
  // temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(write_file_atomic(target, "new", true), 0);
  EXPECT_EQ(read_text(target), "new");
  // A target whose folder does not exist fails with 2.
  EXPECT_EQ(write_file_atomic(dir.path + "missing/f", "x", false), 2);
}

TEST(ErrorText, EveryRow) {
  const std::string unknown = "Unknown error occurred (";
  // The fallback text for a code with no text of its own carries the code itself, as in "Unknown
  // error occurred (110)".
  auto is_unknown = [&](int code) {
    return error_text(code) == unknown + std::to_string(code) + ")";
  };

  // The program's own codes: every one from 20001 to the highest has its own
  // text, apart from 20013, which was never given one.  The highest is found,
  // not listed, so a code added later is covered as soon as it has a row.
  int highest = 20000;
  // Scanning every code up to 21000 finds the last one that has a text, so a code added later is
  // checked here as soon as it has one.
  for (int code = 20001; code <= 21000; ++code) {
    if (!is_unknown(code)) highest = code;
  }
  // err_not_regular must be among the codes that have a text.
  EXPECT_GE(highest, static_cast<int>(err_not_regular));
  std::vector<std::string> texts;
  // Texts are gathered in one list shared by the program's codes and the system's numbers, so no
  // text may appear twice across both groups.
  auto first_time = [&](const std::string& text) {
    for (const std::string& t : texts) {
      if (t == text) return false;
    }
    texts.push_back(text);
    return true;
  };
  for (int code = 20001; code <= highest; ++code) {
    if (code == 20013) continue;
    const std::string text = error_text(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_FALSE(is_unknown(code)) << code;
    EXPECT_TRUE(first_time(text)) << code << " shares its text: " << text;
  }

  // The operating system's numbers: 1 to 39 but 15 and 26, and 84, have their
  // own texts, none of them a program code's; every other number is unknown.
  for (int code = -5; code <= 200; ++code) {
    // For example, 15 and 26 are inside 1 to 39 but have no text of their own, and 84 stands
    // outside that range but has one.
    const bool has_row = (code >= 1 && code <= 39 && code != 15 && code != 26) || code == 84;
    EXPECT_EQ(is_unknown(code), !has_row) << code;
    if (has_row) {
      EXPECT_TRUE(first_time(error_text(code))) << code << " shares its text";
    }
  }

  // Every text word for word (misspellings included), as the user sees it,
  // the newest codes' texts, and numbers that have none.
  const std::pair<int, const char*> rows[] = {
      {20001, "We were unable to open a zip file. It may be missing or damaged"},
      {20002, "We were unable to read from a zip file. It may be missing or damaged"},
      {20003, "We were unable to create a zip file"},
      {20004, "We were unable to write to a zip file. It may be missing or damaged"},
      {20005,
       "We cannot compress a zip file because its source file resource fork is more than 2 GB. "
       "The source file is probably damaged"},
      {20006, "We could not open a file to read from it"},
      {20007, "We were unable to connct to the network due to an internal reconnect error"},
      {20008, "We wre unable to connect to the network due to a bad state error"},
      {20009, "We could not allocate a connection to the network"},
      {20010, "We could not write the incoming file from the web to disk"},
      {20011, "We could not find the server over the network"},
      {20012, "Part of the downloaded zip file is corrupted (the resource fork header is bad)"},
      {1, "Operation not permitted. Perhaps you do not have access to a directory or file system"},
      {2, "No such file or directory"},
      {3, "No such process"},
      {4, "Interrupted system call"},
      {5, "Input/output error"},
      {6, "Device not configured"},
      {7, "Argument list too long"},
      {8, "Exec format error"},
      {9, "Bad file descriptor"},
      {10, "No child processes"},
      {11, "Resource temporarily unavailable"},
      {12, "Out of memory"},
      {13, "Permission denied. Perhaps you do not have access to a directory or file system"},
      {14, "Bad address"},
      {16, "Device busy"},
      {17, "File exists"},
      {18, "Cross-device link"},
      {19, "Operation not supported by device"},
      {20, "Not a directory"},
      {21, "Is a directory"},
      {22, "Invalid argument"},
      {23, "Too many open files in system"},
      {24, "Too many open files"},
      {25, "Inappropriate ioctl for device"},
      {27, "File too large"},
      {28, "No space left on device. Perhaps your hard drive is full"},
      {29, "Illegal seek"},
      {30, "The destination file system is read-only"},
      {31, "Too many links"},
      {32, "Broken pipe"},
      {33, "Numerical argument out of domain"},
      {34, "Result too large"},
      {35, "Resource deadlock avoided"},
      {36, "File name too long"},
      {37, "No locks available"},
      {38, "Function not implemented"},
      {39, "Directory not empty"},
      {84, "Wide character encoding error"},
      {0, "Unknown error occurred (0)"},
      {15, "Unknown error occurred (15)"},
      {26, "Unknown error occurred (26)"},
      {110, "Unknown error occurred (110)"},
      {20013, "Unknown error occurred (20013)"},
      {-100, "Unknown error occurred (-100)"},
      {20016,
       "The archive does not hold the one file it should. It is damaged or has been tampered "
       "with"},
      {20018,
       "The archive holds a link that leads outside the installation. It is damaged or has been "
       "tampered with"},
      {0, "Unknown error occurred (0)"},
      {15, "Unknown error occurred (15)"},
      {26, "Unknown error occurred (26)"},
      {110, "Unknown error occurred (110)"},
      {20013, "Unknown error occurred (20013)"},
      {-100, "Unknown error occurred (-100)"}};
  // Each row compares the whole text, so a single changed character of a message fails its row.
  for (const auto& [code, text] : rows) EXPECT_EQ(error_text(code), text) << code;
}

}  // namespace
