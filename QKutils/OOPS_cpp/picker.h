// The folder picker: a dialog on screen 998 with the sub-folders of the
// current folder, a staircase of its components with a pop-up to jump to a
// parent, a name field, and the New Folder, Cancel and Select buttons.
//
// Main thread only.  Returns 1 with the chosen path in the result buffer, 0
// when cancelled, when the window was closed, or when something else (an
// alert) changed the screen; the buffer is then untouched.  A folder that
// cannot be listed shows empty; a failed folder creation is silent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr size_t picker_buffer_size = 2048;

int pick_folder(const std::string& prompt, const std::string& label, const std::string& start,
                char (&result)[picker_buffer_size]);

// Pure parts, for tests.
struct path_step {
  std::string shown;   // the component with "-" and "|" shown as spaces
  std::string prefix;  // the path up to and including it, ending in "/"
};
std::vector<path_step> path_staircase(const std::string& path);
// The path as returned: leading doubled slashes collapse to one; false when
// it does not fit the buffer (with its terminating zero).
bool picker_result(const std::string& path, char* out, size_t out_size);
