// The installer's command line: the options each edition knows and lists in
// its --help, --version, the refusals made before anything starts, and
// where "-path FOLDER" sits on the line.
//
// Refusals are printed on standard error and returned as the exit status
// (64 for a command line the program cannot use); nothing here raises an
// alert.
#pragma once

#include <string>

// This edition's options, printed by --help after the framework's.
extern const char* const installer_usage_options;

// For app_config::check_options: prints the version (status 0), refuses an
// unknown option with --unattended, the unattended flags (--dry_run,
// --verify[=full], --repair, --uninstall, --json) without it, and their
// combinations that make no sense (status 64); -1 when the run goes on.
int check_installer_options(int argc, const char* const* argv);

// The folder of the last "-path FOLDER" anywhere on the line; false when
// there is none (a lone "-path" at the end names nothing).
bool path_argument(int argc, const char* const* argv, std::string& folder);
