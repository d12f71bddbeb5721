// String helpers shared by every unit: path splitting and small text utilities.
//
// Paths use "/" only; a folder path ends in "/", a file path never does.
// Everything here is a pure function of its arguments (safe on any thread).
#pragma once

#include <string>
#include <string_view>

struct path_parts {
  std::string last;    // last component (keeps a trailing "/" of a folder)
  std::string folder;  // everything before it; ends in "/" whenever the path holds one
};

// Splits a path into its folder part and its last component.  A trailing "/"
// is skipped when searching (for paths of three bytes or more) and stays with
// the last component: "/home/u/" gives "u/" and "/home/".
path_parts split_last_component(std::string_view path);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// One visible folder name: not empty, no "/", no zero byte, not starting
// with "." (so neither "." nor ".." nor a hidden folder).
bool is_plain_folder_name(std::string_view name);

// Parses a decimal integer the way the settings do: leading blanks, an
// optional sign, then digits; stops at the first other byte; no digits give 0.
int parse_decimal(std::string_view text);

// Text from outside (a file name from the DVD, a server's answer) made safe to
// show on a terminal: a control character could start an escape sequence that
// retitles, recolours or rewrites the user's terminal.  The bytes 0x00-0x1f
// other than "\n", "\r" and "\t", 0x7f, the C1 controls U+0080-U+009F in
// UTF-8 and any byte 0x80-0x9f outside a UTF-8 sequence are written as
// "\xNN" (lower-case hex); every other byte passes unchanged.  The state
// carries a sequence split across calls; finish() ends the text.
class control_escaper {
 public:
  void append(std::string_view in, std::string& out);
  void finish(std::string& out);  // a lead byte still waiting passes as it is

 private:
  unsigned char lead_ = 0;  // 0xc2 seen, waiting for the next byte
  int continuations_ = 0;   // continuation bytes still due in a UTF-8 sequence
};

// The whole of text through a control_escaper.
std::string shown(std::string_view text);
