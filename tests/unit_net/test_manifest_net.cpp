// What the net edition reads differently in a manifest: two folder names
// that are never downloaded, and a manifest of a newer format, which ends
// the run with an alert asking for a new installer.
#include <gtest/gtest.h>

#include <cstdio>

#include "../unit/temp_tree.h"
#include "QKutils/GenC/qk_mnw.h"
#include "installer/examine.h"
#include "installer/manifest.h"
#include "installer/state.h"

namespace {

int read_text(const temp_tree& t, const std::string& text) {
  put_file(t / "directory.txt", text);
  dest_dir_path = t / "dest/";
  return read_manifest(t / "directory.txt", "test");
}

}  // namespace

TEST(NetManifest, TwoFolderNamesAreNeverDownloaded) {
  temp_tree t;
  const std::string sig(32, 'a');
  ASSERT_EQ(read_text(t,
                      "I\n900 m\nINSTALLER\nDIR V/Custom Scenery/\n"
                      "FILE 0 0 0 1 1 " +
                          sig +
                          " 900 red terrain/a.dds\n"
                          "FILE 0 0 0 1 1 " +
                          sig +
                          " Earth Orbit Textures/b.dds\n"
                          "FILE 0 0 0 1 1 " +
                          sig + " kept/c.dds\n"),
            3);
  ASSERT_EQ(work_list.size(), 1u);
  EXPECT_EQ(work_list[0].back().path, "V/Custom Scenery/kept/c.dds");
}

TEST(NetManifest, ANewerFormatAsksForANewInstaller) {
  temp_tree t;
  quit_flag = false;
  install_state = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(t, "I\n1000 m\nINSTALLER\n"), manifest_newer_format);
  EXPECT_FALSE(quit_flag);  // the reader only reports it: its caller ends the run
  const std::string saved_temp = temp_folder;
  temp_folder = t / "";
  EXPECT_EQ(read_expanded_manifest(), 2);
  temp_folder = saved_temp;
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("In other words, you need to get a new installer!"), std::string::npos) << out;
  EXPECT_TRUE(quit_flag);
  EXPECT_EQ(install_state, 2);
  quit_flag = false;
}
