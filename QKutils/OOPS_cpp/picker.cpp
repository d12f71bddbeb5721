/*
 * Runs a modal folder chooser on its own screen: pick_folder loops one frame at a time until
 * Cancel, Select or the window closing. Each frame relists the current folder into folder_view,
 * which BTN_list reads through entry_name and entry_kind with the view as context. The staircase
 * draws the path's components and offers a pop-up to jump to any of their prefixes, with its
 * selection kept across calls in component_selection. path_staircase splits a path into those
 * components and picker_result copies the final path into the caller's buffer.
 */
#include "QKutils/OOPS_cpp/picker.h"

#include <sys/stat.h>

#include <cstring>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_mnw.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/butn.h"
#include "QKutils/OOPS_cpp/oglp.h"

namespace {

constexpr int picker_screen = 998;
// The typed name is cut to this many bytes each frame, in place.
constexpr size_t name_limit = 30;
int component_selection = 0;  // the pop-up's selection, kept between calls

struct folder_view {
  std::string path;
  std::vector<std::string> names;
  std::vector<int> kinds;
  int scroll = 0, selection = 0;

  // It is called every frame, so a folder made with New Folder shows up on the next frame.
  void list() {
    names.clear();
    kinds.clear();
    list_folder(path, list_folders, names, kinds);  // an unreadable folder lists empty
  }
  void enter(const std::string& p) {
    path = p;
    list();
    // Scroll and selection start at the middle entry: 7 entries give 3, an empty listing 0.
    scroll = selection = static_cast<int>(names.size()) / 2;
  }
};

std::string entry_name(int i, void* ctx) {
  const auto* v = static_cast<const folder_view*>(ctx);
  // Out-of-range rows read as an empty name (and kind 0 below).
  return i >= 0 && i < static_cast<int>(v->names.size()) ? v->names[i] : std::string();
}

int entry_kind(int i, void* ctx) {
  const auto* v = static_cast<const folder_view*>(ctx);
  return i >= 0 && i < static_cast<int>(v->kinds.size()) ? v->kinds[i] : 0;
}

void draw_name_well(std::string& name) {
  BTN_frame2(15, 10, 300, 520, 120, "");
  BTN_frame1(9, 270, 52, 520, palette::untinted);
  if (name.size() > name_limit) name.resize(name_limit);
  const float w = OGL_string_width(name);
  // The caret sits one unit after the name's width, from y 48 to 55.
  OGL_line(palette::list_text, 1.0f, 26 + w, 48, 26 + w, 55);
  OGL_draw_string(palette::list_text, 25, 49, name, 440, charset_proportional, 0);
}

// The staircase and its pop-up; true when a parent was chosen.
bool staircase(folder_view& view) {
  const std::vector<path_step> steps = path_staircase(view.path);
  std::string items;
  for (size_t k = 0; k < steps.size(); ++k) {
    OGL_draw_string(palette::glass_text, 20 + 10.0f * k, 415 - 10.0f * k, steps[k].shown, 9999,
                    charset_proportional, 0);
    if (k) items += '-';
    items += steps[k].shown;
    // Prefixes end in '/', so a step is selected only when view.path matches one exactly: for
    // "/home/user/" the step "user" (index 1) is.
    if (steps[k].prefix == view.path) component_selection = static_cast<int>(k);
  }
  const screen_info si = screen_lookup(picker_screen, main_win.width, main_win.height);
  if (BTN_text_list(si.width / 2.0f, 438, &component_selection, items, "") != btn_chosen) {
    return false;
  }
  // A pop-up selection outside the steps is ignored.
  if (component_selection < 0 || component_selection >= static_cast<int>(steps.size())) {
    return false;
  }
  view.enter(steps[component_selection].prefix);
  return true;
}

}  // namespace

std::vector<path_step> path_staircase(const std::string& path) {
  std::vector<path_step> steps;
  std::string prefix = "/";
  size_t i = 0;
  // Empty parts from repeated, leading or trailing slashes are skipped, and at most 300 steps are
  // made. "/a//b-c" gives "a" with prefix "/a/" and "b c" with "/a/b-c/"; an empty path gives
  // none.
  while (i < path.size() && steps.size() < 300) {
    const size_t slash = path.find('/', i);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > i) {
      std::string part = path.substr(i, end - i);
      prefix += part + "/";
      // "-" separates the pop-up's items and "|" is refused in them: both
      // are shown as spaces (the prefix keeps the real name).
      for (char& c : part) {
        if (c == '-' || c == '|') c = ' ';
      }
      steps.push_back({part, prefix});
    }
    // With no slash left, end is the size and i passes it, ending the loop.
    i = end + 1;
  }
  return steps;
}

bool picker_result(const std::string& path, char* out, size_t out_size) {
  size_t start = 0;
  while (start + 1 < path.size() && path[start] == '/' && path[start + 1] == '/') ++start;
  const size_t n = path.size() - start;
  // The terminator needs a byte too, so a 10-byte path does not fit a 10-byte buffer; on false out
  // is not written.
  if (n + 1 > out_size) return false;
  std::memcpy(out, path.data() + start, n);
  out[n] = '\0';
  return true;
}

int pick_folder(const std::string& prompt, const std::string& label, const std::string& start,
                char (&result)[picker_buffer_size]) {
  (void)prompt;  // the dialog shows neither text
  (void)label;
  base_prefix.clear();
  folder_view view;
  view.enter(start.empty() ? "/" : start);
  std::string name;
  // Every return switches back to this screen.
  const int previous_screen = current_screen;
  switch_screen(picker_screen);
  while (current_screen == picker_screen) {
    if (quit_flag) {  // the window was closed: the program is ending
      switch_screen(previous_screen);
      return 0;
    }
    OGL_clear_screen();
    BTN_screen(1, 21);
    view.list();
    const int count = static_cast<int>(view.names.size());
    // Passing count - 1 as the last index gives -1 for an empty folder.
    const bool opened =
        BTN_list(10, 180, 520, 0, &view.scroll, &view.selection, 0, count - 1, &name,
                 "File:", {entry_name, &view}, {}, {entry_kind, &view}) == btn_double_clicked;
    draw_name_well(name);
    if (BTN_button(430, 28, 0, false, 1, "New Folder", "-") == btn_pressed) {
      mkdir((view.path + name).c_str(), 0777);  // a failure just shows no new folder
    }
    // The staircase runs first so it is drawn each frame; if it moved to a parent, nothing is
    // opened this frame. Otherwise a double-click or the confirm key on a kind-1 entry descends
    // into it.
    if (!staircase(view) && (opened || input.confirm_key) && view.selection >= 0 &&
        view.selection < count && view.kinds[view.selection] == 1) {
      view.enter(view.path + view.names[view.selection] + "/");
    }
    if (BTN_button(35, 28, 0, false, 1, "Cancel", "-") == btn_pressed) {
      switch_screen(previous_screen);
      return 0;
    }
    if (BTN_button(510, 28, 0, false, 1, "Select", "-") == btn_pressed) {
      if (picker_result(view.path, result, picker_buffer_size)) {
        switch_screen(previous_screen);
        return 1;
      }
      // A path too long for the buffer leaves the dialog open.
      qk_log() << "The chosen folder's path is too long: " << view.path.size() << " bytes.\n";
    }
    run_frame();
  }
  // Reached only when something else changed the screen; that counts as no choice.
  return 0;
}
