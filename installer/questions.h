// The question about a file the user changed: install (or delete) it, keep
// it, do the same for every such file of its folder, or cancel.  The window
// form is installed through a hook; without it the question is asked on the
// terminal and answered with a digit on standard input.  Main thread only;
// nothing here fails.
//
// Answers: 1 this file, 2 keep, 3 cancel, 4 every file in this folder,
// 5 keep every file in this folder.  End of input counts as cancel.
#pragma once

#include <cstdio>
#include <string>

#include "installer/progress.h"

int ask_modified_file(const std::string& local_path, bool to_delete);

// The window form (screen 997): the three lines and five push buttons, run
// with the main loop until a button is pressed.  A screen change from
// outside (an alert) or closing the window counts as cancel.
int ask_modified_file_window(const std::string& local_path, bool to_delete);

// The terminal form, reading from in and writing to out.
int ask_modified_file_terminal(const std::string& local_path, bool to_delete, std::FILE* in,
                               std::FILE* out);

// The question's texts: the three lines, then the five buttons in drawing
// order (this file, keep, every file, keep every file, cancel).
struct question_texts {
  const char* lines[3];
  const char* buttons[5];
};
question_texts modified_question_texts(bool to_delete);
// The answer of each button in drawing order.
inline constexpr int question_answers[5] = {1, 2, 4, 5, 3};
