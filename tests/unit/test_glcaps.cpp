// OpenGL capability detection over fixture driver strings: the version
// number, the flag rules, the command-line switches, missing entry points,
// and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QKutils/OGL/OGL_extensions.h"

namespace {

// Proc lookup that answers yes for every entry point, so by default no capability is withdrawn for
// a missing function.
bool all_procs(const char*) {
  return true;
}

// Runs compute_gl_caps with no switches and every proc found unless told otherwise. The notes it
// logs are copied out only when a vector is given.
gl_capabilities detect(const gl_driver_info& info, std::set<std::string> switches = {},
                       std::vector<std::string>* notes_out = nullptr,
                       std::function<bool(const char*)> procs = all_procs) {
  std::vector<std::string> notes;
  gl_capabilities c = compute_gl_caps(info, switches, procs, notes);
  if (notes_out) *notes_out = notes;
  return c;
}

// The fixed vendor and renderer strings set here are what the first two log lines are checked
// against below.
gl_driver_info driver(const std::string& version, const std::string& extensions = "",
                      const std::string& glx = "") {
  gl_driver_info d;
  d.vendor = "Test Vendor";
  d.renderer = "Test Renderer";
  d.version = version;
  d.extensions = extensions;
  d.glx_extensions = glx;
  return d;
}

// Matches a whole note exactly, never a substring of one.
bool has_note(const std::vector<std::string>& notes, const std::string& text) {
  return std::find(notes.begin(), notes.end(), text) != notes.end();
}

// The leading "major.minor" becomes major*100 + minor*10, so "1.5.0 NVIDIA" gives 150 and later
// digits are ignored. Text without that shape, such as "OpenGL ES 2.0", an empty string or a bare
// "7", falls back to 100.
TEST(GlVersion, Numbers) {
  const struct {
    const char* text;
    int number;
  } rows[] = {{"2.1 Mesa 7.0", 210},
              {"1.5.0 NVIDIA 169.12", 150},
              {"1.2", 120},
              {"4.5 (Compatibility Profile) Mesa 22.3.6", 450},
              {"3.0", 300},
              {"OpenGL ES 2.0", 100},
              {"", 100},
              {"7", 100}};
  for (const auto& r : rows) EXPECT_EQ(gl_version_number(r.text), r.number) << r.text;
}

// Names match only whole space-separated entries, and a doubled space between names is tolerated.
TEST(GlExtensions, WholeNamesOnly) {
  const std::string list = "GL_EXT_texture_env_addX GL_ARB_multitexture  GL_EXT_bgra";
  EXPECT_TRUE(has_extension(list, "GL_ARB_multitexture"));
  EXPECT_TRUE(has_extension(list, "GL_EXT_bgra"));
  // This name is a prefix of "GL_EXT_texture_env_addX" in the list, which must not count as a
  // match.
  EXPECT_FALSE(has_extension(list, "GL_EXT_texture_env_add"));
  EXPECT_FALSE(has_extension(list, "GL_ARB_multi"));
  EXPECT_FALSE(has_extension("", "GL_EXT_bgra"));
}

// Version 210 alone, with an empty extension list, must set every flag that a core version can
// give.
TEST(GlCaps, Version21TurnsOnEveryVersionFlag) {
  gl_capabilities c = detect(driver("2.1 Mesa"));
  EXPECT_EQ(c.version, 210);
  for (int flag : {c.multitexture, c.tex_clamp_avail, c.add_env_avail, c.combine_avail,
                   c.tex_comp_avail, c.vbo_avail, c.pbo_avail, c.automini_avail, c.fsaa_avail,
                   c.sprites_avail, c.depth_tex_avail, c.occlude_avail, c.shad_objs_avail,
                   c.vshader_avail, c.fshader_avail, c.glsl_avail}) {
    EXPECT_EQ(flag, 1);
  }
  // Flags that only an extension gives.
  for (int flag : {c.dis_fog_avail, c.vprog_avail, c.fprog_avail, c.aniso_avail, c.gshader_avail,
                   c.framebuf_avail, c.sblend_avail, c.threaded_avail}) {
    EXPECT_EQ(flag, 0);
  }
}

TEST(GlCaps, Version20HasNoPixelBuffersAndOldDriversNeedExtensions) {
  // At 2.0 the pixel buffer flag stays 0, where 2.1 above sets it.
  EXPECT_EQ(detect(driver("2.0")).pbo_avail, 0);
  // Below 1.2, multitexture and edge clamp come only from their extensions; add_env and VBOs,
  // given neither, stay 0.
  gl_capabilities old = detect(driver("1.1", "GL_ARB_multitexture GL_SGIS_texture_edge_clamp"));
  EXPECT_EQ(old.multitexture, 1);
  EXPECT_EQ(old.tex_clamp_avail, 1);
  EXPECT_EQ(old.add_env_avail, 0);
  EXPECT_EQ(old.vbo_avail, 0);
  EXPECT_EQ(detect(driver("1.1")).multitexture, 0);
  // At 1.2, edge clamp comes from the version alone with no extension listed.
  EXPECT_EQ(detect(driver("1.2")).tex_clamp_avail, 1);
}

TEST(GlCaps, SwitchesTurnCapabilitiesOff) {
  const std::string all_ext =
      "GL_EXT_texture_filter_anisotropic GL_EXT_framebuffer_object GL_EXT_blend_func_separate "
      "GL_EXT_blend_equation_separate GL_ARB_vertex_program GL_ARB_fragment_program";
  gl_driver_info d = driver("2.1", all_ext);
  // Nonzero native instruction counts let the listed vertex and fragment program extensions count;
  // with 0 they stay off unless forced, as the next test shows.
  d.vprog_native = d.fprog_native = 500;
  d.max_anisotropy = 16;
  gl_capabilities on = detect(d);
  EXPECT_EQ(on.aniso_avail, 1);
  EXPECT_EQ(on.max_anisotropy, 16.0f);
  const struct {
    const char* flag;
    // A pointer to member lets one loop check each switch against the flag it must clear.
    int gl_capabilities::*field;
  } rows[] = {{"--no_aniso_filtering", &gl_capabilities::aniso_avail},
              {"--no_hw_mipmap", &gl_capabilities::automini_avail},
              {"--no_sprites", &gl_capabilities::sprites_avail},
              {"--no_pixel_counters", &gl_capabilities::occlude_avail},
              {"--no_fbos", &gl_capabilities::framebuf_avail},
              {"--no_sblend", &gl_capabilities::sblend_avail},
              {"--no_glsl", &gl_capabilities::glsl_avail},
              {"--no_vshaders", &gl_capabilities::vprog_avail},
              {"--no_fshaders", &gl_capabilities::fprog_avail},
              {"--no_pbos", &gl_capabilities::pbo_avail},
              {"--no_vbos", &gl_capabilities::vbo_avail},
              {"--no_vbos", &gl_capabilities::pbo_avail},
              {"--disable-vbo", &gl_capabilities::vbo_avail}};
  // Each switch is tried alone against the all-on baseline. "--no_vbos" appears twice because it
  // must clear both the VBO and the PBO flag.
  for (const auto& r : rows) {
    EXPECT_EQ(on.*r.field, 1) << r.flag;
    EXPECT_EQ(detect(d, {r.flag}).*r.field, 0) << r.flag;
  }
  // Switching anisotropic filtering off also resets the reported maximum from the driver's 16 to
  // 1.
  EXPECT_EQ(detect(d, {"--no_aniso_filtering"}).max_anisotropy, 1.0f);

  std::vector<std::string> notes;
  // "--disable-vbo" drops PBOs as a consequence and logs one note for each of the two steps.
  gl_capabilities c = detect(d, {"--disable-vbo"}, &notes);
  EXPECT_TRUE(has_note(notes, "VBOs disabled on user's request."));
  EXPECT_TRUE(has_note(notes,
                       "Disabling PBOs because VBOs are not available.  This probably means that "
                       "VBOs are disabled for compatibility reasons."));
  EXPECT_EQ(c.pbo_avail, 0);
}

TEST(GlCaps, ProgramsShadersAndTheirDependencies) {
  gl_driver_info d = driver("1.5", "GL_ARB_vertex_program GL_ARB_fragment_program");
  // The extension alone is not enough while the driver reports 0 native instructions;
  // "--use_vprogs" and "--use_fprogs" force the flags on anyway.
  EXPECT_EQ(detect(d).vprog_avail, 0);  // no native instructions reported
  EXPECT_EQ(detect(d, {"--use_vprogs"}).vprog_avail, 1);
  EXPECT_EQ(detect(d, {"--use_fprogs"}).fprog_avail, 1);
  d.fprog_native = 64;
  gl_capabilities c = detect(d);
  EXPECT_EQ(c.fprog_avail, 1);
  EXPECT_EQ(c.first_gen_shaders, 1);  // fewer than 100 native instructions
  d.fprog_native = 100;
  // The threshold is strict: exactly 100 native instructions no longer counts as first generation.
  EXPECT_EQ(detect(d).first_gen_shaders, 0);

  // The vertex shader needs shader objects, GLSL needs both shaders.
  gl_capabilities v = detect(driver("1.5",
                                    "GL_ARB_vertex_shader GL_ARB_fragment_shader "
                                    "GL_ARB_shading_language_100 GL_EXT_geometry_shader4"));
  // Without GL_ARB_shader_objects, the vertex and geometry shaders and GLSL stay off, while the
  // fragment shader still counts.
  EXPECT_EQ(v.vshader_avail, 0);
  EXPECT_EQ(v.fshader_avail, 1);
  EXPECT_EQ(v.gshader_avail, 0);
  EXPECT_EQ(v.glsl_avail, 0);
  gl_capabilities g = detect(driver("1.5",
                                    "GL_ARB_shader_objects GL_ARB_vertex_shader "
                                    "GL_ARB_fragment_shader GL_ARB_shading_language_100 "
                                    "GL_EXT_geometry_shader4"));
  EXPECT_EQ(g.vshader_avail, 1);
  EXPECT_EQ(g.gshader_avail, 1);
  EXPECT_EQ(g.glsl_avail, 1);

  // An NVIDIA vendor string at version 2.0 marks first-generation shaders unless
  // GL_NV_fragment_program2 is listed.
  gl_driver_info nv = driver("2.0");
  nv.vendor = "NVIDIA Corporation";
  EXPECT_EQ(detect(nv).first_gen_shaders, 1);
  nv.extensions = "GL_NV_fragment_program2";
  EXPECT_EQ(detect(nv).first_gen_shaders, 0);
}

TEST(GlCaps, MissingEntryPointsWithdrawTheirCapability) {
  std::vector<std::string> notes;
  // The lookup misses only glMapBufferARB. VBOs are withdrawn, PBOs follow them, a warning naming
  // the proc is logged, and occlusion queries are untouched.
  auto no_map = [](const char* name) { return std::string(name) != "glMapBufferARB"; };
  gl_capabilities c = detect(driver("2.1"), {}, &notes, no_map);
  EXPECT_EQ(c.vbo_avail, 0);
  EXPECT_EQ(c.pbo_avail, 0);
  EXPECT_TRUE(has_note(notes, "WARNING: extension missing proc glMapBufferARB"));
  EXPECT_EQ(c.occlude_avail, 1);
}

TEST(GlCaps, ThreadedGlNeedsPixelBuffers) {
  std::vector<std::string> notes;
  // GLX_SGIX_fbconfig without GLX_SGIX_pbuffer leaves worker contexts off and logs the reason.
  EXPECT_EQ(detect(driver("2.1", "", "GLX_SGIX_fbconfig"), {}, &notes).worker_contexts_avail, 0);
  EXPECT_TRUE(has_note(notes, "Disabling threaded OGL - we need pbuffer support for this."));
  const std::string both = "GLX_SGIX_fbconfig GLX_ARB_multisample GLX_SGIX_pbuffer";
  // detect overwrites the notes vector on each call, so reusing it carries nothing over from the
  // previous check.
  const gl_capabilities with_both = detect(driver("2.1", "", both), {}, &notes);
  EXPECT_EQ(with_both.worker_contexts_avail, 1);
  EXPECT_EQ(with_both.threaded_avail, 0);  // logged as 0: the workers draw nothing
  EXPECT_TRUE(
      has_note(gl_caps_log_lines(driver("2.1", "", both), with_both), "threaded_avail   : 0"));
  // "--no_threaded_ogl" withdraws worker contexts even when all the GLX extensions are present.
  EXPECT_EQ(detect(driver("2.1", "", both), {"--no_threaded_ogl"}).worker_contexts_avail, 0);
}

TEST(GlCaps, TextureUnits) {
  gl_driver_info d = driver("2.1");
  d.texture_units = 4;
  d.image_units = 16;
  EXPECT_EQ(detect(d).texture_units, 16);  // raised with GLSL
  // With GLSL switched off, the count falls back to the 4 units the driver reported.
  EXPECT_EQ(detect(d, {"--no_glsl"}).texture_units, 4);
  d.texture_units = 0;
  // A driver built with no unit counts set still gets one texture unit at 1.1.
  EXPECT_EQ(detect(driver("1.1")).texture_units, 1);
}

TEST(GlCaps, LogLines) {
  gl_driver_info d = driver("2.1 Mesa", "GL_EXT_texture_filter_anisotropic GL_ARB_vertex_program");
  d.vprog_instructions = 1024;
  d.vprog_native = 512;
  d.max_anisotropy = 8;
  d.has_glsl_version = true;
  d.glsl_version = "1.20";
  d.image_units = 16;
  d.coord_units = 8;
  d.texture_units = 4;
  d.max_texture_size = 4096;
  d.max_point_size = 63.5f;
  // The lines sit at fixed indexes: five of driver identity, then one per flag, then the limits,
  // so the checks index them directly.
  std::vector<std::string> lines = gl_caps_log_lines(d, detect(d));
  ASSERT_GE(lines.size(), 33u);
  EXPECT_EQ(lines[0], "OpenGL Vendor    : Test Vendor");
  EXPECT_EQ(lines[1], "OpenGL Render    : Test Renderer");
  EXPECT_EQ(lines[2], "OpenGL Version   : 2.1 Mesa (210)");
  EXPECT_EQ(lines[3], "OpenGL Extensions: " + d.extensions);
  EXPECT_EQ(lines[4], "GLX Extensions: ");
  EXPECT_EQ(lines[5], "tex_clamp_avail  : 1");
  // The vertex program line appends the driver's instruction and native counts as
  // instructions/native.
  EXPECT_EQ(lines[12], "vprog_avail      : 1 (1024/512)");
  EXPECT_EQ(lines[15], "aniso_avail      : 1");
  EXPECT_EQ(lines[24], "glsl_avail       : 1 (1.20)");
  EXPECT_EQ(lines[28], "first-gen shaders: 0");
  // The texture unit line shows the final count, then the image and coordinate units in brackets.
  EXPECT_EQ(lines[29], "max tex units    : 16 (16/8)");
  // Floating values print with six decimals, both here and for the point size.
  EXPECT_EQ(lines[30], "max iso filtering: 8.000000");
  EXPECT_EQ(lines[31], "max texture size : 4096");
  EXPECT_EQ(lines[32], "max point size   : 63.500000");

  std::vector<std::string> off =
      gl_caps_log_lines(d, detect(d, {"--no_aniso_filtering", "--no_glsl"}));
  EXPECT_EQ(off[15], "aniso_avail      : 0");
  // With GLSL off the version reads "n/a"; with GLSL on but no version string, it reads "<null
  // string>", as checked at the end.
  EXPECT_EQ(off[24], "glsl_avail       : 0 (n/a)");
  EXPECT_EQ(off[30], "max iso filtering: 1.000000");
  d.has_glsl_version = false;
  EXPECT_EQ(gl_caps_log_lines(d, detect(d))[24], "glsl_avail       : 1 (<null string>)");
}

// Only exact names match, with "generic" in any letter case; a trailing space, a partial name or
// an empty string does not match.
TEST(GlCaps, SoftwareRenderers) {
  for (const char* name : {"GENERIC", "Generic", "generic", "Mesa GLX Indirect"}) {
    EXPECT_TRUE(is_software_renderer(name)) << name;
  }
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "GENERIC ", "Mesa GLX", ""}) {
    EXPECT_FALSE(is_software_renderer(name)) << name;
  }
}

}  // namespace
