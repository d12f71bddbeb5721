#include "installer/options.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "QKutils/OOPS_cpp/cmdline.h"
#include "installer/edition.h"

namespace {

const char* const program_name = net_edition ? "volarix-installer-net" : "volarix-installer";

// What stops a command line the program cannot use (as sysexits' EX_USAGE).
constexpr int status_usage = 64;

const std::vector<known_flag>& installer_flags() {
  static const std::vector<known_flag> flags = {
      {"-path", true},   {net_edition ? "--servers" : "--dvd"},
      {"--unattended"},  {"--modified"},
      {"--dry_run"},     {"--verify"},
      {"--version"},     {"--scale"},
      {"--pref:"},       {"--log_input"},
      {"--log_screen"},  {"--frame_times"},
      {"--test_screen"}, {"--picker_start"}};
  return flags;
}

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
    "--verify               with --unattended: reads every file of the installation again,\n"
    "                       whatever the installation record says\n"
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
    "130 or 143 when it was interrupted (Ctrl-C, SIGTERM).";

int check_installer_options(int argc, const char* const* argv) {
  if (has_option("--version")) {
    std::printf("%s: the Volarix 9 installer, %s edition\n", program_name,
                net_edition ? "net" : "DVD");
    return 0;
  }
  if (!has_option("--unattended")) {
    if (has_option("--dry_run")) return refuse("--dry_run works only with --unattended", "");
    if (has_option("--verify")) return refuse("--verify works only with --unattended", "");
    return -1;
  }
  const std::string unknown = first_unknown_argument(argc, argv, installer_flags());
  if (unknown.empty()) return -1;
  std::fprintf(stderr, "%s: unknown option \"%s\"\n\n", program_name, unknown.c_str());
  print_usage(stderr, installer_usage_options);
  return status_usage;
}

bool path_argument(int argc, const char* const* argv, std::string& folder) {
  bool given = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-path") != 0) continue;
    folder = argv[++i];
    given = true;
  }
  return given;
}
