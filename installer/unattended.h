// The unattended road: the whole installation without a window, for
// terminals, scripts and machines without a display.  Finds the DVD, expands
// and reads the manifest, examines, creates the folders, decides (modified
// files per --modified=keep|overwrite|ask), works to the end and prints a
// summary; --dry_run prints the plan and changes nothing (--json: as JSON
// lines).  --repair installs only the missing and damaged files; --verify and
// --uninstall are the maintenance commands (maintenance.h), and --uninstall
// runs before, and without, any DVD or server.
//
// Returns the exit status: 0 the destination is complete, 1 the installation
// failed (or was cancelled, or space is short; --verify: a file is not
// current; --uninstall: nothing recorded or a removal failed), 2 no usable
// DVD or manifest.
// Alerts take their terminal form; a t_exit still ends the program.
#pragma once

#include <string>

int run_unattended();

// Free kilobytes on the volume of path's nearest existing folder; -1 when
// it cannot be measured.
double free_space_kb(const std::string& path);
