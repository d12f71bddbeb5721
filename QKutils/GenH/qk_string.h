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
