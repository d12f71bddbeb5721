/*
 * Tests that the installer's settings file is written in a fixed line format and read back. The
 * file lives in a hidden folder under a temporary HOME, so nothing outside the test's own folder
 * is read or written. Each test starts from an empty option table and default settings, and the
 * fixture restores HOME afterwards. Reading skips lines it does not know, and ignores the whole
 * file unless both header lines match. Command-line --pref options override what the file says.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/prefs.h"
#include "installer/settings.h"
#include "installer/state.h"
#include "test_util.h"

namespace {

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    option_table().clear();
    reset_settings();
    dest_dir_path = "/Volarix 9/";
    // HOME may be unset, so an empty string is kept for restoring.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.path.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    option_table().clear();
    reset_settings();
  }
  std::string file() { return home_.path + "/.volarix/Volarix Installer.prf"; }
  void write_file(const std::string& body) {
    // The call is made only so the folder exists before write_text puts the file in it.
    settings_path();  // creates the folder
    write_text(file(), body);
  }

  temp_dir home_;
  std::string old_home_;
};

TEST_F(Prefs, PathIsInTheHiddenFolder) {
  EXPECT_EQ(settings_path(), file());
}

TEST_F(Prefs, WriteThenReadRoundTrip) {
  use_max_cpu = 1;
  rename_folder = 0;
  stream_count = 3;
  dest_dir_path = "/opt/My Sim Folder/";
  proxy_host = "proxy.example";
  proxy_port_int = 8080;
  write_settings();
  // Every number is written, zeros included, in a fixed order after the two header lines;
  // proxy_port is left out because it is empty.
  EXPECT_EQ(read_text(file()),
            "I\n9002 version\n_use_max_cpu 1\n_rename_folder 0\n_stream_count 3\n"
            "_log_actions 0\n_always_ask_dir 0\n_dest_dir_path /opt/My Sim Folder/\n"
            "_proxy_host proxy.example\n_proxy_port_int 8080\n");

  reset_settings();
  dest_dir_path = "/elsewhere/";
  proxy_port = "keep me";  // empty texts are not written, so this survives the read
  // Only keys present in the file are assigned; the rest keep what they held before the read.
  read_settings();
  EXPECT_EQ(use_max_cpu, 1);
  EXPECT_EQ(rename_folder, 0);
  EXPECT_EQ(stream_count, 3);
  EXPECT_EQ(dest_dir_path, "/opt/My Sim Folder/");
  EXPECT_EQ(proxy_host, "proxy.example");
  EXPECT_EQ(proxy_port, "keep me");
  EXPECT_EQ(proxy_port_int, 8080);
}

TEST_F(Prefs, ReadingRules) {
  // The blank and whitespace-only lines and the unknown key are skipped, and the carriage return
  // before "\n" is dropped.
  write_file(
      "I\n9002 version\n\n   \n_stream_count 4\n_dest_dir_path    /a b/  \r\n"
      "_log_actions x\n_always_ask_dir 1\n_always_ask_dir 2\nunknown key\n_rename_folder");
  read_settings();
  EXPECT_EQ(stream_count, 4);
  // Leading blanks dropped, trailing kept; the final "/" is appended, since
  // local paths append names to the destination directly.
  EXPECT_EQ(dest_dir_path, "/a b/  /");
  EXPECT_EQ(log_actions, 0);     // not a number
  EXPECT_EQ(always_ask_dir, 2);  // the later line wins
  EXPECT_EQ(rename_folder, 0);   // a key without value reads as 0
  EXPECT_EQ(use_max_cpu, 0);
}

TEST_F(Prefs, WrongVersionIsIgnored) {
  // Either a version line other than 9002 or a first line other than "I" makes the file ignored,
  // so stream_count keeps its reset value of 0.
  write_file("I\n9001 version\n_stream_count 4\n");
  read_settings();
  EXPECT_EQ(stream_count, 0);
  write_file("X\n9002 version\n_stream_count 4\n");
  read_settings();
  EXPECT_EQ(stream_count, 0);
}

TEST_F(Prefs, CommandLineOverridesWin) {
  write_file("I\n9002 version\n_use_max_cpu 0\n_dest_dir_path /file/\n");
  // The override is applied even though read_settings runs after parsing; without "=" the option
  // gives an empty value.
  const char* args[] = {"prog", "--pref:_use_max_cpu=1", "--pref:_dest_dir_path"};
  cmdline_parse(3, args);
  read_settings();
  EXPECT_EQ(use_max_cpu, 1);
  EXPECT_EQ(dest_dir_path, "");  // the option had no value
}

TEST_F(Prefs, ValuesWithLineEndsAreNotWritten) {
  // A newline in a value would break the one-key-per-line format, so the key is left out of the
  // file altogether.
  dest_dir_path = "/a\nb/";
  write_settings();
  EXPECT_EQ(read_text(file()).find("_dest_dir_path"), std::string::npos);
}

TEST_F(Prefs, NoHomeMeansNoFile) {
  // Without HOME there is no path: the read changes nothing, the write makes no file, and the log
  // says why.
  unsetenv("HOME");
  EXPECT_EQ(settings_path(), "");
  log_capture log;
  stream_count = 3;
  read_settings();
  write_settings();
  EXPECT_EQ(stream_count, 3);
  EXPECT_NE(log.text().find("HOME is not set"), std::string::npos);
}

}  // namespace
