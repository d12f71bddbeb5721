// OpenGL capability detection: reads the driver's version and extension
// strings once the main context is current, sets one flag per capability,
// applies the command-line switches, fetches the extension entry points,
// writes everything to the log, and refuses hardware that cannot
// multitexture.
//
// Trouble is reported through alerts: the minimum-requirements refusal
// (t_exit, or t_alert with --force_run), the software-renderer warning and
// the OpenGL set-up problem (t_alert).  Everything else clears a flag.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

struct gl_driver_info {
  std::string vendor, renderer, version, extensions, glx_extensions;
  bool has_glsl_version = false;
  std::string glsl_version;
  int vprog_instructions = 0, vprog_native = 0;  // vertex program limits
  int fprog_instructions = 0, fprog_native = 0;  // fragment program limits
  int vshader_uniforms = 0, vshader_attribs = 0;
  int fshader_uniforms = 0;
  int texture_units = 1, image_units = 0, coord_units = 0;
  float max_anisotropy = 1.0f;
  int max_texture_size = 0;
  float max_point_size = 1.0f;
};

struct gl_capabilities {
  int version = 100;
  int multitexture = 0, tex_clamp_avail = 0, add_env_avail = 0, combine_avail = 0,
      dis_fog_avail = 0, tex_comp_avail = 0, vbo_avail = 0, pbo_avail = 0, vprog_avail = 0,
      fprog_avail = 0, automini_avail = 0, aniso_avail = 0, fsaa_avail = 0, sprites_avail = 0,
      depth_tex_avail = 0, occlude_avail = 0, shad_objs_avail = 0, vshader_avail = 0,
      fshader_avail = 0, gshader_avail = 0, glsl_avail = 0, framebuf_avail = 0, sblend_avail = 0,
      threaded_avail = 0, first_gen_shaders = 0;
  // Worker threads can own GL contexts that share the main context's objects
  // (pixel buffers to make them current on).  Logged as threaded_avail 0: the
  // program has no threaded drawing, only these idle contexts.
  int worker_contexts_avail = 0;
  int texture_units = 1;
  float max_anisotropy = 1.0f;
};
extern gl_capabilities gl_caps;

// "%d.%d" gives major * 100 + minor * 10; otherwise the first three
// characters decide (1.1 to 2.1), else 100.
int gl_version_number(const std::string& version);
// Whether a space-separated extension list holds exactly that name.
bool has_extension(const std::string& list, const std::string& name);

// The flags for a driver: `switches` holds the command-line flags present,
// `proc_exists` tells whether an entry point can be fetched.  Log lines about
// withdrawn capabilities are appended to `notes` in order.
gl_capabilities compute_gl_caps(const gl_driver_info& info, const std::set<std::string>& switches,
                                const std::function<bool(const char*)>& proc_exists,
                                std::vector<std::string>& notes);
// The capability lines of the log, from "OpenGL Vendor" to "max point size".
std::vector<std::string> gl_caps_log_lines(const gl_driver_info& info, const gl_capabilities& c);
// Whether the renderer string names a software renderer.
bool is_software_renderer(const std::string& renderer);

// Runs the whole detection on the current context (main thread, once).
void OGL_detect_extensions();
// An entry point fetched during detection, or null.
void* gl_entry(const char* name);

// Withdraws the worker contexts after a worker's GL set-up failed;
// the main loop then raises the set-up alert once.
void OGL_withdraw_threaded();
void OGL_check_setup_problem();
