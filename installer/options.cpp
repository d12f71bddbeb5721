/*
 * Checks the installer's command line before the run starts. check_installer_options answers
 * --version itself, refuses flags that need --unattended when it is absent, and with --unattended
 * rejects unknown arguments and combinations that contradict each other. It returns -1 when the
 * run may go on, 0 after --version, and 64 (status_usage) after a message on standard error.
 * path_argument reads the -path folder on its own, and the usage text lists the options and exit
 * statuses.
 */
#include "installer/options.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "QKutils/OOPS_cpp/cmdline.h"
#include "installer/edition.h"

namespace {

// Chosen by edition once, at static initialisation; it opens every message this file writes to
// standard error.
const char* const program_name = net_edition ? "volarix-installer-net" : "volarix-installer";

// What stops a command line the program cannot use (as sysexits' EX_USAGE).
constexpr int status_usage = 64;

// Built on the first call and kept; the edition decides whether --servers or --dvd is listed, so
// the other edition's flag counts as unknown.
const std::vector<known_flag>& installer_flags() {
  static const std::vector<known_flag> flags = {
      {"-path", true},   {net_edition ? "--servers" : "--dvd"},
      {"--unattended"},  {"--modified"},
      {"--dry_run"},     {"--verify"},
      {"--repair"},      {"--uninstall"},
      {"--json"},        {"--version"},
      {"--scale"},       {"--pref:"},
      {"--log_input"},   {"--log_screen"},
      {"--frame_times"}, {"--test_screen"},
      {"--picker_start"}};
  return flags;
}

// detail is printed right after text with nothing between, so callers pass "" or a value.
// Returning status_usage lets each caller return the result directly.
int refuse(const char* text, const char* detail) {
  std::fprintf(stderr, "%s: %s%s\n", program_name, text, detail);
  return status_usage;
}

}  // namespace

const char* const installer_usage_options =
    "INSTALLER OPTIONS\n"
    "-path FOLDER/          installs into FOLDER/ (anywhere on the line)\n"
#if VOLARIX_NET_EDITION
    "--servers=FILE         reads the download servers from FILE instead of servers.txt\n"
    "                       next to the program\n"
#else
    "--dvd=FOLDER           uses FOLDER as the product DVD (a copied disc or a mounted image)\n"
#endif
    "--unattended           installs without a window: for terminals, scripts and machines\n"
    "                       without a display\n"
    "--modified=keep|overwrite|ask\n"
    "                       with --unattended: what to do with files you changed (default keep)\n"
    "--dry_run              with --unattended: prints the plan and changes nothing\n"
    "--verify[=full]        with --unattended: checks the installation and changes nothing:\n"
    "                       one line per file that is missing, older, changed, damaged or\n"
    "                       unused, then a summary; status 0 when every file is current.\n"
    "                       =full reads every file again, whatever the installation record says\n"
    "--repair               with --unattended: reinstalls only the missing and damaged files\n"
    "                       and keeps every file you changed (with --dry_run: the plan)\n"
    "--uninstall            with --unattended: removes the files the installation record lists\n"
    "                       that are as installed, keeps the ones you changed, removes the\n"
    "                       emptied folders and the record; needs no DVD (with --dry_run: the\n"
    "                       plan)\n"
    "--json                 with --dry_run, --verify or --uninstall: one JSON object a line on\n"
    "                       standard output (one per file, then a summary) instead of text\n"
    "--version              prints the program and its edition, then quits\n"
    "--scale=N              draws the window N times larger (default: 2 on a screen of at\n"
    "                       least 2048 x 1536, else 1)\n"
    "--pref:KEY=VALUE       overrides the saved setting KEY for this run\n"
    "--log_input            writes one log line per key press and mouse press (diagnostics)\n"
    "--log_screen           writes the main screen's texts and every screen switch to the log\n"
    "                       (diagnostics)\n"
    "--frame_times=FILE     appends the time and the gap of every presented frame to FILE\n"
    "                       (diagnostics)\n"
    "\n"
    "With --unattended the exit status is 0 when the installation is complete, 1 when it\n"
    "failed, 2 when no usable DVD or manifest was found, 64 for an unknown option, and\n"
    "130 or 143 when it was interrupted (Ctrl-C, SIGTERM).  --verify gives 1 when any file\n"
    "is not current; --uninstall gives 1 when nothing is recorded or a removal failed.";

namespace {

// The flags that work only with --unattended.
constexpr const char* unattended_only[] = {"--dry_run", "--verify", "--repair", "--uninstall",
                                           "--json"};

// Combinations of the unattended flags that say nothing sensible; -1 when
// there is none.
int refuse_combinations() {
  // --dry_run is not counted, so it can go with any one mode; for example --verify --repair gives
  // 2 and is refused.
  const int modes = (has_option("--verify") ? 1 : 0) + (has_option("--repair") ? 1 : 0) +
                    (has_option("--uninstall") ? 1 : 0);
  if (modes > 1) return refuse("choose one of --verify, --repair and --uninstall", "");
  // Only a bare --verify or --verify=full passes; --verify=quick prints "--verify takes no value
  // or =full, not =quick".
  if (has_option("--verify") && !option_value("--verify").empty() &&
      option_value("--verify") != "full") {
    return refuse("--verify takes no value or =full, not =", option_value("--verify").c_str());
  }
  // Without one of these three there is no line output for --json to change, so it is refused.
  if (has_option("--json") && !has_option("--dry_run") && !has_option("--verify") &&
      !has_option("--uninstall")) {
    return refuse("--json works only with --dry_run, --verify or --uninstall", "");
  }
  // --modified=keep only repeats what --repair already does, so it is the one value accepted.
  if (has_option("--repair") && has_option("--modified") && option_value("--modified") != "keep") {
    return refuse("--repair keeps every file you changed: it takes no --modified=",
                  option_value("--modified").c_str());
  }
  return -1;
}

}  // namespace

// --version is checked first, so it answers even alongside other flags or without --unattended.
// Without --unattended, unknown arguments are not looked at here and -1 is returned. With it,
// unknown arguments are checked before combinations, so a misspelt flag gets the usage text.
int check_installer_options(int argc, const char* const* argv) {
  if (has_option("--version")) {
    std::printf("%s: the Volarix 9 installer, %s edition\n", program_name,
                net_edition ? "net" : "DVD");
    return 0;
  }
  if (!has_option("--unattended")) {
    for (const char* flag : unattended_only) {
      if (has_option(flag)) return refuse(flag, " works only with --unattended");
    }
    return -1;
  }
  const std::string unknown = first_unknown_argument(argc, argv, installer_flags());
  if (unknown.empty()) return refuse_combinations();
  std::fprintf(stderr, "%s: unknown option \"%s\"\n\n", program_name, unknown.c_str());
  print_usage(stderr, installer_usage_options);
  return status_usage;
}

// i + 1 < argc ensures a value follows, so a trailing -path is ignored. ++i skips the value so it
// is never read as a flag, and the last -path wins: "-path a/ -path b/" gives b/.
bool path_argument(int argc, const char* const* argv, std::string& folder) {
  bool given = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-path") != 0) continue;
    folder = argv[++i];
    given = true;
  }
  return given;
}
