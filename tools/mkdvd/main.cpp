// mkdvd: authors a product DVD folder from successive versions of a product
// tree; see the usage text.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdvd/dvd_maker.h"

namespace {

// Printed to standard output for -h or --help, and to standard error when fewer than two
// positional arguments are given.
const char* const usage =
    "Usage: mkdvd [options] DVD_FOLDER TREE [TREE...]\n"
    "\n"
    "Writes a product DVD folder from one or more versions of a product tree,\n"
    "oldest first; the last tree is the version the DVD installs.\n"
    "\n"
    "  DVD_FOLDER     the folder to create: dvd_version.txt, and the product\n"
    "                 folder with directory.txt.zip and one archive per file\n"
    "                 (.7z for paths holding \"Global Scenery\", .zip otherwise)\n"
    "  --name=NAME    the DVD's product folder, named by its VERSION line\n"
    "                 (default: the last tree's name)\n"
    "  --product=DIR  the first folder of every manifest path (default: NAME)\n"
    "  --platform=P[,K]:GLOB\n"
    "                 platform code P (0 any, 1 Mac, 2 Windows, 3/6 Linux,\n"
    "                 4/5 never) and kind K for paths matching GLOB; repeatable,\n"
    "                 the first match wins\n"
    "  --rules=FILE   rule lines \"GLOB PLATFORM [KIND]\", read after --platform\n"
    "  --sign-key=KEY sign the manifest with the Ed25519 private key in the PEM\n"
    "                 file KEY: directory.txt.zip.sig, beside the manifest\n"
    "  --force        replace DVD_FOLDER when it exists\n"
    "  --quiet        no progress lines\n"
    "  -h, --help     this text\n";

// Matches only the exact form "FLAG=VALUE": with flag "--name", "--name=Disc" sets value to
// "Disc", "--name=" sets it empty, and "--names=Disc" fails because the character after the flag
// is not '='.
bool value_of(const char* arg, const char* flag, std::string& value) {
  size_t n = std::strlen(flag);
  if (std::strncmp(arg, flag, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

// Returns 0 to go on, 1 after printing help (main exits 0 then) and 2 on a usage error; a repeated
// value flag keeps its last value, while --platform rules accumulate in command-line order.
int parse(int argc, char** argv, dvd_options& o, std::string& rules_file) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(usage, stdout);
      return 1;
    } else if (std::strcmp(a, "--force") == 0) {
      o.force = true;
    } else if (std::strcmp(a, "--quiet") == 0) {
      o.progress = false;
    } else if (value_of(a, "--name", o.name) || value_of(a, "--product", o.product) ||
               value_of(a, "--rules", rules_file) || value_of(a, "--sign-key", o.sign_key)) {
    } else if (value_of(a, "--platform", value)) {
      platform_rule r;
      if (!parse_rule(value, r)) {
        std::fprintf(stderr, "mkdvd: bad --platform value: %s\n", value.c_str());
        return 2;
      }
      o.rules.push_back(r);
    } else if (a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "mkdvd: unknown option %s (see --help)\n", a);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  // The DVD folder plus at least one tree are required.
  if (positional.size() < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  o.out = positional[0];
  o.versions.assign(positional.begin() + 1, positional.end());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  dvd_options o;
  // Progress is on by default for the tool, unlike the dvd_options default; --quiet turns it off
  // during parsing.
  o.progress = true;
  std::string rules_file, message;
  int r = parse(argc, argv, o, rules_file);
  if (r != 0) return r == 1 ? 0 : r;
  // File rules are appended after the --platform rules, so command-line rules are matched first.
  if (!rules_file.empty() && read_rules(rules_file, o.rules, message) != 0) {
    std::fprintf(stderr, "mkdvd: %s\n", message.c_str());
    return 2;
  }
  if (make_dvd(o, message) != 0) {
    std::fprintf(stderr, "mkdvd: %s\n", message.c_str());
    // Exit code 1 marks a failed build, kept apart from 2 for bad arguments or rules.
    return 1;
  }
  if (o.progress) std::fprintf(stderr, "mkdvd: wrote %s\n", o.out.c_str());
  return 0;
}
