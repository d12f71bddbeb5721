// The program's fixed limits, each tried exactly at the limit and one past
// it: zip member names (255 bytes), the /proc line pieces (511 bytes), the
// executable's link (499 bytes) and the paths of the file layer (499 bytes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "QKutils/Files/archive.h"
#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_dirs.h"
#include "QKutils/GenC/qk_init.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "QKutils/Thread/qk_thread.h"
#include "installer/servers.h"
#include "temp_tree.h"
#include "test_util.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

member_spec zip_file_member(const std::string& name, const std::string& data) {
  member_spec m;
  m.name = name;
  m.data = data;
  m.mode = 0644;
  return m;
}

// Every occurrence of from in the file at path becomes to (of the same length).
void patch_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string bytes = get_file(path);
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
  }
  put_file(path, bytes);
}

TEST(BufferLimits, ZipMemberNames) {
  struct row {
    const char* label;
    std::string name;    // as written by the archive maker
    std::string stored;  // as it ends up in the archive (a zero byte patched in)
    int result;
  };
  const std::string at_limit(255, 'n');
  const std::string past_limit = "d/" + std::string(254, 'n');  // each component fits the disk
  const std::string with_zero = std::string("ab") + '\0' + "cd.txt";
  const std::vector<row> rows = {
      {"255 bytes", at_limit, at_limit, 0},
      {"256 bytes", past_limit, past_limit, ENAMETOOLONG},
      {"zero byte", "ab?cd.txt", with_zero, 20014},
  };
  for (const row& r : rows) {
    temp_tree t;
    mkdir((t / "out").c_str(), 0755);
    mkdir((t / "out/d").c_str(), 0755);
    ASSERT_EQ(write_zip(t / "a.zip", {zip_file_member(r.name, "data")}), 0) << r.label;
    if (r.stored != r.name) patch_file(t / "a.zip", r.name, r.stored);
    std::string first;
    EXPECT_EQ(expand_zip(t / "a.zip", t / "out/", &first), r.result) << r.label;
    if (r.result == 0) {
      EXPECT_EQ(first, r.stored) << r.label;
      EXPECT_EQ(get_file(t / "out/" + r.stored), "data") << r.label;
    } else {
      // Nothing under any name: neither the whole one nor a cut one.
      EXPECT_EQ(count_named(t / "out/", ""), 1) << r.label;  // the folder d
      EXPECT_EQ(count_named(t / "out/d/", ""), 0) << r.label;
    }
  }
}

// A /proc file whose lines are longer than the 511 bytes a piece holds.
TEST(BufferLimits, ProcLinesAreJudgedByTheirFirstPiece) {
  // A long line whose second piece begins, at byte 511, like a wanted line.
  auto hiding = [](const std::string& key) {
    return "flags\t: " + std::string(511 - 8, 'x') + key + "\t: fake\n";
  };
  const std::string flags = hiding("model name");
  ASSERT_EQ(flags.find("model name"), 511u);
  for (size_t length : {511u, 512u, 513u}) {  // with the "\n"
    std::string model = "model name\t: ";
    model += std::string(length - model.size() - 1, 'm') + "\n";
    ASSERT_EQ(model.size(), length);
    const std::string kept = "processor\t: 0\n" + model + "cpu MHz\t\t: 2400.000\n";
    temp_dir dir;
    write_text(dir.path + "cpuinfo", "processor\t: 0\n" + flags + model + hiding("processor") +
                                         "cpu MHz\t\t: 2400.000\nbogomips\t: 1\n");
    write_text(dir.path + "meminfo", "MemFree: 1 kB\n" + hiding("MemTotal") + "MemTotal: 2 kB\n");
    std::string log;
    {
      log_capture capture;
      EXPECT_EQ(cpu_count_from(dir.path + "cpuinfo"), 1) << length;
      write_log_head(dir.path + "cpuinfo", dir.path + "meminfo");
      log = capture.text();
    }
    const std::string head_end = "your Skydock applications.\n\n";
    const size_t from = log.find(head_end) + head_end.size();
    const size_t to = log.find("\nSkydock folder:'");
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(log.substr(from, to - from), kept + "MemTotal: 2 kB\n") << length;
  }
}

// The executable's link is read into room for 499 characters: 498 fit, a
// link that fills the room may have been cut and is not used.
TEST(BufferLimits, OwnFolderLink) {
  const bool case_fix = case_fix_enabled;
  for (size_t length : {498u, 499u, 500u}) {
    temp_tree t;
    const std::string folder = "/" + std::string(length - 5, 'd') + "/";
    ASSERT_EQ(symlink((folder + "exe").c_str(), (t / "exe").c_str()), 0);
    std::string found;
    testing::internal::CaptureStdout();
    find_own_folder_from(t / "exe", found);
    const std::string out = testing::internal::GetCapturedStdout();
    const bool too_deep = length >= 499;
    EXPECT_EQ(found, too_deep ? "./" : folder) << length;
    EXPECT_EQ(out.find("WARNING: Volarix is stored too deeply in the file system, so I\n") == 0,
              too_deep)
        << length;
  }
  case_fix_enabled = case_fix;
}

// A path of exactly n bytes below dir, a file holding "I\n900 version\n"
// whose folders exist.
std::string path_of_length(const std::string& dir, size_t n) {
  std::string path = dir;
  while (n - path.size() > 201) {
    path += std::string(199, 'd') + "/";
    mkdir(path.c_str(), 0755);
  }
  path += std::string(n - path.size(), 'f');
  write_text(path, "I\n900 version\n");
  return path;
}

// The mapped reader's and the shared output file's paths may be 499 bytes
// long; a longer one is a programming error that ends the program.  (A path
// that file_exists is given is data of any length: see test_input_safety.)
TEST(BufferLimitsDeath, PathsOver499BytesEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct row {
    const char* label;
    std::function<bool(const std::string&)> works;
  };
  const std::vector<row> rows = {
      {"xmap",
       [](const std::string& p) {
         return xmap(p).check_file(file_kind_text, {900, 0}, nullptr) == 900;
       }},
      {"ouf_open",
       [](const std::string& p) {
         return ouf_open(p, file_kind_text, 900, "no-copyright-string") && ouf_close(true) == 0;
       }},
  };
  const bool case_fix = case_fix_enabled;
  for (const row& r : rows) {
    temp_dir dir;
    EXPECT_TRUE(r.works(path_of_length(dir.path, 499))) << r.label;
    const std::string too_long = path_of_length(dir.path, 500);
    EXPECT_DEATH(
        {
          stdout_to_stderr();
          r.works(too_long);
        },
        "String too long!")
        << r.label;
  }
  case_fix_enabled = case_fix;
}

// The server list's name is user input: past the limit it is refused, not fatal.
TEST(BufferLimits, ServerListName) {
  temp_dir dir;
  server_list list;
  std::string problem;
  const std::string at_limit = path_of_length(dir.path, 499);
  write_text(at_limit, "I\n900 version\nSERVERS\nSERVER dl.example /v/ Main\n");
  EXPECT_EQ(read_server_list(at_limit, list, problem), 0) << problem;
  const std::string past = path_of_length(dir.path, 500);
  EXPECT_EQ(read_server_list(past, list, problem), EINVAL);
  EXPECT_NE(problem.find("is too long"), std::string::npos);
}

}  // namespace
