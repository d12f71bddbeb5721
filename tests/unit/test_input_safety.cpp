// Input that must neither hang nor end the installer: entries that are not
// regular files where a file is read (a FIFO, a folder), legal paths that the
// mapped reader refuses (":" or "\" in them, over 499 bytes) reaching the
// file layer from the destination or the home folder, and the settings that
// must be brought into shape when read (a destination without its "/", a
// stream count out of range).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/dvd.h"
#include "QKutils/OOPS_cpp/prefs.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "QKutils/Thread/qk_thread.h"
#include "input_safety_guard.h"
#include "installer/destination.h"
#include "installer/manifest.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "test_util.h"

namespace {

// ---- Entries that are not regular files read as missing, at once ----

// Each reader of the program, pointed at `path` (the entry under test): true
// when it treated the entry as missing or unreadable, as the Parts say for a
// missing file.
struct reader_row {
  const char* reader;
  // Where the odd entry goes, relative to the row's folder.
  const char* entry;
  std::function<bool(const std::string& folder)> reads_as_missing;
};

const reader_row reader_rows[] = {
    {"xmap", "f.txt", [](const std::string& d) { return !xmap(d + "f.txt").exists(); }},
    {"file_signature", "f.txt",
     [](const std::string& d) {
       std::string sig = "unchanged";
       return file_signature(d + "f.txt", sig) == 20006 && sig == "unchanged";
     }},
    {"read_line_pieces", "f.txt",
     [](const std::string& d) {
       bool called = false;
       const bool opened =
           read_line_pieces(d + "f.txt", [&](std::string_view, bool) { called = true; });
       return !opened && !called;
     }},
    {"cpu_count_from", "cpuinfo",
     [](const std::string& d) { return cpu_count_from(d + "cpuinfo") == 1; }},
    {"preferences", "p.prf",
     [](const std::string& d) {
       prefs_file prefs(prefs_file::reading, d + "p.prf");
       return prefs.table().empty();
     }},
    {"check_dvd", "dvd_version.txt", [](const std::string& d) { return !check_dvd(d); }},
    {"read_dvd_version", "dvd_version.txt",
     [](const std::string& d) {
       dvd_path = d;
       const bool read = read_dvd_version();
       dvd_path.clear();
       return !read;
     }},
};

TEST(NonRegularFiles, EveryReaderTakesThemAsMissingWithoutWaiting) {
  log_capture log;
  option_table().clear();
  testing::internal::CaptureStdout();  // alerts take their terminal form here
  testing::internal::CaptureStderr();
  for (const odd_entry kind : {odd_entry::fifo, odd_entry::folder}) {
    for (const reader_row& row : reader_rows) {
      temp_dir dir;
      ASSERT_TRUE(make_odd_entry(dir.path + row.entry, kind));
      const std::string what = std::string(row.reader) + " on " + odd_entry_name(kind);
      within_seconds(10, what, [&] { EXPECT_TRUE(row.reads_as_missing(dir.path)) << what; });
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // A folder once gave a false "mmap() out of memory" alert; no alert at all now.
  EXPECT_EQ(out, "");
  EXPECT_EQ(log.text().find("Mem file error"), std::string::npos);
}

TEST(NonRegularFiles, OpenRegularFileTellsWhy) {
  temp_dir dir;
  write_text(dir.path + "plain", "x");
  ASSERT_TRUE(make_odd_entry(dir.path + "fifo", odd_entry::fifo));
  ASSERT_TRUE(make_odd_entry(dir.path + "folder", odd_entry::folder));
  ASSERT_EQ(symlink("plain", (dir.path + "link").c_str()), 0);
  struct row {
    const char* name;
    int want_errno;  // 0: opens
  };
  const row rows[] = {
      {"plain", 0}, {"link", 0}, {"fifo", EINVAL}, {"folder", EISDIR}, {"none", ENOENT}};
  for (const row& r : rows) {
    within_seconds(10, r.name, [&] {
      errno = 0;
      struct stat st;
      const int fd = open_regular_file(dir.path + r.name, &st);
      if (r.want_errno == 0) {
        EXPECT_GE(fd, 0) << r.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << r.name;
        if (fd >= 0) close(fd);
      } else {
        EXPECT_EQ(fd, -1) << r.name;
        EXPECT_EQ(errno, r.want_errno) << r.name;
      }
    });
  }
}

// ---- Paths that the mapped reader refuses are data elsewhere ----

// A folder path below root whose whole length passes `length` bytes, made of
// components of 100 bytes (a component may not pass 255).
std::string long_folder(const std::string& root, size_t length) {
  std::string path = root;
  while (path.size() <= length) path += std::string(100, 'd') + "/";
  std::filesystem::create_directories(path);
  return path;
}

TEST(PathsAsData, XmapPathProblemNamesWhatTheReaderRefuses) {
  struct row {
    std::string path;
    bool refused;
  };
  const row rows[] = {
      {"/media/u/BACKUP:2020/dvd_version.txt", true},
      {"/home/u/a\\b/f.txt", true},
      {"/" + std::string(498, 'x'), false},  // 499 bytes: accepted
      {"/" + std::string(499, 'x'), true},   // 500 bytes
      {"/opt/Volarix 9/Resources/f.txt", false},
      {"", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(xmap_path_problem(r.path) != nullptr, r.refused) << r.path;
  }
}

TEST(PathsAsData, SignaturesOfAnyLegalPath) {
  temp_dir dir;
  const std::string content = "signed whatever the path";
  const std::string want = md5_text(content.data(), content.size());
  const std::string paths[] = {
      dir.path + "BACKUP:2020/f.txt",
      dir.path + "back\\slash/f.txt",
      long_folder(dir.path + "long/", 520) + "f.txt",
  };
  for (const std::string& path : paths) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_text(path, content);
    std::string sig;
    EXPECT_EQ(file_signature(path, sig), 0) << path;
    EXPECT_EQ(sig, want) << path;
  }
}

TEST(PathsAsData, SignaturesKeepCaseFixingAndReadPastTheBuffer) {
  temp_dir dir;
  std::string data(600 * 1024 + 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 7);
  std::filesystem::create_directories(dir.path + "Resources");
  write_text(dir.path + "Resources/Big.bin", data);
  const bool saved = case_fix_enabled;
  case_fix_enabled = true;
  std::string sig;
  EXPECT_EQ(file_signature(dir.path + "resources/big.BIN", sig), 0);
  case_fix_enabled = saved;
  EXPECT_EQ(sig, md5_text(data.data(), data.size()));
}

TEST(PathsAsData, FileExistsTakesLongPathsWithCaseFixing) {
  temp_dir dir;
  const std::string folder = long_folder(dir.path, 600);
  write_text(folder + "Name.txt", "x");
  const bool saved = case_fix_enabled;
  case_fix_enabled = true;
  EXPECT_TRUE(file_exists(folder + "name.TXT"));
  EXPECT_FALSE(file_exists(folder + "other.txt"));
  EXPECT_FALSE(file_exists(folder));  // a folder is not a file
  case_fix_enabled = saved;
}

TEST(PathsAsData, PreferencesUnderAHomeTheReaderRefusesAreSkipped) {
  temp_dir dir;
  const std::string home = dir.path + "home:1";
  std::filesystem::create_directories(home);
  log_capture log;
  const std::string path = home + "/Volarix Installer.prf";
  {
    prefs_file out(prefs_file::writing, path);
    int value = 3;
    out.int_pref("_stream_count", value);
    EXPECT_NE(out.finish(), 0);  // nothing was opened
  }
  prefs_file in(prefs_file::reading, path);
  EXPECT_TRUE(in.table().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NE(log.text().find("The preferences file " + path + " cannot be used"), std::string::npos);
}

// ---- Destinations: the final "/", and what cannot serve ----

TEST(DestinationPath, AFolderPathGetsItsSlash) {
  const struct {
    const char* given;
    const char* want;
  } rows[] = {{"/opt/sim", "/opt/sim/"},
              {"/opt/sim/", "/opt/sim/"},
              {"relative", "relative/"},
              {"/", "/"},
              {"", ""}};
  for (const auto& r : rows) EXPECT_EQ(as_folder_path(r.given), r.want) << r.given;
}

// "/" followed by components of 100 bytes, each ending in "/", up to at least
// `length` bytes.
std::string folder_of_length(size_t length) {
  std::string path = "/";
  while (path.size() < length) path += std::string(100, 'c') + "/";
  return path;
}

TEST(DestinationPath, OnlyWhatCannotWorkIsRefused) {
  const struct {
    std::string path;
    bool refused;
  } rows[] = {
      {"/media/u/BACKUP:2020/Volarix 9/", false},  // ":" and "\" are legal in names
      {"/home/u/a\\b/Volarix 9/", false},
      {folder_of_length(600), false},  // past the mapped reader's 499 bytes
      {folder_of_length(PATH_MAX - 200), false},
      {"/opt/" + std::string(NAME_MAX, 'n') + "/", false},
      {"/opt/" + std::string(NAME_MAX + 1, 'n') + "/", true},  // no folder can be named so
      {folder_of_length(PATH_MAX), true},                      // the system takes no such path
      {"", true},                                              // names no folder
  };
  for (const auto& r : rows) {
    const std::string problem = destination_problem(r.path);
    EXPECT_EQ(!problem.empty(), r.refused) << r.path.substr(0, 60) << ": " << problem;
  }
}

// ---- Settings brought into shape when read ----

class SettingsShape : public ::testing::Test {
 protected:
  void SetUp() override {
    option_table().clear();
    reset_settings();
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.path.c_str(), 1);
    settings_path();  // makes the folder
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    option_table().clear();
    reset_settings();
  }
  void write_prefs(const std::string& body) {
    write_text(settings_path(), "I\n9002 version\n" + body);
  }

  temp_dir home_;
  std::string old_home_;
};

TEST_F(SettingsShape, StreamCountIsClampedToZeroToFour) {
  const struct {
    const char* value;
    int want;
  } rows[] = {{"-3", 0}, {"-1", 0}, {"0", 0},          {"1", 1},
              {"4", 4},  {"5", 4},  {"2147483647", 4}, {"-2147483648", 0}};
  for (const auto& r : rows) {
    // From the file.
    option_table().clear();
    reset_settings();
    write_prefs(std::string("_stream_count ") + r.value + "\n");
    read_settings();
    EXPECT_EQ(stream_count, r.want) << "file " << r.value;
    // From a --pref: option, which wins over the file.
    write_prefs("_stream_count 2\n");
    const std::string option = std::string("--pref:_stream_count=") + r.value;
    const char* args[] = {"prog", option.c_str()};
    cmdline_parse(2, args);
    read_settings();
    EXPECT_EQ(stream_count, r.want) << option;
  }
}

TEST_F(SettingsShape, SavedDestinationGetsItsSlash) {
  const struct {
    const char* saved;
    const char* want;
  } rows[] = {{"/opt/v", "/opt/v/"}, {"/opt/v/", "/opt/v/"}, {"/a b/c d", "/a b/c d/"}};
  for (const auto& r : rows) {
    dest_dir_path = "/Volarix 9/";
    write_prefs(std::string("_dest_dir_path ") + r.saved + "\n");
    read_settings();
    EXPECT_EQ(dest_dir_path, r.want) << r.saved;
  }
}

}  // namespace
