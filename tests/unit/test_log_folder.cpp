// Where the log goes: the home folder, or the program's own folder for the
// net edition while the log can be written there; and the writability check
// that decides it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_init.h"
#include "test_util.h"

namespace {

TEST(LogFolder, CanWriteFile) {
  temp_dir dir;
  write_text(dir.path + "Log.txt", "old");
  mkdir((dir.path + "folder").c_str(), 0755);
  EXPECT_TRUE(can_write_file(dir.path + "Log.txt"));           // exists, writable
  EXPECT_TRUE(can_write_file(dir.path + "new.txt"));           // writable folder
  EXPECT_FALSE(can_write_file(dir.path + "none/Log.txt"));     // no such folder
  EXPECT_FALSE(can_write_file(dir.path + "Log.txt/Log.txt"));  // a file as folder
  if (geteuid() != 0) {                                        // root writes whatever the modes say
    chmod((dir.path + "folder").c_str(), 0555);
    EXPECT_FALSE(can_write_file(dir.path + "folder/Log.txt"));
    chmod((dir.path + "Log.txt").c_str(), 0444);
    EXPECT_FALSE(can_write_file(dir.path + "Log.txt"));
  }
}

TEST(LogFolder, HomeOrBesideTheProgram) {
  temp_dir home;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.path.substr(0, home.path.size() - 1).c_str(), 1);
  std::string own;
  find_own_folder(own);
  app_config config;
  EXPECT_EQ(log_folder(config), home.path);
  config.log_beside_program = true;
  // The test program's own folder is writable (it was built there).
  EXPECT_EQ(log_folder(config), own);
  if (old_home) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace
