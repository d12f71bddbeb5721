// The command line: every argument becomes one entry of a process-wide option
// table ("--flag=value" gives flag "--flag" and value "value"; no "=" gives an
// empty value).  Nothing on the command line is an error: a repeated flag is
// logged as a warning and the last value wins.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Fills the option table from the arguments and logs one line per argument.
void cmdline_parse(int argc, const char* const* argv);
// Prints the command listing (--cmnds) or the usage text (-h, --help) when
// asked for, the usage followed by the program's own options when given.
// Returns true when it printed and the process should exit 0.
bool cmdline_handle_help(const char* program_options = nullptr);
// The usage text, then program_options (when not null), on out.
void print_usage(FILE* out, const char* program_options);

// A flag a program knows.  takes_next: the next argument is its value
// ("-path FOLDER"); a flag ending in ":" matches every flag it begins
// ("--pref:" matches "--pref:_use_max_cpu").
struct known_flag {
  const char* flag;
  bool takes_next = false;
};
// The first argument whose flag is neither the framework's nor one of
// program_flags, or an empty text when every one is known.
std::string first_unknown_argument(int argc, const char* const* argv,
                                   const std::vector<known_flag>& program_flags);

bool has_option(const std::string& flag);
std::string option_value(const std::string& flag);

// The table itself, for tests and for clearing between runs in one process.
std::map<std::string, std::string>& option_table();

extern const char* const usage_text;
