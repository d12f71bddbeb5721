/*
 * Parses the arguments into a process-wide map from flag to value, answers lookups against it,
 * checks arguments against a list of known flags, and prints the help or command listing.
 * cmdline_parse has to run first, because has_option, option_value and cmdline_handle_help read
 * only the table it fills. It also installs the alert hook that asks for "--fps_test".
 * first_unknown_argument reads argv directly rather than the table, and tries the framework's
 * flags before the program's.
 */
#include "QKutils/OOPS_cpp/cmdline.h"

#include <cstdio>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"

std::map<std::string, std::string>& option_table() {
  // Built on first call and shared by every lookup; entries stay until they are cleared through
  // this reference.
  static std::map<std::string, std::string> table;
  return table;
}

void cmdline_parse(int argc, const char* const* argv) {
  // The alert sink asks the command line whether alerts only go to the log.
  alert_handlers.log_only = [] { return has_option("--fps_test"); };
  auto& table = option_table();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    std::string flag = eq == std::string::npos ? arg : arg.substr(0, eq);
    // The split is at the first '=': "--a=b=c" gives flag "--a" and value "b=c", and "--a=" gives
    // an empty value, just as "--a" does.
    std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    if (table.count(flag)) {
      qk_log() << "WARNING: command line option " << flag << "=" << value << "included twice.\n";
    }
    table[flag] = value;
    qk_log() << "     '" << flag;
    if (!value.empty()) qk_log() << "'='" << value;
    qk_log() << "'\n";
  }
}

bool has_option(const std::string& flag) {
  return option_table().count(flag) != 0;
}

std::string option_value(const std::string& flag) {
  auto it = option_table().find(flag);
  return it == option_table().end() ? std::string() : it->second;
}

void print_usage(FILE* out, const char* program_options) {
  std::fprintf(out, "%s\n", usage_text);
  if (program_options) std::fprintf(out, "\n%s\n", program_options);
}

namespace {

// The flags the framework itself documents or acts on.
const known_flag framework_flags[] = {{"-h"},
                                      {"--help"},
                                      {"--cmnds"},
                                      {"--no_sound"},
                                      {"--no_vbos"},
                                      {"--no_fbos"},
                                      {"--no_pbos"},
                                      {"--no_sprites"},
                                      {"--no_pixel_counters"},
                                      {"--no_aniso_filtering"},
                                      {"--no_hw_mipmap"},
                                      {"--no_fshaders"},
                                      {"--no_vshaders"},
                                      {"--no_glsl"},
                                      {"--no_threaded_ogl"},
                                      {"--use_vbos"},
                                      {"--use_sprites"},
                                      {"--use_fshaders"},
                                      {"--use_vshaders"},
                                      {"--use_glsl"},
                                      {"--force_run"},
                                      {"--fps_test"},
                                      {"--require_fps"},
                                      {"--no_dds"},
                                      {"--disable-vbo"},
                                      {"--no_sblend"},
                                      {"--use_vprogs"},
                                      {"--use_fprogs"}};

// Whether arg's flag is f: a flag ending in ":" is a prefix ("--pref:KEY").
bool flag_matches(const known_flag& f, const std::string& flag) {
  const std::string name = f.flag;
  // A prefix entry such as "--pref:" matches "--pref:x" and also "--pref:" itself.
  if (!name.empty() && name.back() == ':') return starts_with(flag, name);
  return flag == name;
}

const known_flag* find_flag(const std::string& flag, const std::vector<known_flag>& program) {
  // Framework flags are checked first, and the first match wins.
  for (const known_flag& f : framework_flags)
    if (flag_matches(f, flag)) return &f;
  for (const known_flag& f : program)
    if (flag_matches(f, flag)) return &f;
  return nullptr;
}

}  // namespace

std::string first_unknown_argument(int argc, const char* const* argv,
                                   const std::vector<known_flag>& program_flags) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the part before any '=' is matched, so "--fps_test=30" finds "--fps_test". With no '=',
    // find gives npos and the whole argument is used.
    const known_flag* f = find_flag(arg.substr(0, arg.find('=')), program_flags);
    if (!f) return arg;
    // The following argument is skipped as this flag's value, so in "-path FOLDER" the FOLDER is
    // never reported as unknown. No framework flag sets takes_next.
    if (f->takes_next) ++i;
  }
  return std::string();
}

namespace {
struct command {
  const char* name;
  const char* description;
};
const command command_registry[] = {{"sim/operation/none", "Do nothing at all!"}};
}  // namespace

bool cmdline_handle_help(const char* program_options) {
  if (has_option("--cmnds")) {
    std::string which = option_value("--cmnds");
    for (const command& c : command_registry) {
      // "all" prints each name padded to 50 columns with its description; any other value lists
      // the names that begin with it.
      if (which == "all") {
        std::printf("%-50s %s\n", c.name, c.description);
      } else if (starts_with(c.name, which)) {
        std::printf("%s\n", c.name);
      }
    }
    // Returns true once --cmnds is present, even when no name matched, and -h/--help are then not
    // checked.
    return true;
  }
  if (has_option("-h") || has_option("--help")) {
    print_usage(stdout, program_options);
    return true;
  }
  return false;
}

const char* const usage_text =
    "Usage: Volarix [options...]\n"
    "\n"
    "Volarix can take a number of command-line flags, in the form of --flag or\n"
    "--flag=value.  OpenGL options are available for all Volarix-related\n"
    "applications; the frame-rate test is only for Volarix itself.  Here is a listof current "
    "flags:\n"
    "\n"
    "--help or -h           prints this message listing all command-line options, then quits\n"
    "--no_sound             runs without initialising sound\n"
    "\n"
    "OPTIONS TO DISABLE HARDWARE ACCELERATION\n"
    "--no_vbos              disables vertex buffer objects (GL_ARB_vertex_buffer_object)\n"
    "--no_fbos              disables framebuffer objects\n"
    "--no_pbos              disables pixel buffer objects\n"
    "--no_sprites           disables point sprites (GL_ARB_point_sprite)\n"
    "--no_pixel_counters    disables occlusion queries (GL_ARB_occlusion_query)\n"
    "--no_aniso_filtering   disables anisotropic texture filtering "
    "(GL_EXT_texture_filter_anisotropic)\n"
    "--no_hw_mipmap         disables hardware mipmap generation (GL_SGIS_generate_mipmap); "
    "mipmaps are then made on the CPU\n"
    "--no_fshaders          disables fragment shaders\n"
    "--no_vshaders          disables vertex shaders\n"
    "--no_glsl              disables GLSL\n"
    "--no_threaded_ogl      disables OpenGL use from several threads\n"
    "\n"
    "OPTIONS TO ENABLE INCOMPATIBLE HARDWARE ACCELERATION\n"
    "--use_vbos             forces vertex buffer objects on drivers where they were found "
    "unstable\n"
    "--use_sprites          forces point sprites\n"
    "--use_fshaders         forces fragment shaders\n"
    "--use_vshaders         forces vertex shaders\n"
    "--use_glsl             forces GLSL\n"
    "--force_run            runs even on hardware below the minimum requirements\n"
    "\n"
    "FRAMERATE TEST\n"
    "--fps_test=n           frame-rate test mode; the preferences file is ignored\n"
    "--require_fps=n        pass-fail frame-rate mode after --fps_test";
