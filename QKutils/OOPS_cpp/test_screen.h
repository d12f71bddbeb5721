// Diagnostic screens for screenshots and interface tests (--test_screen=NAME):
// "glyphs" (the font in several colours, every panel and bar type, the image
// buttons), "widgets" (every widget, live), "picker" (the folder picker from
// --picker_start=PATH, its answer logged), "progress" (the start-up progress
// screen at 40 %), "dialog" (a dialog with close boxes), "alert" and
// "alert_exit" (an alert in the window).  On every screen F12 raises a test
// alert, so that tests can raise one while a dialog is open.  Never part of
// the installer's road.
//
// run_test_screen runs until the window is closed and returns the exit status.
#pragma once

#include <string>

int run_test_screen(const std::string& name);
