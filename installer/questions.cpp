/*
 * Asks what to do with a file the user changed, on the terminal or as a window screen, both built
 * from modified_question_texts and both turning the five choices into answers through
 * question_answers. ask_modified_file calls modified_question_hook when it is set and otherwise
 * the terminal form. The window form repeats one main-loop frame at a time until a button is
 * pressed, the screen changes from outside or quit is raised.
 */
#include "installer/questions.h"

#include <cstring>

#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/oglp.h"

question_texts modified_question_texts(bool to_delete) {
  if (to_delete) {
    return {{"I am about to DELETE:", "",
             "because we no longer use this file, but it appears you have modified it. What to "
             "do?"},
            {"DELETE THE OLD FILE", "KEEP THE OLD FILE", "DELETE EVERY OLD FILE IN THIS DIRECTORY",
             "KEEP EVERY OLD FILE IN THIS DIRECTORY", "CANCEL THE WHOLE INSTALLATION!"}};
  }
  return {
      {"I am about to install:", "", "but it appears you have modified this file. What to do?"},
      {"OVERWRITE THE OLD FILE", "KEEP THE OLD FILE", "OVERWRITE EVERY OLD FILE IN THIS DIRECTORY",
       "KEEP EVERY OLD FILE IN THIS DIRECTORY", "CANCEL THE WHOLE INSTALLATION!"}};
}

int ask_modified_file_terminal(const std::string& local_path, bool to_delete, std::FILE* in,
                               std::FILE* out) {
  const question_texts t = modified_question_texts(to_delete);
  std::fprintf(out, "%s\n%s\n%s\n", t.lines[0], local_path.c_str(), t.lines[2]);
  // Each choice is printed with its answer value, so the digit typed is returned as it stands. The
  // keep-every-file line shows 5 and cancel shows 3.
  for (int i = 0; i < 5; ++i) std::fprintf(out, "  %d  %s\n", question_answers[i], t.buttons[i]);
  char line[64];
  for (;;) {
    std::fputs("Answer (1-5): ", out);
    std::fflush(out);
    // End of input or a read error counts as cancel.
    if (std::fgets(line, sizeof line, in) == nullptr) return 3;
    // Only a lone digit followed by a line end, or by nothing at end of input, is accepted. "12"
    // or "1 " asks again.
    if (line[0] >= '1' && line[0] <= '5' && (line[1] == '\n' || line[1] == '\0')) {
      return line[0] - '0';
    }
    // A line longer than the buffer has its rest drained, so the leftover bytes are not read as
    // the next answer.
    while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, in) != nullptr) {
    }
  }
}

namespace {

constexpr int question_screen = 997;

struct button_place {
  float x, y, w;
};
// In drawing order: this file, keep, every file, keep every file, cancel.
constexpr button_place button_places[5] = {
    {96, 53, 160}, {96, 28, 160}, {308, 53, 260}, {308, 28, 260}, {584, 28, 200}};

}  // namespace

int ask_modified_file_window(const std::string& local_path, bool to_delete) {
  const question_texts t = modified_question_texts(to_delete);
  switch_screen(question_screen);
  // The lines start at x 20, so the wrap width leaves a 20-unit margin on each side.
  const float wrap = screen_lookup(question_screen, main_win.width, main_win.height).width - 40.0f;
  if (has_option("--log_screen")) {
    qk_log() << "screen: question " << t.lines[0] << " " << local_path << "\n";
    qk_log().flush();
  }
  for (;;) {
    // An alert or other outside switch away from this screen counts as cancel.
    if (current_screen != question_screen) return 3;
    if (quit_flag) {
      // The screen goes back to 0 before a quit is reported as cancel.
      switch_screen(0);
      return 3;
    }
    OGL_clear_screen();
    BTN_screen(1, 21);
    const std::string lines[3] = {t.lines[0], local_path, t.lines[2]};
    for (int i = 0; i < 3; ++i) {
      // The three lines fall at y 100, 90 and 80.
      OGL_draw_string(palette::label_text, 20, 100.0f - 10 * i, lines[i], wrap,
                      charset_proportional, 0);
    }
    for (int i = 0; i < 5; ++i) {
      const button_place& b = button_places[i];
      // The button index maps through question_answers, so the third button (every file) returns 4
      // and the fifth (cancel) returns 3.
      if (BTN_button(b.x, b.y, b.w, false, 1, t.buttons[i], "-") == btn_pressed) {
        switch_screen(0);
        return question_answers[i];
      }
    }
    run_frame();
  }
}

int ask_modified_file(const std::string& local_path, bool to_delete) {
  if (modified_question_hook) return modified_question_hook(local_path, to_delete);
  return ask_modified_file_terminal(local_path, to_delete, stdin, stderr);
}
