// The command line: every argument becomes one entry of a process-wide option
// table ("--flag=value" gives flag "--flag" and value "value"; no "=" gives an
// empty value).  Nothing on the command line is an error: a repeated flag is
// logged as a warning and the last value wins.
#pragma once

#include <map>
#include <string>

// Fills the option table from the arguments and logs one line per argument.
void cmdline_parse(int argc, const char* const* argv);
// Prints the command listing (--cmnds) or the usage text (-h, --help) when
// asked for.  Returns true when it printed and the process should exit 0.
bool cmdline_handle_help();

bool has_option(const std::string& flag);
std::string option_value(const std::string& flag);

// The table itself, for tests and for clearing between runs in one process.
std::map<std::string, std::string>& option_table();

extern const char* const usage_text;
