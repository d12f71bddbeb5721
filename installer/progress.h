// The scan progress panel shown while the manifest is read and the disk
// examined, and the installer's hooks: the window forms of its dialogs, which
// the main screen installs.  draw_scan_progress calls its hook; without it
// (and in unattended mode) the call does nothing.  Nothing here fails.
#pragma once

#include <string>

using scan_progress_fn = void (*)(float minimum, float current, float maximum, int phase,
                                  const std::string& first, const std::string& third);
using modified_question_fn = int (*)(const std::string& local_path, bool to_delete);

// The installer's hooks; a null hook leaves the terminal form (questions.h).
struct installer_hooks_t {
  scan_progress_fn scan_progress = nullptr;
  modified_question_fn modified_question = nullptr;  // set by --modified too
};
extern installer_hooks_t installer_hooks;
inline scan_progress_fn& scan_progress_hook = installer_hooks.scan_progress;
inline modified_question_fn& modified_question_hook = installer_hooks.modified_question;

// phase 0: reading the manifest; 1: examining the disk.
void draw_scan_progress(float minimum, float current, float maximum, int phase,
                        const std::string& first, const std::string& third);
