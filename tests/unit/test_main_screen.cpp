// The main screen's texts, colours, time-left line and bar geometry,
// computed from the state they depend on (no display needed).
#include <gtest/gtest.h>

#include "installer/main_screen.h"
#include "installer/terminal_progress.h"

namespace {

// Idle facts after the manifest is read (state 3), with the disk total and snapshot equal. A
// free_kb of -1 leaves the space unmeasured, as IdleLines shows.
screen_facts idle_offer(double total, double free_kb) {
  screen_facts f;
  f.manifest_state = 3;
  f.total_disk_kb = f.disk_snapshot_kb = total;
  f.free_kb = free_kb;
  f.version_name = "Volarix 10";
  return f;
}

// Builds on a 2000 KB offer and keeps kb_expanded in step with progress, so 0.053 gives 106 KB,
// shown as 0.1 Meg of 2.0 Meg.
screen_facts installing(double progress, int item, double elapsed) {
  screen_facts f = idle_offer(2000, -1);
  f.install_state = 1;
  f.progress = progress;
  f.kb_expanded = progress * 2000;
  f.item = item;
  f.elapsed = elapsed;
  // With 100 histories and item 10, 90 histories are left, the figure the by-histories estimate
  // works from.
  f.history_count = 100;
  f.current_action = 1;
  f.current_file = "Resources/a.txt";
  return f;
}

}  // namespace

// The rows are in priority order: all_done beats every other field, and the manifest state decides
// before the install state. Colour 1 marks only the missing-DVD case, 13 marks completion and 46
// the rest.
TEST(MainScreen, StatusLineFirstCaseThatApplies) {
  struct row {
    bool all_done;
    int manifest, install;
    double total;
    const char* text;
    int colour;
  } rows[] = {
      {true, 0, 0, 0, "Installation Complete!", 13},
      {false, 0, 0, 5, "I am looking for an Volarix DVD now...", 46},
      {false, 1, 0, 5, "I am reading the Volarix DVD now...", 46},
      {false, 2, 0, 0, "I need an Volarix DVD to install this from the DVD!", 1},
      {false, 3, 1, 5, "I am installing this now...", 46},
      {false, 3, 0, 0, "Already installed in the selected directory!", 46},
      {false, 3, 2, 5, "Not Installed in the selected directory!", 46},
  };
  for (const row& r : rows) {
    screen_facts f;
    f.all_done = r.all_done;
    f.manifest_state = r.manifest;
    f.install_state = r.install;
    f.total_disk_kb = r.total;
    const screen_line s = status_line(f);
    EXPECT_EQ(s.text, r.text);
    EXPECT_EQ(s.colour, r.colour) << r.text;
  }
}

// Files of 0 KB to install, or unused files to delete, are work though the
// total is 0: the offer stands.
TEST(MainScreen, WorkThatAddsNothingToTheTotal) {
  // These are the same total and free space that give "already installed" in IdleLines;
  // work_pending alone turns the line back into an offer of 0.0 Meg.
  screen_facts f = idle_offer(0, 5e6);
  f.work_pending = true;
  EXPECT_EQ(status_line(f).text, "Not Installed in the selected directory!");
  const message_lines m = screen_messages(f);
  EXPECT_EQ(m.line[0].text, "You are about to install 0.0 Meg of files to get Volarix 10.");
  EXPECT_EQ(m.line[2].text, "Click Install to begin.");
}

TEST(MainScreen, IdleLines) {
  screen_facts none;
  // Default facts give the insert-DVD prompt and a blank second line.
  message_lines m = screen_messages(none);
  EXPECT_EQ(m.line[0].text, "Please insert an Volarix 9 DVD to begin.");
  EXPECT_EQ(m.line[1].text, "");

  m = screen_messages(idle_offer(0, 5e6));
  EXPECT_EQ(m.line[0].text, "Volarix is already installed at this location.");
  EXPECT_EQ(m.line[1].text, "You can change the destination to install a second copy of Volarix.");
  EXPECT_FALSE(m.space_ok_known);

  // Not measured: only the offer, and the space verdict is left as it was.
  m = screen_messages(idle_offer(250, -1));
  EXPECT_EQ(m.line[0].text, "You are about to install 0.3 Meg of files to get Volarix 10.");
  EXPECT_EQ(m.line[1].text, "");
  EXPECT_EQ(m.line[2].text, "");
  EXPECT_FALSE(m.space_ok_known);

  // 1500000 KB is shown as 1.5 Gig. The 250 KB total is below it, so the verdict is known,
  // favourable and drawn in colour 13.
  m = screen_messages(idle_offer(250, 1500000));
  EXPECT_EQ(m.line[1].text,
            "You have 1.5 Gig of drive space available for the selected directory.");
  EXPECT_EQ(m.line[2].text, "Click Install to begin.");
  EXPECT_EQ(m.line[2].colour, 13);
  EXPECT_TRUE(m.space_ok_known && m.space_ok);

  // Equal is not enough: the total must be below the free space.
  m = screen_messages(idle_offer(1000, 1000));
  EXPECT_EQ(m.line[2].text, "You don't have enough disk space to install this!");
  EXPECT_EQ(m.line[2].colour, 1);
  EXPECT_TRUE(m.space_ok_known);
  EXPECT_FALSE(m.space_ok);
}

TEST(MainScreen, InstallingLines) {
  // Without seconds_left the third line is empty; setting it to 180 then gives the minutes form.
  screen_facts installing_now = installing(0.053, 10, 20);
  EXPECT_EQ(screen_messages(installing_now).line[2].text, "");  // no estimate yet
  installing_now.seconds_left = 180;
  const message_lines m = screen_messages(installing_now);
  EXPECT_EQ(m.line[0].text, "Reading and installing file Resources/a.txt.");
  // The percentage is padded, so 5.3 starts with a space.
  EXPECT_EQ(m.line[1].text,
            " 5.3% done with the DVD install, having installed 0.1 Meg of 2.0 Meg for the DVD "
            "install.");
  EXPECT_EQ(m.line[2].text,
            "About 3 minutes left in the install, installing at 5 kilobytes/second.");

  const char* const actions[4] = {
      "Deleting Resources/a.txt because that file is no longer needed!",
      "Reading and installing file Resources/a.txt.",
      "duplicate filename through file Resources/a.txt, but not installing it because you "
      "already have this file.",
      "Browsing through file Resources/a.txt, but not installing it because you don't need this "
      "file."};
  // current_action picks the first line's wording, 0 to 3 in the order of the actions array.
  for (int a = 0; a < 4; ++a) {
    screen_facts f = installing(0.5, 50, 10);
    f.current_action = a;
    EXPECT_EQ(screen_messages(f).line[0].text, actions[a]);
  }
}

TEST(MainScreen, TimeLeft) {
  struct row {
    double progress;
    // nullopt means no estimate yet, which gives no line at all.
    std::optional<double> left;
    double elapsed;
    const char* want;
  } rows[] = {
      {0.5, std::nullopt, 10, ""},  // no estimate yet
      {0.01, 10.0, 10, ""},         // at 1 % or below there is no line either
      {0.5, 10.0, 10, "About 10 seconds left in the install, installing at 100 kilobytes/second."},
      {0.5, 119.9, 0.2,
       "About 119 seconds left in the install, installing at 1000 kilobytes/second."},
      {0.5, 7199.0, 100,
       "About 119 minutes left in the install, installing at 10 kilobytes/second."},
      {0.5, 7200.0, 100, "About 2 hours left in the install, installing at 10 kilobytes/second."},
      {0.5, 0.0, 10, "About 0 seconds left in the install, installing at 100 kilobytes/second."},
      {0.5, 1e300, 10,
       "About 277777777 hours left in the install, installing at 100 kilobytes/second."},
  };
  // Whole units are cut down, not rounded: 119.9 s gives 119 seconds, 7199 s gives 119 minutes,
  // and only 7200 s switches to hours. The rate is kb_expanded over elapsed, so 1000 KB over 10 s
  // gives 100, but 0.2 s elapsed reads 1000, as 1 s would. An estimate of 1e300 s still prints a
  // bounded hour count.
  for (const row& r : rows) {
    screen_facts f = installing(r.progress, 50, r.elapsed);
    f.seconds_left = r.left;
    EXPECT_EQ(time_left_line(f), r.want) << r.progress << " " << r.elapsed;
  }
}

// The window's estimate runs over histories: its first figure is the plain
// one, 90 histories left at 10 per 20 s.
TEST(MainScreen, TimeLeftByHistories) {
  // update returns an optional; at 6 there is too little work, so it stays empty.
  time_left_estimator e(5);
  EXPECT_FALSE(e.update(6, 10, 100));  // under three seconds of work
  screen_facts f = installing(0.053, 10, 20);
  // The estimate goes straight into seconds_left and reads the same as the 180 s set by hand in
  // InstallingLines.
  f.seconds_left = e.update(25, 10, 100);
  EXPECT_EQ(time_left_line(f),
            "About 3 minutes left in the install, installing at 5 kilobytes/second.");
}

// Later flags override earlier ones: a finished install reads complete, install_failed replaces
// all three lines in colour 69, and download_failed rewrites the first and third lines with the
// source name and the retry notice.
TEST(MainScreen, FinishedAndDownloadFailure) {
  screen_facts f = idle_offer(100, -1);
  f.install_state = 2;
  EXPECT_EQ(screen_messages(f).line[0].text, "Installation Complete!");
  f.install_failed = true;
  message_lines m = screen_messages(f);
  EXPECT_EQ(m.line[0].text, "The installation was not completed because an error occurred.");
  EXPECT_EQ(m.line[1].text, "Volarix is not fully installed or updated and may not run correctly.");
  EXPECT_EQ(m.line[2].text, "Contact Customer Support for help with this problem.");
  for (const screen_line& l : m.line) EXPECT_EQ(l.colour, 69);

  f.download_failed = true;
  f.current_source = "Resources/a.txt.zip";
  m = screen_messages(f);
  EXPECT_EQ(m.line[0].text, "I can NOT download the file 'Resources/a.txt.zip'!");
  EXPECT_EQ(m.line[2].text,
            "I am trying another server now to see if I can still get you a download...");
}

TEST(MainScreen, BarAndScanGeometry) {
  // The fill runs from x 132 to the integer X on a grid of 4.
  const bar_fill half = progress_fill(0.5);  // X = 574
  EXPECT_FLOAT_EQ(half.centre, 2 * 177);     // r(706 / 4) = r(176.5) = 177
  EXPECT_FLOAT_EQ(half.width, 4 * 111);      // r(442 / 4) = r(110.5) = 111
  const bar_fill full = progress_fill(1.0);  // X = 1016
  // Both edges land exactly because 132 + 1016 = 1148 and 1016 − 132 = 884 are multiples of 4,
  // giving centre 2 × 287 = 574 and width 4 × 221 = 884.
  EXPECT_FLOAT_EQ(full.centre - full.width / 2, 132);
  EXPECT_FLOAT_EQ(full.centre + full.width / 2, 1016);

  // Results stay between 0.04 and 1.0. 0.52 is 0.04 + 0.96 × 0.5 for 5 of 10, and a second
  // argument below 0 or above the third gives one of the ends.
  EXPECT_FLOAT_EQ(scan_fraction(3, 3, 3), 0.52f);
  EXPECT_FLOAT_EQ(scan_fraction(0, 0, 10), 0.04f);
  EXPECT_FLOAT_EQ(scan_fraction(0, 5, 10), 0.52f);
  EXPECT_FLOAT_EQ(scan_fraction(0, -5, 10), 0.04f);
  EXPECT_FLOAT_EQ(scan_fraction(0, 20, 10), 1.0f);
}
