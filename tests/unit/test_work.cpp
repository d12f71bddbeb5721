#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "QKutils/Files/io_utils.h"
#include "QKutils/Files/signature.h"
#include "QKutils/GenH/qk_string.h"
#include "QKutils/Thread/qk_thread.h"
#include "QKutils/UTL/UTL_thread.h"
#include "dvd_fixture.h"
#include "installer/destination.h"
#include "installer/expansion.h"
#include "installer/servers.h"
#include "test_util.h"
#include "tools/mkdvd/archive_writer.h"

namespace {

// The frame cycle's Install: folders, decisions, then work to the end.
int install_all() {
  make_install_folders();
  if (!decide_work()) return -1;
  reset_work();
  int r, steps = 0;
  while ((r = work_step()) == 0) ++steps;
  return r;
}

bool tree_matches_manifest() {
  for (FileHistory& h : work_list) {
    const ManifestEntry& e = h.back();
    std::string sig = "NONE";
    file_signature(local_path(e.path), sig);
    if (e.sig_want == "GONE" ? sig != "NONE" : sig != e.sig_want) return false;
  }
  return true;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const product_tree base = {
    {"Resources/a.txt", "a"},   {"Resources/deep/er/c.txt", "c"},
    {"Resources/h/f.txt", "f"}, {"Global Scenery/+40/g.dat", std::string(100000, 'g')},
    {"bin/run", "run"},         {"link", "->Resources/a.txt"}};

}  // namespace

TEST(Work, FreshInstallMatchesTheManifest) {
  temp_tree t;
  make_test_dvd(t, {base});
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(install_all(), 1);
  EXPECT_FALSE(install_failed);
  EXPECT_TRUE(all_done);
  EXPECT_TRUE(tree_matches_manifest());
  EXPECT_EQ(work_totals.installed, 6);
  EXPECT_EQ(kb_expanded, total_disk_kb);
  EXPECT_TRUE(is_folder(t / "dest/Output/FMS plans"));
  EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0);
  EXPECT_EQ(t / "dest/", dest_dir_path);  // no platform files: no rename
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(total_disk_kb, 0.0f);
}

TEST(Work, DeletionsRemoveEmptiedFoldersBottomUpButNeverTheRoot) {
  temp_tree t;
  product_tree v1 = {{"Resources/a.txt", "a"}};
  make_test_dvd(t, {base, v1});
  write_tree(t / "dest/", base);
  put_file(t / "dest/Resources/h/.hidden", "x");
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(total_disk_kb, 0.0f);  // only deletions: the screen would say installed
  EXPECT_EQ(install_all(), 1);
  EXPECT_FALSE(exists_no_follow(t / "dest/Resources/deep"));
  EXPECT_FALSE(exists_no_follow(t / "dest/Global Scenery"));
  EXPECT_FALSE(exists_no_follow(t / "dest/bin"));
  EXPECT_TRUE(exists_no_follow(t / "dest/Resources/h/.hidden"));  // hidden entries stay
  EXPECT_TRUE(exists_no_follow(t / "dest/Resources/a.txt"));
  EXPECT_TRUE(is_folder(t / "dest"));
  EXPECT_EQ(emptied_folders.count(t / "dest/Resources/deep/er/"), 1u);
  EXPECT_EQ(emptied_folders.count(t / "dest/"), 0u);
}

TEST(Work, RenameNeedsPlatformFilesAndTheSetting) {
  struct row {
    bool platform_file;
    int setting;
    bool renamed;
  } rows[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
  for (const row& r : rows) {
    temp_tree t;
    std::vector<platform_rule> rules;
    if (r.platform_file) rules.push_back({"bin/*", 3, 0});
    make_test_dvd(t, {base}, rules);
    ASSERT_EQ(load_test_dvd(t), 3);
    rename_folder = r.setting;
    EXPECT_EQ(install_all(), 1);
    EXPECT_EQ(platform_files_changed, r.platform_file);
    EXPECT_EQ(is_folder(t / "Volarix 10"), r.renamed);
    EXPECT_EQ(dest_dir_path, r.renamed ? t / "Volarix 10/" : t / "dest/");
    rename_folder = 1;
  }
}

TEST(Work, FailedExpansionEndsTheRunAndKeepsOldFiles) {
  enum fault { truncated, bit_flipped, wrong_content };
  struct row {
    const char* label;
    fault f;  // wrong_content: a valid archive whose content differs from the manifest
  } rows[] = {
      {"truncated", truncated}, {"bit flipped", bit_flipped}, {"wrong content", wrong_content}};
  for (const row& r : rows) {
    temp_tree t;
    product_tree v0 = {{"a.txt", "a0"}, {"b.txt", "b0"}, {"c.txt", "c0"}};
    product_tree v1 = {{"a.txt", "a1"}, {"b.txt", "b1"}, {"c.txt", "c1"}};
    make_test_dvd(t, {v0, v1});
    write_tree(t / "dest/", v0);
    const std::string archive = t / "dvd/Volarix 10/Volarix 10/b.txt.zip";
    if (r.f == truncated) {
      put_file(archive, get_file(archive).substr(0, 40));
    } else if (r.f == bit_flipped) {
      std::string bytes = get_file(archive);
      bytes[30 + 5] ^= 0x04;  // the first byte after the local header and the name "b.txt"
      put_file(archive, bytes);
    } else {
      member_spec m;
      m.name = "b.txt";
      m.data = "evil";
      std::remove(archive.c_str());
      ASSERT_EQ(write_zip(archive, {m}), 0);
    }
    ASSERT_EQ(load_test_dvd(t), 3);
    EXPECT_EQ(install_all(), 1) << r.label;
    EXPECT_TRUE(install_failed) << r.label;
    EXPECT_FALSE(all_done) << r.label;
    EXPECT_EQ(get_file(t / "dest/a.txt"), "a1") << r.label;
    EXPECT_EQ(get_file(t / "dest/b.txt"), "b0") << r.label;
    EXPECT_EQ(get_file(t / "dest/c.txt"), "c0") << r.label;  // never reached
    EXPECT_FALSE(current_entry(history_of("b.txt")).matches) << r.label;
    EXPECT_EQ(work_totals.failed, 1) << r.label;
    EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0) << r.label;
  }
}

TEST(Work, LeftoverTemporaryFilesAreRemovedBeforeTheWork) {
  temp_tree t;
  make_test_dvd(t, {base});
  put_file(t / "dest/Resources/deep/er/.vxtmp-abc123", "half");
  put_file(t / "dest/.vxtmp-R00tab", "half");
  // Only the writer's exact names are swept: a user's file of a like name stays.
  put_file(t / "dest/.vxtmp-notes.txt", "the user's");
  ASSERT_EQ(load_test_dvd(t), 3);
  EXPECT_EQ(install_all(), 1);
  EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 1);
  EXPECT_EQ(get_file(t / "dest/.vxtmp-notes.txt"), "the user's");
}

TEST(Destination, ExistingInstallNeedsFourFolders) {
  temp_tree t;
  dest_dir_path = t.root();
  for (const char* f : {"Airfoils", "Instructions", "MyResourcesOld"}) mkdir((t / f).c_str(), 0755);
  put_file(t / "Output", "a file, not a folder");
  EXPECT_FALSE(is_existing_install());
  std::remove((t / "Output").c_str());
  mkdir((t / "Output").c_str(), 0755);
  EXPECT_TRUE(is_existing_install());
}

TEST(Work, ResetAfterAnInterruptedRunKeepsFilesNamedLikeArchives) {
  temp_tree t;
  make_test_dvd(t, {{{"a.txt", "a"}, {"a.txt.zip", "a product file"}, {"b.txt", "b"}}});
  put_file(t / "dest/a.txt.zip", "a product file");
  ASSERT_EQ(load_test_dvd(t), 3);
  make_install_folders();
  ASSERT_TRUE(decide_work());
  reset_work();
  ASSERT_EQ(work_step(), 0);  // a.txt installed; stream 0 still names its history
  reset_work();               // Exit in the middle of the work
  EXPECT_EQ(get_file(t / "dest/a.txt.zip"), "a product file");
}

TEST(Destination, FoldersOnlyForFilesToPutInPlace) {
  temp_tree t;
  make_test_dvd(t,
                {{{"keep/a/b/f.txt", "f"}, {"gone/x.txt", "x"}, {"mac/m.txt", "m"}},
                 {{"keep/a/b/f.txt", "f"}, {"mac/m.txt", "m"}}},
                {{"mac/*", 1, 0}});
  ASSERT_EQ(load_test_dvd(t), 3);
  make_install_folders();
  EXPECT_TRUE(is_folder(t / "dest/keep/a/b"));
  EXPECT_FALSE(exists_no_follow(t / "dest/gone"));
  EXPECT_FALSE(exists_no_follow(t / "dest/mac"));
  for (const char* f : {"Output/FMS plans", "Output/logbooks", "Output/movies", "Output/situations",
                        "Resources/preferences"}) {
    EXPECT_TRUE(is_folder(t / "dest/" + f)) << f;
  }
}

TEST(Work, PickServerLeansToTheFirstServers) {
  struct row {
    double r;
    int count, want;
  } rows[] = {
      {0.0, 4, 0},    {0.5, 4, 1},   // 0.5^1.5 = 0.354 of 4
      {0.62, 2, 0},   {0.64, 2, 1},  // the first of two is drawn 63 % of the time
      {0.999, 10, 9}, {1.0, 3, 2},   // kept within the count
      {0.7, 1, 0},    {0.7, 0, 0},   // one server, or none yet
  };
  for (const row& r : rows) EXPECT_EQ(pick_server(r.r, r.count), r.want) << r.r << " " << r.count;
}

// Expansions on the worker pool: a failure is reported once, by the main
// thread's collection; stopping the work waits for a running expansion, so
// nothing is left half-written.
TEST(Work, ExpansionsOnTheWorkerPool) {
  thread_system_start();
  pool_start_workers(2, false);
  {
    temp_tree t;
    product_tree v0 = {{"a.txt", "a0"}, {"b.txt", "b0"}};
    product_tree v1 = {{"a.txt", "a1"}, {"b.txt", "b1"}};
    make_test_dvd(t, {v0, v1});
    write_tree(t / "dest/", v0);
    const std::string archive = t / "dvd/Volarix 10/Volarix 10/b.txt.zip";
    put_file(archive, get_file(archive).substr(0, 40));
    ASSERT_EQ(load_test_dvd(t), 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(install_all(), 1);
    const std::string out = testing::internal::GetCapturedStderr();
    size_t alerts = 0;
    for (size_t at = out.find("The installer cannot extract a file."); at != std::string::npos;
         at = out.find("The installer cannot extract a file.", at + 1)) {
      ++alerts;
    }
    EXPECT_EQ(alerts, 1u) << out;
    EXPECT_TRUE(install_failed);
    EXPECT_EQ(get_file(t / "dest/a.txt"), "a1");
    EXPECT_EQ(get_file(t / "dest/b.txt"), "b0");
  }
  {
    temp_tree t;
    const std::string big(30000000, 'x');
    make_test_dvd(t, {{{"big.dat", big}}});
    ASSERT_EQ(load_test_dvd(t), 3);
    make_install_folders();
    ASSERT_TRUE(decide_work());
    reset_work();
    work_wait_ms = 0;
    EXPECT_EQ(work_step(), 0);  // the expansion is now running on a worker
    reset_work();               // as Exit does: waits for it
    EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0);
    EXPECT_EQ(get_file(t / "dest/big.dat").size(), big.size());
  }
  pool_shutdown();
}

// With a pool, the expansions of the next histories run ahead of their turn,
// yet the destination and the log change in list order: a failure stops the
// work as it would one file at a time, and what ran ahead of it leaves
// nothing; a stop keeps the file whose turn it was and drops the rest.
TEST(Work, ExpansionsAheadOfTheirTurnKeepTheListOrder) {
  thread_system_start();
  pool_start_workers(2, false);
  {
    temp_tree t;
    product_tree v0, v1;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      v0[name] = "old " + name;
      v1[name] = "new " + name;
    }
    make_test_dvd(t, {v0, v1});
    write_tree(t / "dest/", v0);
    const std::string archive = t / "dvd/Volarix 10/Volarix 10/f4.txt.zip";
    put_file(archive, get_file(archive).substr(0, 40));
    ASSERT_EQ(load_test_dvd(t), 3);
    const int broken = history_of("f4.txt");
    log_capture log;
    log_actions = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(install_all(), 1);
    testing::internal::GetCapturedStderr();
    log_actions = 0;
    EXPECT_TRUE(install_failed);
    std::string expanded;  // the EXPANDING lines as a sequential run writes them
    for (int i = 0; i < static_cast<int>(work_list.size()); ++i) {
      const std::string local = local_path(current_entry(i).path);
      const std::string name = split_last_component(local).last;
      EXPECT_EQ(get_file(local), (i < broken ? "new " : "old ") + name);
      if (i < broken) expanded += "EXPANDING file " + local + ", with result=0.\n";
      if (i == broken) expanded += "EXPANDING file " + local + ", with result=";
    }
    EXPECT_EQ(work_totals.installed, broken);
    EXPECT_EQ(work_totals.failed, 1);
    EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0);
    std::string lines;
    const std::string text = log.text();
    for (size_t at = text.find("EXPANDING file "); at != std::string::npos;
         at = text.find("EXPANDING file ", at + 1)) {
      lines += text.substr(at, text.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(lines.compare(0, expanded.size(), expanded), 0) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), broken + 1) << lines;
  }
  {
    temp_tree t;
    const std::string big(20000000, 'x');
    make_test_dvd(t, {{{"a.dat", big}, {"b.dat", big}, {"c.dat", big}}});
    ASSERT_EQ(load_test_dvd(t), 3);
    make_install_folders();
    ASSERT_TRUE(decide_work());
    reset_work();
    work_wait_ms = 0;
    EXPECT_EQ(work_step(), 0);  // a is expanding; b and c are queued ahead
    reset_work();               // as Exit does
    EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0);
    EXPECT_EQ(get_file(t / "dest/a.dat").size(), big.size());
    EXPECT_FALSE(file_exists(t / "dest/b.dat"));
    EXPECT_FALSE(file_exists(t / "dest/c.dat"));
  }
  pool_shutdown();
}

namespace {

// Holds every pool expansion after its first chunk until released, so that
// the test looks at the progress while files are half written.  Released at
// the latest when it goes out of scope, so that a failed check never leaves a
// worker waiting.
struct chunk_gate {
  std::mutex m;
  std::condition_variable cv;
  int held = 0;
  bool open = false;

  chunk_gate() {
    expansion_written_hook = [this](uint64_t) {
      std::unique_lock<std::mutex> lock(m);
      if (open) return;
      ++held;
      cv.notify_all();
      cv.wait(lock, [this] { return open; });
    };
  }
  ~chunk_gate() {
    release();
    settle_expansions();  // no job may still call the hook
    expansion_written_hook = nullptr;
  }
  bool wait_held(int n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return held >= n; });
  }
  void release() {
    const std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

// Steps the work to its end; false if the progress ever went down.
bool work_to_end_rising() {
  work_wait_ms = 100;
  bool rising = true;
  for (double before = expanded_kb_now(); work_step() == 0;) {
    const double now = expanded_kb_now();
    rising = rising && now >= before;
    before = now;
  }
  work_wait_ms = 0;
  return rising;
}

}  // namespace

// The progress counts the bytes the running expansions have written, so it
// moves within a large file and never goes down; a failed expansion counts
// as handled, and one dropped when the run stops leaves no bytes behind.
TEST(Work, ProgressMovesWithinLargeFiles) {
  thread_system_start();
  pool_start_workers(2, false);
  const std::string big(8000000, 'x');  // about 30 chunks
  {
    temp_tree t;
    make_test_dvd(t, {{{"big.dat", big}}});
    ASSERT_EQ(load_test_dvd(t), 3);
    make_install_folders();
    ASSERT_TRUE(decide_work());
    chunk_gate gate;
    reset_work();
    work_wait_ms = 0;
    EXPECT_EQ(work_step(), 0);  // submitted
    ASSERT_TRUE(gate.wait_held(1));
    EXPECT_EQ(kb_expanded, 0.0f);
    EXPECT_GT(expanded_kb_now(), 0.0);
    EXPECT_LT(expanded_kb_now(), total_disk_kb);
    gate.release();
    EXPECT_TRUE(work_to_end_rising());
    EXPECT_EQ(expanded_kb_now(), total_disk_kb);
  }
  {
    temp_tree t;
    make_test_dvd(t, {{{"a.dat", big}, {"b.dat", big}, {"c.dat", big}}});
    const std::string archive = t / "dvd/Volarix 10/Volarix 10/b.dat.zip";
    member_spec m;
    m.name = "b.dat";
    m.data = std::string(big.size(), 'y');  // written whole, then refused by its MD5
    std::remove(archive.c_str());
    ASSERT_EQ(write_zip(archive, {m}), 0);
    ASSERT_EQ(load_test_dvd(t), 3);
    make_install_folders();
    ASSERT_TRUE(decide_work());
    chunk_gate gate;
    reset_work();
    work_wait_ms = 0;
    EXPECT_EQ(work_step(), 0);       // a in its turn, b and c ahead of theirs
    ASSERT_TRUE(gate.wait_held(2));  // a and b half written on the two workers
    const double running = expanded_kb_now();
    EXPECT_GT(running, 0.0);
    EXPECT_LT(running, total_disk_kb / 3);
    gate.release();
    EXPECT_TRUE(work_to_end_rising());  // the run ends at b; c is dropped
    EXPECT_TRUE(install_failed);
    const float two =
        current_entry(history_of("a.dat")).disk_kb + current_entry(history_of("b.dat")).disk_kb;
    EXPECT_EQ(kb_expanded, two);
    EXPECT_EQ(expanded_kb_now(), kb_expanded);
  }
  pool_shutdown();
}

namespace {

member_spec archive_member(const std::string& name, const std::string& data, member_kind kind) {
  member_spec m;
  m.name = name;
  m.data = data;
  m.kind = kind;
  return m;
}

}  // namespace

// Link members that stay inside wait to the end of the work: one that does
// not read as the manifest's content there is refused and leaves the old
// file, or no file when it was in place and another link put in place after
// it changed what it reads; a run that fails before its end drops them.
// Either way the run fails and the link is neither counted nor matching.
TEST(Work, LinksThatDoNotReadRightAtTheEndAreRefused) {
  const member_kind link = member_kind::link;
  const struct {
    const char* label;
    product_tree v0, v1;
    std::map<std::string, member_spec> archives;  // entry -> its archive's one member
    const char* b_after;                          // nullptr: no b.txt
    const char* c_after;
    int installed;
  } rows[] = {
      {"never reads right",
       {{"a.txt", "a0"}, {"b.txt", "b0"}, {"c.txt", "c0"}},
       {{"a.txt", "a1"}, {"b.txt", "b1"}, {"c.txt", "c1"}},
       {{"b.txt", archive_member("b.txt", "a.txt", link)}},
       "b0",
       "c1",
       2},
      {"reads right at its turn, its target changes later",
       {{"a.txt", "a0"}, {"b.txt", "b0"}, {"c.txt", "b1"}},
       {{"a.txt", "a1"}, {"b.txt", "b1"}, {"c.txt", "c1"}},
       {{"b.txt", archive_member("b.txt", "c.txt", link)}},
       "b0",
       "c1",
       2},
      {"its target becomes a link after it is in place",
       {{"a.txt", "a0"}, {"b.txt", "b0"}, {"c.txt", "c0"}},
       {{"a.txt", "a1"}, {"b.txt", "c0"}, {"c.txt", "a1"}},
       {{"b.txt", archive_member("b.txt", "c.txt", link)},
        {"c.txt", archive_member("c.txt", "a.txt", link)}},
       nullptr,
       "a1",
       2},
      {"reads right, but a later file fails",
       {{"a.txt", "a0"}, {"b.txt", "b0"}, {"c.txt", "c0"}},
       {{"a.txt", "b1"}, {"b.txt", "b1"}, {"c.txt", "c1"}},
       {{"b.txt", archive_member("b.txt", "a.txt", link)},
        {"c.txt", archive_member("x.txt", "c1", member_kind::file)}},
       "b0",
       "c0",
       1},
  };
  for (const auto& r : rows) {
    temp_tree t;
    make_test_dvd(t, {r.v0, r.v1});
    write_tree(t / "dest/", r.v0);
    for (const auto& [entry, member] : r.archives) {
      const std::string archive = t / ("dvd/Volarix 10/Volarix 10/" + entry + ".zip");
      std::remove(archive.c_str());
      ASSERT_EQ(write_zip(archive, {member}), 0) << r.label;
    }
    ASSERT_EQ(load_test_dvd(t), 3) << r.label;
    EXPECT_EQ(install_all(), 1) << r.label;
    EXPECT_TRUE(install_failed) << r.label;
    struct stat st {};
    if (r.b_after) {
      ASSERT_EQ(lstat((t / "dest/b.txt").c_str(), &st), 0) << r.label;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << r.label;
      EXPECT_EQ(get_file(t / "dest/b.txt"), r.b_after) << r.label;
    } else {
      EXPECT_FALSE(exists_no_follow(t / "dest/b.txt")) << r.label;
    }
    EXPECT_EQ(get_file(t / "dest/c.txt"), r.c_after) << r.label;
    EXPECT_FALSE(current_entry(history_of("b.txt")).matches) << r.label;
    EXPECT_EQ(work_totals.failed, 1) << r.label;
    EXPECT_EQ(work_totals.installed, r.installed) << r.label;
    drop_pending_links();  // what the end of a run does
    EXPECT_EQ(count_named(t / "dest/", ".vxtmp-"), 0) << r.label;
  }
}

// A picked folder that holds no installation gets the DVD's product folder
// inside it, and only a plain folder name can be that: never one that climbs
// out, hides or nests.
TEST(Destination, PickedFolderGetsAPlainProductFolder) {
  temp_tree t;
  const struct {
    const char* version;
    const char* folder;
  } rows[] = {{"Volarix 10", "Volarix 10"},
              {"../evil", "Volarix 9"},
              {".hidden", "Volarix 9"},
              {"a/b", "Volarix 9"},
              {"..", "Volarix 9"}};
  for (const auto& r : rows) {
    version_name = r.version;
    take_picked_folder(t.root() + "mine");
    EXPECT_EQ(dest_dir_path, t / "mine/" + r.folder + "/") << r.version;
  }
  for (const char* f : {"Airfoils", "Instructions", "Output", "Resources"}) {
    mkdir((t / f).c_str(), 0755);
  }
  take_picked_folder(t.root());
  EXPECT_EQ(dest_dir_path, t.root());  // an installation is updated in place
  version_name = not_yet_scanned;
}
