/*
 * Detects OpenGL capabilities in three stages. read_driver queries strings and limits from the
 * current context. compute_gl_caps turns them into flags through the detection helper, applying
 * command-line switches and dropping any capability whose entry points cannot be fetched.
 * gl_caps_log_lines formats the result for the log. OGL_detect_extensions runs these stages in
 * order on the main context, stores the result in gl_caps, caches each fetched entry point for
 * gl_entry, then raises the hardware alerts.
 */
#include "QKutils/OGL/OGL_extensions.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OOPS_cpp/cmdline.h"

gl_capabilities gl_caps;

namespace {

ALERT_UNIT("QKutils/OGL/OGL_extensions");

// A function-local static, so the table is built on first use. Only the exists lambda in
// OGL_detect_extensions fills it, so gl_entry gives null for any name never probed or not found.
std::map<std::string, void*>& entry_points() {
  static std::map<std::string, void*> table;
  return table;
}

// Links OGL_withdraw_threaded to one later alert from OGL_check_setup_problem. It is set only when
// worker contexts were still available, and cleared when the alert is shown.
bool setup_problem = false;

// Entry points per capability; a missing one withdraws the capability.
const std::vector<const char*> multitexture_procs = {
    "glActiveTextureARB", "glClientActiveTextureARB", "glMultiTexCoord2fARB"};
const std::vector<const char*> vbo_procs = {
    "glBindBufferARB",    "glDeleteBuffersARB", "glGenBuffersARB", "glBufferDataARB",
    "glBufferSubDataARB", "glMapBufferARB",     "glUnmapBufferARB"};
const std::vector<const char*> program_procs = {"glProgramStringARB",
                                                "glBindProgramARB",
                                                "glGenProgramsARB",
                                                "glDeleteProgramsARB",
                                                "glProgramLocalParameter4fARB",
                                                "glGetProgramivARB",
                                                "glVertexAttribPointerARB",
                                                "glEnableVertexAttribArrayARB",
                                                "glDisableVertexAttribArrayARB"};
const std::vector<const char*> query_procs = {"glGenQueriesARB", "glDeleteQueriesARB",
                                              "glBeginQueryARB", "glEndQueryARB",
                                              "glGetQueryObjectuivARB"};
const std::vector<const char*> shader_procs = {
    "glCreateShaderObjectARB",  "glShaderSourceARB",         "glCompileShaderARB",
    "glCreateProgramObjectARB", "glAttachObjectARB",         "glLinkProgramARB",
    "glUseProgramObjectARB",    "glGetUniformLocationARB",   "glUniform1iARB",
    "glUniform4fARB",           "glGetObjectParameterivARB", "glGetInfoLogARB",
    "glDeleteObjectARB"};
const std::vector<const char*> framebuffer_procs = {
    "glGenFramebuffersEXT",        "glBindFramebufferEXT",     "glFramebufferTexture2DEXT",
    "glCheckFramebufferStatusEXT", "glDeleteFramebuffersEXT",  "glGenRenderbuffersEXT",
    "glBindRenderbufferEXT",       "glRenderbufferStorageEXT", "glFramebufferRenderbufferEXT",
    "glDeleteRenderbuffersEXT"};
const std::vector<const char*> compression_procs = {"glCompressedTexImage2DARB"};
const std::vector<const char*> blend_procs = {"glBlendFuncSeparateEXT",
                                              "glBlendEquationSeparateEXT"};

// Holds references to the inputs and builds the flags in c. Later stages read flags set by earlier
// ones: limits reads aniso_avail, fprog_avail and glsl_avail. So compute_gl_caps must call the
// stages in the order it does.
struct detection {
  const gl_driver_info& info;
  const std::set<std::string>& switches;
  const std::function<bool(const char*)>& proc_exists;
  std::vector<std::string>& notes;
  gl_capabilities c;

  bool ext(const char* name) const { return has_extension(info.extensions, name); }
  bool on(const char* flag) const { return switches.count(flag) != 0; }
  // Versions are in hundreds: 1.3 is 130, so version_at(130) holds for 1.3 and every later
  // version.
  bool version_at(int v) const { return c.version >= v; }

  // Clears flag when one of the entry points is missing.
  void need_procs(int& flag, const std::vector<const char*>& procs) {
    // A flag that is already cleared is left alone, so no warning is logged for a capability the
    // driver never offered.
    if (!flag) return;
    for (const char* name : procs) {
      // Every missing name is logged, not just the first. In OGL_detect_extensions, proc_exists
      // also caches each entry point it finds.
      if (proc_exists(name)) continue;
      notes.push_back(std::string("WARNING: extension missing proc ") + name);
      flag = 0;
    }
  }

  void fixed_function() {
    c.multitexture = version_at(130) || ext("GL_ARB_multitexture");
    c.tex_clamp_avail =
        version_at(120) || ext("GL_EXT_texture_edge_clamp") || ext("GL_SGIS_texture_edge_clamp");
    c.add_env_avail =
        version_at(130) || ext("GL_ARB_texture_env_add") || ext("GL_EXT_texture_env_add");
    c.combine_avail =
        version_at(130) || ext("GL_ARB_texture_env_combine") || ext("GL_EXT_texture_env_combine");
    c.dis_fog_avail = ext("GL_NV_fog_distance");
    c.tex_comp_avail = version_at(130) || ext("GL_ARB_texture_compression");
    // Switches are applied after detection: a switch present on the command line vetoes the
    // capability, whatever the driver offers.
    c.automini_avail = (version_at(140) || ext("GL_SGIS_generate_mipmap")) && !on("--no_hw_mipmap");
    c.aniso_avail = ext("GL_EXT_texture_filter_anisotropic") && !on("--no_aniso_filtering");
    c.fsaa_avail = version_at(130) || ext("GL_ARB_multisample");
    c.sprites_avail = (version_at(200) || ext("GL_ARB_point_sprite")) && !on("--no_sprites");
    c.depth_tex_avail = version_at(140) || ext("GL_ARB_depth_texture");
    need_procs(c.multitexture, multitexture_procs);
    need_procs(c.tex_comp_avail, compression_procs);
  }

  void buffers() {
    c.vbo_avail = version_at(150) || ext("GL_ARB_vertex_buffer_object");
    // Only --disable-vbo writes a note, and only when VBOs were available. --no_vbos clears the
    // flag silently.
    if (c.vbo_avail && on("--disable-vbo")) {
      notes.push_back("VBOs disabled on user's request.");
      c.vbo_avail = 0;
    }
    if (on("--no_vbos")) c.vbo_avail = 0;
    need_procs(c.vbo_avail, vbo_procs);
    c.pbo_avail = version_at(210) || ext("GL_ARB_pixel_buffer_object");
    // This check comes after the VBO switches and the entry-point check. So a 2.1 driver run with
    // --disable-vbo ends with both flags at 0 and one note for each.
    if (c.pbo_avail && !c.vbo_avail) {
      notes.push_back(
          "Disabling PBOs because VBOs are not available.  This probably means that VBOs are "
          "disabled for compatibility reasons.");
      c.pbo_avail = 0;
    }
    if (on("--no_vbos") || on("--no_pbos")) c.pbo_avail = 0;
    c.occlude_avail =
        (version_at(150) || ext("GL_ARB_occlusion_query")) && !on("--no_pixel_counters");
    need_procs(c.occlude_avail, query_procs);
    c.framebuf_avail = ext("GL_EXT_framebuffer_object") && !on("--no_fbos");
    need_procs(c.framebuf_avail, framebuffer_procs);
    c.sblend_avail = ext("GL_EXT_blend_func_separate") && ext("GL_EXT_blend_equation_separate") &&
                     !on("--no_sblend");
    need_procs(c.sblend_avail, blend_procs);
  }

  void programs() {
    c.vprog_avail = ext("GL_ARB_vertex_program");
    // Without reported native instruction slots (0 or less, which is also the case when the limits
    // could not be read), the program path is off unless --use_vprogs forces it. --no_vshaders
    // overrides both.
    if (info.vprog_native <= 0 && !on("--use_vprogs")) c.vprog_avail = 0;
    if (on("--no_vshaders")) c.vprog_avail = 0;
    c.fprog_avail = ext("GL_ARB_fragment_program");
    if (info.fprog_native <= 0 && !on("--use_fprogs")) c.fprog_avail = 0;
    if (on("--no_fshaders")) c.fprog_avail = 0;
    // Both program kinds share one entry-point list, so a missing name clears each flag and is
    // logged once for each flag that was set.
    need_procs(c.vprog_avail, program_procs);
    need_procs(c.fprog_avail, program_procs);
  }

  void shaders() {
    c.shad_objs_avail = version_at(200) || ext("GL_ARB_shader_objects");
    // Entry points are checked before the vertex and geometry flags, both of which require shader
    // objects. The fragment flag does not.
    need_procs(c.shad_objs_avail, shader_procs);
    c.vshader_avail = (version_at(200) || ext("GL_ARB_vertex_shader")) && c.shad_objs_avail;
    c.fshader_avail = version_at(200) || ext("GL_ARB_fragment_shader");
    c.gshader_avail = ext("GL_EXT_geometry_shader4") && c.shad_objs_avail;
    // GLSL needs both vertex and fragment shaders, so missing shader-object entry points also
    // clear it through vshader_avail.
    c.glsl_avail = (version_at(200) || ext("GL_ARB_shading_language_100")) && c.vshader_avail &&
                   c.fshader_avail && !on("--no_glsl");
  }

  // Worker threads draw on pixel buffers, which need both SGIX extensions.
  void threading() {
    bool pbuffers = has_extension(info.glx_extensions, "GLX_SGIX_fbconfig") &&
                    has_extension(info.glx_extensions, "GLX_SGIX_pbuffer");
    if (!pbuffers) notes.push_back("Disabling threaded OGL - we need pbuffer support for this.");
    // Only the worker-context flag can be set here; threaded_avail is always written as 0.
    c.worker_contexts_avail = pbuffers && !on("--no_threaded_ogl");
    c.threaded_avail = 0;
  }

  void limits() {
    // Counted as first-generation: fragment programs with fewer than 100 native instructions, or
    // GLSL on a vendor string containing NVIDIA without GL_NV_fragment_program2.
    c.first_gen_shaders = (c.fprog_avail && info.fprog_native < 100) ||
                          (c.glsl_avail && info.vendor.find("NVIDIA") != std::string::npos &&
                           !ext("GL_NV_fragment_program2"));
    // At least one unit. With GLSL, a larger image-unit count replaces it: 4 units and 16 image
    // units give 16.
    c.texture_units = info.texture_units < 1 ? 1 : info.texture_units;
    if (c.glsl_avail && info.image_units > c.texture_units) c.texture_units = info.image_units;
    // The anisotropy limit is reported as 1.0 whenever the filter is unavailable or switched off.
    c.max_anisotropy = c.aniso_avail ? info.max_anisotropy : 1.0f;
  }
};

// For example, (96, 64) gives " (96/64)".
std::string limits_text(int a, int b) {
  return " (" + std::to_string(a) + "/" + std::to_string(b) + ")";
}

std::string float_text(float v) {
  char buf[64];
  // %f prints six decimals, so 16 appears as 16.000000.
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

struct flag_row {
  const char* label;
  int gl_capabilities::*flag;
};

// The capability lines of the log, in order.
const flag_row flag_rows[] = {
    {"tex_clamp_avail  : ", &gl_capabilities::tex_clamp_avail},
    {"add_env_avail    : ", &gl_capabilities::add_env_avail},
    {"combine_avail    : ", &gl_capabilities::combine_avail},
    {"dis_fog_avail    : ", &gl_capabilities::dis_fog_avail},
    {"tex_comp_avail   : ", &gl_capabilities::tex_comp_avail},
    {"vbo_avail        : ", &gl_capabilities::vbo_avail},
    {"pbo_avail        : ", &gl_capabilities::pbo_avail},
    {"vprog_avail      : ", &gl_capabilities::vprog_avail},
    {"fprog_avail      : ", &gl_capabilities::fprog_avail},
    {"automini_avail   : ", &gl_capabilities::automini_avail},
    {"aniso_avail      : ", &gl_capabilities::aniso_avail},
    {"fsaa_avail       : ", &gl_capabilities::fsaa_avail},
    {"sprites_avail    : ", &gl_capabilities::sprites_avail},
    {"depth_tex_avail  : ", &gl_capabilities::depth_tex_avail},
    {"occlude_avail    : ", &gl_capabilities::occlude_avail},
    {"shad_objs_avail  : ", &gl_capabilities::shad_objs_avail},
    {"vshader_avail    : ", &gl_capabilities::vshader_avail},
    {"fshader_avail    : ", &gl_capabilities::fshader_avail},
    {"gshader_avail    : ", &gl_capabilities::gshader_avail},
    {"glsl_avail       : ", &gl_capabilities::glsl_avail},
    {"framebuf_avail   : ", &gl_capabilities::framebuf_avail},
    {"sblend_avail     : ", &gl_capabilities::sblend_avail},
    {"threaded_avail   : ", &gl_capabilities::threaded_avail},
    {"first-gen shaders: ", &gl_capabilities::first_gen_shaders},
};

// The driver limits that the program and shader lines add.
std::string flag_extra(int gl_capabilities::*flag, const gl_driver_info& info,
                       const gl_capabilities& c) {
  if (flag == &gl_capabilities::vprog_avail) {
    return limits_text(info.vprog_instructions, info.vprog_native);
  }
  if (flag == &gl_capabilities::fprog_avail) {
    return limits_text(info.fprog_instructions, info.fprog_native);
  }
  if (flag == &gl_capabilities::vshader_avail) {
    return limits_text(info.vshader_uniforms, info.vshader_attribs);
  }
  if (flag == &gl_capabilities::fshader_avail) {
    return limits_text(info.fshader_uniforms, info.image_units);
  }
  // Only the GLSL line carries text other than limits. It shows " (n/a)" when GLSL is off.
  // Otherwise it shows the reported language version, or "<null string>" when the driver gave
  // none.
  if (flag != &gl_capabilities::glsl_avail) return "";
  if (!c.glsl_avail) return " (n/a)";
  return " (" + (info.has_glsl_version ? info.glsl_version : "<null string>") + ")";
}

}  // namespace

int gl_version_number(const std::string& version) {
  int major = 0, minor = 0;
  // For example, "2.1.2" reads as 2 and 1 and gives 210, and "1.5" gives 150.
  if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) == 2) return major * 100 + minor * 10;
  static const std::pair<const char*, int> known[] = {{"1.1", 110}, {"1.2", 120}, {"1.3", 130},
                                                      {"1.4", 140}, {"1.5", 150}, {"2.0", 200},
                                                      {"2.1", 210}};
  for (const auto& [prefix, number] : known) {
    if (version.compare(0, 3, prefix) == 0) return number;
  }
  // An unrecognised or empty string counts as 100. An empty string is what gl_text returns for a
  // missing string.
  return 100;
}

bool has_extension(const std::string& list, const std::string& name) {
  // Splitting on whitespace matches whole words only, so "GL_ARB_multitexture" is not found in a
  // list that holds only "GL_ARB_multitexture_x".
  std::istringstream words(list);
  std::string word;
  while (words >> word) {
    if (word == name) return true;
  }
  return false;
}

gl_capabilities compute_gl_caps(const gl_driver_info& info, const std::set<std::string>& switches,
                                const std::function<bool(const char*)>& proc_exists,
                                std::vector<std::string>& notes) {
  detection d{info, switches, proc_exists, notes, {}};
  // The version is set first because the version_at checks in every stage read it.
  d.c.version = gl_version_number(info.version);
  d.fixed_function();
  d.buffers();
  d.programs();
  d.shaders();
  d.threading();
  d.limits();
  return d.c;
}

std::vector<std::string> gl_caps_log_lines(const gl_driver_info& info, const gl_capabilities& c) {
  std::vector<std::string> out = {
      "OpenGL Vendor    : " + info.vendor, "OpenGL Render    : " + info.renderer,
      "OpenGL Version   : " + info.version + " (" + std::to_string(c.version) + ")",
      "OpenGL Extensions: " + info.extensions, "GLX Extensions: " + info.glx_extensions};
  for (const flag_row& row : flag_rows) {
    out.push_back(row.label + std::to_string(c.*row.flag) + flag_extra(row.flag, info, c));
  }
  out.push_back("max tex units    : " + std::to_string(c.texture_units) + " (" +
                std::to_string(info.image_units) + "/" + std::to_string(info.coord_units) + ")");
  out.push_back("max iso filtering: " + float_text(c.max_anisotropy));
  out.push_back("max texture size : " + std::to_string(info.max_texture_size));
  out.push_back("max point size   : " + float_text(info.max_point_size));
  return out;
}

bool is_software_renderer(const std::string& renderer) {
  // Exact, case-sensitive matches only; any other renderer string is treated as hardware.
  return renderer == "GENERIC" || renderer == "Generic" || renderer == "generic" ||
         renderer == "Mesa GLX Indirect";
}

namespace {

std::string gl_text(GLenum name) {
  const GLubyte* s = glGetString(name);
  // A null answer becomes an empty string, so later has_extension calls on it find nothing.
  return s ? reinterpret_cast<const char*>(s) : "";
}

int gl_int(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

void* lookup_proc(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void read_program_limits(gl_driver_info& info) {
  using get_programiv = void (*)(GLenum, GLenum, GLint*);
  auto get = reinterpret_cast<get_programiv>(lookup_proc("glGetProgramivARB"));
  // Without the query entry point the limits stay 0, and programs() then switches off both program
  // kinds unless they are forced.
  if (!get) return;
  constexpr GLenum vertex_program = 0x8620, fragment_program = 0x8804;
  constexpr GLenum max_instructions = 0x88A1, max_native = 0x88A3;
  // Each target is queried only when its extension is listed, so the other target's fields stay at
  // 0.
  if (has_extension(info.extensions, "GL_ARB_vertex_program")) {
    get(vertex_program, max_instructions, &info.vprog_instructions);
    get(vertex_program, max_native, &info.vprog_native);
  }
  if (has_extension(info.extensions, "GL_ARB_fragment_program")) {
    get(fragment_program, max_instructions, &info.fprog_instructions);
    get(fragment_program, max_native, &info.fprog_native);
  }
}

gl_driver_info read_driver() {
  gl_driver_info info;
  info.vendor = gl_text(GL_VENDOR);
  info.renderer = gl_text(GL_RENDERER);
  info.version = gl_text(GL_VERSION);
  info.extensions = gl_text(GL_EXTENSIONS);
  // The GLX list comes from the client string of the display the window code opened, not from the
  // context.
  const char* glx = glXGetClientString(main_win.display, GLX_EXTENSIONS);
  info.glx_extensions = glx ? glx : "";
  const GLubyte* sl = glGetString(0x8B8C);  // GL_SHADING_LANGUAGE_VERSION
  info.has_glsl_version = sl != nullptr;
  if (sl) info.glsl_version = reinterpret_cast<const char*>(sl);
  read_program_limits(info);
  info.vshader_uniforms = gl_int(0x8B4A);
  info.vshader_attribs = gl_int(0x8869);
  info.fshader_uniforms = gl_int(0x8B49);
  info.texture_units = gl_int(0x84E2);
  info.image_units = gl_int(0x8872);
  info.coord_units = gl_int(0x8871);
  if (has_extension(info.extensions, "GL_EXT_texture_filter_anisotropic")) {
    glGetFloatv(0x84FF, &info.max_anisotropy);
  }
  info.max_texture_size = gl_int(GL_MAX_TEXTURE_SIZE);
  // Both ends default to 1, so the maximum stays 1 if the query writes nothing.
  GLfloat points[2] = {1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, points);
  info.max_point_size = points[1];
  // Drains every error the queries above raised, so none of them is reported by a later
  // glGetError.
  while (glGetError() != GL_NO_ERROR) {
  }
  return info;
}

std::set<std::string> present_switches() {
  std::set<std::string> present;
  // Only the flag names matter; any values given with them are ignored.
  for (const auto& [flag, value] : option_table()) present.insert(flag);
  return present;
}

void refuse_or_warn(const gl_driver_info& info) {
  // The refusal fires only when multitexturing is absent and the version number is below 110. With
  // --force_run it becomes a warning instead.
  if (!gl_caps.multitexture && gl_caps.version < 110) {
    const char* first =
        "Your graphics hardware cannot support Volarix. Volarix requires a graphics card with 16 "
        "MB of VRAM and multitexturing.";
    if (has_option("--force_run")) {
      ALERT(t_alert, first, "Your system does not meet Volarix's hardware requirements.",
            "You have used the force-run command inline option to run Volarix anyway, but it "
            "may crash.",
            "See www.corvane.example/requirements for the system requirements.");
    } else {
      ALERT(t_exit, first, "First, try updating your graphics drivers.",
            "If this does not help, check your graphics card specifications.",
            "You can reach us at support@corvane.example.");
    }
  }
  // Checked separately, so a software renderer raises its own alert even after a forced run.
  if (is_software_renderer(info.renderer)) {
    ALERT(t_alert,
          "I can not find a 3-D accelerator card that can handle OpenGL that has correctly "
          "installed drivers.",
          "I will still let you run the simulator, but the frame rate will NOT allow for a "
          "good simulation.",
          "A 3-D accelerator card with current OpenGL drivers is strongly recommended.",
          "See www.corvane.example/cards for compatible cards.");
  }
}

}  // namespace

void OGL_detect_extensions() {
  gl_driver_info info = read_driver();
  std::vector<std::string> notes;
  // Caches each entry point it finds, so gl_entry later serves exactly the names that detection
  // probed successfully.
  auto exists = [](const char* name) {
    void* p = lookup_proc(name);
    if (p) entry_points()[name] = p;
    return p != nullptr;
  };
  // The global is written only after every stage has finished. The notes go into the log ahead of
  // the capability lines.
  gl_caps = compute_gl_caps(info, present_switches(), exists, notes);
  std::ostream& log = qk_log();
  for (const std::string& line : notes) log << line << "\n";
  for (const std::string& line : gl_caps_log_lines(info, gl_caps)) log << line << "\n";
  log.flush();
  // Alerts come after the flush, so the log already holds every line when an alert is raised.
  refuse_or_warn(info);
}

void* gl_entry(const char* name) {
  auto it = entry_points().find(name);
  return it == entry_points().end() ? nullptr : it->second;
}

void OGL_withdraw_threaded() {
  // The flag is set only when contexts were still on, so a second withdrawal raises no further
  // alert.
  if (gl_caps.worker_contexts_avail) setup_problem = true;
  gl_caps.worker_contexts_avail = 0;
}

void OGL_check_setup_problem() {
  if (!setup_problem) return;
  // Cleared before alerting, so the main loop shows the message once for each recorded problem.
  setup_problem = false;
  ALERT(t_alert, "There was a problem setting up OpenGL.",
        "You can still fly, but you may experience pauses during flight while scenery loads.", "",
        "(Please send your log.txt file to Corvane for debugging purposes.)");
}
