#include "QKutils/OOPS_cpp/cmdline.h"

#include <cstdio>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_string.h"

std::map<std::string, std::string>& option_table() {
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

namespace {
struct command {
  const char* name;
  const char* description;
};
const command command_registry[] = {{"sim/operation/none", "Do nothing at all!"}};
}  // namespace

bool cmdline_handle_help() {
  if (has_option("--cmnds")) {
    std::string which = option_value("--cmnds");
    for (const command& c : command_registry) {
      if (which == "all") {
        std::printf("%-50s %s\n", c.name, c.description);
      } else if (starts_with(c.name, which)) {
        std::printf("%s\n", c.name);
      }
    }
    return true;
  }
  if (has_option("-h") || has_option("--help")) {
    std::printf("%s\n", usage_text);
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
    "--require_fps=n        pass-fail frame-rate mode after --fps_test\n"
    "\n"
    "INSTALLER OPTIONS\n"
    "-path FOLDER/          installs into FOLDER/ (must be the first option)\n"
    "--dvd=FOLDER           uses FOLDER as the product DVD (a copied disc or a mounted image)\n"
    "--unattended           installs without a window: for terminals, scripts and machines\n"
    "                       without a display\n"
    "--modified=keep|overwrite|ask\n"
    "                       with --unattended: what to do with files you changed (default keep)\n"
    "--dry_run              with --unattended: prints the plan and changes nothing\n"
    "--verify               reads every file of the installation again, whatever the\n"
    "                       installation record says\n"
    "--scale=N              draws the window N times larger (default: 2 on a screen of at\n"
    "                       least 2048 x 1536, else 1)\n"
    "--pref:KEY=VALUE       overrides the saved setting KEY for this run\n"
    "--log_input            writes one log line per key press and mouse press (diagnostics)\n"
    "--log_screen           writes the main screen's texts and every screen switch to the log\n"
    "                       (diagnostics)\n"
    "--frame_times=FILE     appends the time and the gap of every presented frame to FILE\n"
    "                       (diagnostics)";
