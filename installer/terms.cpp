/*
 * Runs the terms screen as its own frame loop inside the caller. It switches to screen 1, draws
 * the text and the two buttons each frame, and leaves once an answer switches back to screen 0.
 * The answer is kept in terms_accepted.
 */
#include "installer/terms.h"

#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/oglp.h"

bool terms_accepted = false;

namespace {

constexpr int terms_screen_number = 1;
const char* const terms_texts[3] = {"", "", ""};

// Every answer returns to screen 0, which is what ends the loop in terms_screen.
void answer(bool accepted) {
  terms_accepted = accepted;
  switch_screen(0);
}

}  // namespace

bool terms_screen() {
  if (terms_accepted) return true;
  switch_screen(terms_screen_number);
  while (current_screen == terms_screen_number) {
    OGL_clear_screen();
    BTN_screen(1, 21);
    BTN_panel(0, 16, -1, 50, -1, -1, "", nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
      OGL_draw_string(palette::pen_text, 20, 250.0f - 20 * i, terms_texts[i], 400,
                      charset_proportional, 0);
    }
    if (image_button(300, 10, 832, 166, 85, 22, true, 1)) answer(false);
    if (image_button(400, 10, 918, 166, 59, 22, true, 1)) answer(true);
    if (quit_flag) answer(false);
    // Back on the main screen, a further frame would run the main screen's
    // cycle inside its own Install handler.
    if (current_screen == terms_screen_number) run_frame();
  }
  return terms_accepted;
}
