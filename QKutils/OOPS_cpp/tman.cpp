/*
 * Keeps a table of numbered OpenGL textures and fills it from image files or from the scratch
 * array. create_texture checks the number, then either reuses a record found by name or takes a
 * free dynamic slot for number 0, and calls load_record. load_record gets the pixels, from
 * read_texture_file for files or from the scratch array for names starting "scratch_array". upload
 * then fills the record and sends the pixels to GL, using the record's number as the texture name.
 * A load that yields no pixels makes the record copy the blank grey texture's data through
 * missing_texture. Every public call locks one recursive mutex in the manager, which also caches
 * the texture bound on each of eight units.
 */
#include "QKutils/OOPS_cpp/tman.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_frame.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenC/qk_window.h"
#include "QKutils/OGL/OGL_extensions.h"
#include "QKutils/OOPS_cpp/cmdline.h"
#include "QKutils/OOPS_cpp/tman_embedded.h"
#include "QKutils/OOPS_cpp/xmap.h"
#include "QKutils/TEX/TEX_bmp.h"
#include "QKutils/TEX/TEX_dds.h"
#include "QKutils/TEX/TEX_png.h"

int scratch_width = 0, scratch_height = 0;
int texture_resolution = 5;
int missing_texture_state[3] = {0, 0, 0};

namespace {

ALERT_UNIT("QKutils/OOPS_cpp/tman");
// Each buffer holds one largest image: scratch_side squared pixels of 4 bytes.
constexpr size_t buffer_bytes = size_t{scratch_side} * scratch_side * 4;

// scratch receives pixels through scratch_array, or through tex_into_scratch loads, before a
// scratch_array name is created. load_buffer receives the other file images.
alignas(16) unsigned char scratch[buffer_bytes];
alignas(16) unsigned char load_buffer[buffer_bytes];

// refs is indexed by texture number, and index maps a name to its number so dynamic textures are
// reused. created counts records given a format, loaded counts records given a GL name. bound and
// bound_mode mirror what bind_texture last set on each unit.
struct manager {
  std::recursive_mutex mutex;
  std::vector<tex_record> refs;
  std::unordered_map<std::string, int> index;
  tex_load_observer* observer = nullptr;
  int created = 0, loaded = 0;
  int bound[8] = {};
  int bound_mode[8] = {};
};
manager& mgr() {
  static manager m;
  return m;
}

void alert(const std::string& t1, const std::string& t2 = "", const std::string& t3 = "",
           const std::string& t4 = "") {
  ALERT(t_alert, t1, t2, t3, t4);
}

std::string value_text(double v, const char* fmt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// GL calls are made only with a current GLX context; without one, records are still filled.
bool gl_live() {
  return glXGetCurrentContext() != nullptr;
}

bool is_scratch_name(const std::string& name) {
  return name.rfind("scratch_array", 0) == 0;
}

// Lengthens refs with empty records until number can index it.
void grow_to(int number) {
  if (number >= static_cast<int>(mgr().refs.size())) mgr().refs.resize(number + 1);
}

// What a load needs: pixels, their description and the sizes.
struct load_request {
  const unsigned char* pixels = nullptr;
  ImageDesc desc;
  load_size_t size;
  bool from_file = false;
};

// Maps the colour bits of flags to a GL format and its bytes per pixel: 1 and 4 are RGB, 2 and 5
// RGBA, 3 alpha and 6 depth. Values 4 and 5 also set the follow argument of the PNG reader. Any
// other value alerts and falls back to RGBA.
int colour_format(int flags, int& bytes) {
  switch (flags & tex_colour_mask) {
    case 1:
    case 4:
      bytes = 3;
      return GL_RGB;
    case 2:
    case 5:
      bytes = 4;
      return GL_RGBA;
    case 3:
      bytes = 1;
      return GL_ALPHA;
    case 6:
      bytes = 1;
      return GL_DEPTH_COMPONENT;
    default:
      alert("BAD color enum for tman - see tman.h for valid colors!  We cannot pass 0.");
      bytes = 4;
      return GL_RGBA;
  }
}

// Bytes per pixel for the memory estimate. The listed DXT formats count as 4 bytes, and any
// unlisted format, RGB DXT1 included, counts as 3.
int decoded_bytes(const ImageDesc& d) {
  switch (d.format) {
    case GL_RGBA:
    case GL_BGRA:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return 4;
    case GL_ALPHA:
    case GL_DEPTH_COMPONENT:
      return 1;
    default:
      return 3;
  }
}

// A DDS file into dest: whole mip levels are skipped while the scale is
// below 1, the rest is copied and turned bottom first.
bool read_dds(const std::string& name, byte_view data, int flags, int max_size, unsigned char* dest,
              ImageDesc& desc, codec_report& report) {
  const unsigned char* stored = nullptr;
  if (read_dds_header(name, data, desc, stored, report) != codec_ok) return false;
  if (desc.width < 1 || desc.height < 1 || desc.width > scratch_side ||
      desc.height > scratch_side) {
    return false;
  }
  // Each skipped level halves the sides and doubles the scale. For example, scale 0.25 on a
  // mipmapped 1024 x 512 file skips two levels and leaves 256 x 128 at scale 1.
  float scale = load_size(name, flags, desc.width, desc.height, false, max_size).scale;
  while (scale < 1 && desc.mipmapped && (desc.width > 1 || desc.height > 1)) {
    stored += image_bytes({desc.format, desc.width, desc.height, 0, 0});
    desc.width = std::max(1, desc.width / 2);
    desc.height = std::max(1, desc.height / 2);
    scale *= 2;
  }
  const size_t n = image_bytes(desc);
  // A file that would overflow the buffer, or whose remaining levels run past the end of the data,
  // is refused.
  if (n > buffer_bytes || stored + n > data.end) return false;
  std::memcpy(dest, stored, n);
  // When flip_image returns true on RGB DXT1 data, the description carries the RGBA DXT1 format
  // from then on.
  if (flip_image(desc, dest) && desc.format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
    desc.format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
  }
  return true;
}

// The sizes of an image as it lies in the buffer: the texture size is the
// image's own when stored levels or keep_size say so, else the next powers of two.
load_size_t stored_size(const ImageDesc& d, int flags, bool stored) {
  load_size_t s;
  s.width = d.width;
  s.height = d.height;
  // For example, a 300 x 200 image gets a 512 x 256 texture, unless it is stored data or has
  // tex_keep_size, in which case it stays 300 x 200.
  const bool keep = stored || (flags & tex_keep_size);
  s.tex_width = keep ? d.width : next_power_of_two(d.width);
  s.tex_height = keep ? d.height : next_power_of_two(d.height);
  s.ok = true;
  return s;
}

// Reduces an uncompressed image by 1/scale and lays its rows out as long as
// the texture is wide, which is how the upload reads them: a reduced image's
// rows would otherwise keep the padding of the unreduced width.
void reduce_and_lay_out(load_request& req, int flags, unsigned char* pixels) {
  if (req.size.scale < 1) {
    // The reduction factor is the rounded reciprocal of the scale. Scale 0.25 gives 4, so 512 x
    // 256 becomes 128 x 64, and the sizes are then recomputed from the reduced image.
    const int f = static_cast<int>(1 / req.size.scale + 0.5f);
    reduce_image(req.desc, pixels, f, f);
    req.size = stored_size(req.desc, flags, false);
  }
  set_row_length(req.desc, pixels, req.size.tex_width, req.size.tex_height);
}

// Decodes the first candidate file that opens into the load buffer (or the scratch array).
bool read_texture_file(const std::string& name, int flags, int bytes, int max_size,
                       load_request& req) {
  if (bytes < 1 || bytes > 4) {
    alert("Trying to bind too low or high a number of bytes!",
          "value:", value_text(bytes, "%1.0f"));
    return false;
  }
  unsigned char* dest = (flags & tex_into_scratch) ? scratch : load_buffer;
  // The first candidate that exists ends the search. If its decode fails, the function returns
  // false without trying the later candidates.
  for (const std::string& candidate : texture_candidates(name, has_option("--no_dds"))) {
    xmap file(candidate);
    if (!file.exists()) continue;
    const byte_view data = view_of(file);
    // The decoded layout follows the byte count from colour_format: 1 gives alpha, 4 gives RGBA,
    // anything else RGB.
    const int want = bytes == 1 ? GL_ALPHA : bytes == 4 ? GL_RGBA : GL_RGB;
    pixel_target target{dest, buffer_bytes, {}};
    codec_report report;
    bool ok = false;
    // The reader is chosen by the file's leading bytes, not by its extension. Anything that is
    // neither DDS nor BMP goes to the PNG reader.
    if (data.size() >= 4 && std::memcmp(data.begin, "DDS ", 4) == 0) {
      ok = read_dds(candidate, data, flags, max_size, dest, req.desc, report);
    } else if (data.size() >= 2 && data.begin[0] == 'B' && data.begin[1] == 'M') {
      ok = read_bmp(candidate, data, target, want, 0, !(flags & tex_keep_size), req.desc, report) ==
           codec_ok;
    } else {
      const bool follow = (flags & tex_colour_mask) == 4 || (flags & tex_colour_mask) == 5;
      ok = read_png(candidate, data, target, want, 0, !(flags & tex_keep_size), follow, req.desc,
                    report) == codec_ok;
    }
    show_codec_report(report);
    if (!ok) return false;
    req.size = load_size(name, flags, req.desc.width, req.desc.height, false, max_size);
    if (!req.size.ok) return false;
    if (req.desc.mipmapped || is_dxt_format(req.desc.format)) {
      // Stored levels are uploaded at the size they were stored at.
      req.size = stored_size(req.desc, flags, true);
    } else {
      reduce_and_lay_out(req, flags, dest);
    }
    req.pixels = dest;
    req.from_file = true;
    return true;
  }
  return false;
}

// Gives alpha-0 pixels the mean colour of their opaque 5 x 5 neighbours.
void fill_transparent_edges(unsigned char* px, int w, int h) {
  // Works in place, row by row. A filled pixel keeps alpha 0, so later pixels never count it as a
  // neighbour. For example, a transparent pixel whose only opaque neighbours have red 200 and 100
  // gets red 150.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 4;
      if (p[3] != 0) continue;
      int sum[3] = {0, 0, 0}, n = 0;
      for (int yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2); ++yy) {
        for (int xx = std::max(0, x - 2); xx <= std::min(w - 1, x + 2); ++xx) {
          const unsigned char* q = px + (static_cast<size_t>(yy) * w + xx) * 4;
          if (q[3] == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += q[c];
          ++n;
        }
      }
      if (n == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(sum[c] / n);
    }
  }
}

// BGR and BGRA map to RGB and RGBA, and depth always becomes 24-bit. tex_float16 is checked before
// tex_sized, and any other format is passed through unchanged.
int internal_format(int format, int flags) {
  if (format == GL_BGRA) format = GL_RGBA;
  if (format == GL_BGR) format = GL_RGB;
  if (format == GL_DEPTH_COMPONENT) return GL_DEPTH_COMPONENT24;
  if (flags & tex_float16) {
    if (format == GL_RGB) return GL_RGB16F_ARB;
    if (format == GL_RGBA) return GL_RGBA16F_ARB;
    if (format == GL_ALPHA) return GL_ALPHA16F_ARB;
  }
  if (flags & tex_sized) {
    if (format == GL_RGB) return GL_RGB8;
    if (format == GL_RGBA) return GL_RGBA8;
  }
  return format;
}

void set_parameters(int number, int flags) {
  // tex_clamp clamps both axes, tex_clamp_s only S. GL_CLAMP_TO_EDGE is used when the driver
  // offers it, plain GL_CLAMP otherwise.
  const GLint clamp = gl_caps.tex_clamp_avail ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                  (flags & (tex_clamp | tex_clamp_s)) ? clamp : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & tex_clamp) ? clamp : GL_REPEAT);
  // Maximum anisotropy is set to 1, which leaves anisotropic filtering off.
  if (gl_caps.aniso_avail) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
  // The interface's pictures stay crisp when the window is scaled up.
  const bool scaled_picture = main_win.scale > 1 && (number == 393 || number == 394);
  // The listed numbers always use nearest filtering; 393 and 394 use it only while the window
  // scale is above 1. tman_scale_changed updates those two when the scale changes.
  const bool nearest =
      number == 392 || number == 419 || (number >= 425 && number <= 442) || scaled_picture;
  const bool mip = flags & tex_mipmap;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  nearest ? GL_NEAREST
                  : mip   ? GL_LINEAR_MIPMAP_LINEAR
                          : GL_LINEAR);
}

}  // namespace

// Reapplies set_parameters' scale rule to 393 and 394, skipping either one whose record has format
// 0. It binds them through bind_texture, so the cached binding of unit 0 changes.
void tman_scale_changed() {
  for (int number : {393, 394}) {
    if (texture_record(number).format == 0) continue;  // not loaded
    bind_texture(number, 0, 0);
    const GLint filter = main_win.scale > 1 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  }
}

namespace {

// Uploads stored levels (DDS): level 0 only, or every level to 1 x 1.
void upload_levels(const ImageDesc& desc, int w, int h, const unsigned char* pixels, int internal,
                   GLenum src) {
  const bool compressed = is_dxt_format(desc.format);
  // Each level starts right after the previous level's bytes. The loop stops after level 0 when
  // the data has no levels, and otherwise at 1 x 1.
  for (int level = 0;; ++level) {
    const size_t n = image_bytes({desc.format, w, h, 0, 0});
    if (compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, desc.format, w, h, 0, static_cast<GLsizei>(n),
                             pixels);
    } else {
      glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, src, GL_UNSIGNED_BYTE, pixels);
    }
    if (!desc.mipmapped || (w == 1 && h == 1)) break;
    pixels += n;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
}

// Without hardware mipmaps: each level is the previous one halved by the box filter.
void build_mipmaps(const ImageDesc& desc, int w, int h, const unsigned char* pixels, int flags,
                   GLenum src) {
  // Depth data is one byte per pixel here: it is halved as an alpha image.
  const int reduced = desc.format == GL_DEPTH_COMPONENT ? GL_ALPHA : desc.format;
  // A pixel_bytes result of 0 is counted as 1 byte per pixel.
  const int bpp = pixel_bytes(reduced) ? pixel_bytes(reduced) : 1;
  // The chain is built in a copy, so the caller's pixels still hold level 0.
  std::vector<unsigned char> level(pixels, pixels + static_cast<size_t>(w) * h * bpp);
  ImageDesc d{reduced, w, h, 0, 0};
  // A side halves until both sides reach 1, and a side already at 1 stays at 1. For example, 4 x 1
  // gives 2 x 1 as level 1 and 1 x 1 as level 2.
  for (int n = 1; d.width > 1 || d.height > 1; ++n) {
    reduce_image(d, level.data(), d.width > 1 ? 2 : 1, d.height > 1 ? 2 : 1);
    glTexImage2D(GL_TEXTURE_2D, n, internal_format(desc.format, flags), d.width, d.height, 0, src,
                 GL_UNSIGNED_BYTE, level.data());
  }
}

// What the upload checks and does to the pixels before they go to GL: the
// transparent-edge fill of 4-byte file images (RGBA or BGRA) that carry no
// stored levels, and the size rules.  Image files come from outside, so a
// size outside the rules is reported and the upload goes on.
void prepare_pixels(const tex_record& r, load_request& req, int flags) {
  const int w = req.size.tex_width, h = req.size.tex_height;
  const bool four_bytes = req.desc.format == GL_RGBA || req.desc.format == GL_BGRA;
  if (req.from_file && four_bytes && !req.desc.mipmapped) {
    // The fill works on the texture-sized layout made earlier and writes through the const pointer
    // into the buffer the pixels came from.
    fill_transparent_edges(const_cast<unsigned char*>(req.pixels), w, h);
  }
  for (int side : {w, h}) {
    // This check and the next one only alert; the upload continues.
    if (!(flags & tex_keep_size) && next_power_of_two(side) != side) {
      alert("load_tex: Trying to read a texture that is not a power of 2!", r.name);
    }
  }
  for (int side : {w, h}) {
    if (side < 1 || side > scratch_side) {
      alert("Trying to create a texture either less than 1 or greater than 2048!",
            "value:", value_text(side, "%1.0f"), r.name);
    }
  }
}

// Uploads level 0 (and the mip chain) for the record's number.
void upload(int number, int flags, load_request& req) {
  manager& m = mgr();
  // A number that has no record yet is reported and not uploaded.
  if (number >= static_cast<int>(m.refs.size())) {
    alert("(manual_ref>=ref_dat.size()!",
          "maybe we tried to load some texture thatis not avail, and we have not loaded the "
          "t_blank_gray yet?");
    return;
  }
  tex_record& r = m.refs[number];
  const int w = req.size.tex_width, h = req.size.tex_height;
  const int format = req.desc.format;
  const bool compressed = is_dxt_format(format);
  const bool mip = (flags & tex_mipmap) != 0;
  // A texture already loaded under this number with the same format and size is updated in place
  // with glTexSubImage2D. Compressed data always takes the full path, and so do mipmaps when GL
  // cannot generate them.
  const bool replace = r.load_time == 100 && r.texture == number && r.format == format &&
                       r.tex_width == w && r.tex_height == h && !compressed &&
                       (!mip || gl_caps.automini_avail);
  // loaded counts records that have a GL name, and it is raised only on a record's first upload.
  if (r.texture == 0) m.loaded++;
  r.texture = number;
  r.width = static_cast<float>(req.size.width);
  r.height = static_cast<float>(req.size.height);
  r.tex_width = static_cast<float>(w);
  r.tex_height = static_cast<float>(h);
  r.format = format;
  r.flags = flags;
  r.load_time = 100;
  // The estimate adds a third for the mip chain. For example, a 256 x 256 RGBA texture with
  // mipmaps gives 256 × 256 × 4 × 1.33 = 348651 bytes.
  r.memory =
      static_cast<int>(static_cast<double>(w) * h * decoded_bytes(req.desc) * (mip ? 1.33 : 1.0));
  prepare_pixels(r, req, flags);
  // Without a GL context, only the record is filled.
  if (!gl_live()) return;
  glActiveTexture(GL_TEXTURE0);
  // The record number itself serves as the GL texture name; no name is generated.
  glBindTexture(GL_TEXTURE_2D, number);
  m.bound[0] = number;
  // Rows are read tightly packed, with no 4-byte row alignment assumed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum type = GL_UNSIGNED_BYTE;
  const GLenum src = format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT : format;
  if (replace) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, src, type, req.pixels);
  } else if (req.desc.mipmapped || compressed) {
    upload_levels(req.desc, w, h, req.pixels, internal_format(format, flags), src);
  } else {
    // GL builds the chain from level 0 when this flag is set before level 0 is specified.
    if (mip && gl_caps.automini_avail) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format(format, flags), w, h, 0, src, type, req.pixels);
    if (mip && !gl_caps.automini_avail) build_mipmaps(req.desc, w, h, req.pixels, flags, src);
  }
  // For compressed data, the estimate is replaced by the level-0 size that GL reports, plus the
  // mip third.
  if (compressed) {
    GLint bytes = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
    r.memory = static_cast<int>(bytes * (mip ? 1.33 : 1.0));
  }
  set_parameters(number, flags);
  // Depth textures compare the R coordinate against the stored depth with less-or-equal.
  if (format == GL_DEPTH_COMPONENT) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
}

// Points the record at the blank grey texture's GL name and sizes. It uses empty values with RGBA
// instead when no blank exists yet or the record is the blank itself. Kind 0 stops there. Kinds 1
// to 3 set their missing_texture_state flag, kind 4 alerts, and every kind but 0 logs a warning.
void missing_texture(int number, int kind, const std::string& name) {
  tex_record& r = mgr().refs[number];
  const tex_record blank = number == t_blank_gray || t_blank_gray >= (int)mgr().refs.size()
                               ? tex_record{}
                               : mgr().refs[t_blank_gray];
  r.texture = blank.texture;
  r.width = blank.width;
  r.height = blank.height;
  r.tex_width = blank.tex_width;
  r.tex_height = blank.tex_height;
  r.format = blank.format ? blank.format : GL_RGBA;
  r.load_time = 100;
  if (kind == 0) return;
  if (kind >= 1 && kind <= 3 && missing_texture_state[kind - 1] == 0) {
    missing_texture_state[kind - 1] = 1;
  }
  if (kind == 4) {
    alert("Trying to load a texture that you do not have!",
          "This smacks of a mis-installed copy of Volarix!",
          "Please get a new download from our web site.  The missing file is:", name);
  }
  qk_log() << "WARNING: we are missing the texture: " << name << ".\n";
}

// Loads the record's image; false when no pixels could be had.
bool load_record(int kind, int number, int flags, const std::string& name) {
  // Without a GL context, the size limit is scratch_side.
  GLint max_size = scratch_side;
  if (gl_live()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Out-of-range flags only alert; the load goes on.
  if (flags < 0 || flags > 0x3FFF) alert("Trying to bind an invalid filter type!");
  if (mgr().observer && !is_scratch_name(name)) mgr().observer->will_load(name);
  int bytes = 4;
  load_request req;
  req.desc.format = colour_format(flags, bytes);
  // Scratch names use the pixels already in the scratch array, at scratch_width x scratch_height,
  // always at full resolution.
  if (is_scratch_name(name)) {
    req.desc.width = scratch_width;
    req.desc.height = scratch_height;
    req.size = load_size(name, flags, scratch_width, scratch_height, true, max_size);
    req.pixels = scratch;
  } else {
    read_texture_file(name, flags, bytes, max_size, req);
  }
  // read_texture_file leaves pixels null on every failure, so both paths are judged by the same
  // test.
  if (!req.pixels || !req.size.ok) {
    missing_texture(number, kind, name);
    return false;
  }
  upload(number, flags, req);
  return true;
}

double seconds_now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6;
}

void maybe_show_progress(int number, int load_time, const std::string& name) {
  static double previous = 0;
  const double now = seconds_now();
  // The listed numbers, and scratch names, never trigger the progress message.
  const bool quiet = number == 0 || number == 312 || number == 392 || number == 396 ||
                     number == t_blank_gray || (number >= 427 && number <= 442);
  // The one-second gap is measured from the previous create_texture call, not from the last
  // message, because previous is updated on every call.
  if (now - previous > 1 && load_time == 100 && !is_scratch_name(name) && !quiet) {
    if (ui_hooks.texture_progress) ui_hooks.texture_progress("Loading bitmap " + name + ".");
  }
  previous = now;
}

}  // namespace

// Callers write into this buffer, and set scratch_width and scratch_height, before creating a
// "scratch_array" texture.
unsigned char* scratch_array() {
  return scratch;
}

// Under the lock, will_load is then called for every non-scratch load.
void set_load_observer(tex_load_observer* observer) {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  m.observer = observer;
}

// The extension is swapped only when the fourth character from the end is a dot. "a/b.png" gives
// a/b.dds, a/b.dds, a/b.png, a/b.bmp. A name without such a dot comes back unchanged four times.
std::vector<std::string> texture_candidates(const std::string& name, bool no_dds) {
  auto with_ext = [&name](const char* ext) {
    if (name.size() >= 4 && name[name.size() - 4] == '.') {
      return name.substr(0, name.size() - 4) + ext;
    }
    return name;
  };
  const std::string first = no_dds ? name : with_ext(".dds");
  return {first, first, with_ext(".png"), with_ext(".bmp")};
}

load_size_t load_size(const std::string& name, int flags, int image_w, int image_h, bool full_res,
                      int max_texture_size) {
  // texture_resolution 0 to 5 picks 1/32 up to full size; values outside that range are clamped.
  static const float base[] = {1 / 32.0f, 1 / 16.0f, 1 / 8.0f, 1 / 4.0f, 1 / 2.0f, 1};
  load_size_t out;
  float scale = base[std::clamp(texture_resolution, 0, 5)];
  if (flags & tex_double_res) scale = std::min(1.0f, scale * 2);
  if (flags & tex_half_res) scale = std::max(0.0f, scale / 2);
  if ((flags & tex_full_res) || full_res) scale = 1;
  const int side_check[2] = {image_w, image_h};
  for (int side : side_check) {
    if (side < 1 || side > scratch_side) {
      alert("Trying to create a texture either less than 1 or greater than 2048!",
            "value:", value_text(side, "%1.0f"), name);
      return out;
    }
  }
  // Neither side may shrink below one pixel. For example, a 16 x 2048 image at 1/32 is raised to
  // scale 1/16, giving 1 x 128.
  scale = std::max({scale, 1.0f / image_w, 1.0f / image_h});
  // The scale then halves until both sides fit the GL limit. For example, 2048 x 1024 at scale 1
  // with a 1024 limit ends at 0.5.
  while (max_texture_size > 0 &&
         (image_w * scale > max_texture_size || image_h * scale > max_texture_size)) {
    scale /= 2;
  }
  out.scale = scale;
  // Fractional pixels are truncated.
  out.width = static_cast<int>(image_w * scale);
  out.height = static_cast<int>(image_h * scale);
  const bool keep = flags & tex_keep_size;
  out.tex_width = keep ? out.width : next_power_of_two(out.width);
  out.tex_height = keep ? out.height : next_power_of_two(out.height);
  out.ok = true;
  return out;
}

int create_texture(int kind, int number, int flags, int load_time, const std::string& name) {
  if (name.empty()) return 0;
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  maybe_show_progress(number, load_time, name);
  // An invalid load_time only alerts. The record is still created, and marked with load_time 100.
  if (load_time < 100 || load_time > 102) {
    alert("Trying to create an invalid texture load_time!",
          "value:", value_text(load_time, "%1.0f"));
  }
  // Numbers above first_dynamic_ref are refused; number 0 asks for a dynamic slot.
  if (number < 0 || number > first_dynamic_ref) {
    alert("Trying to bind too low or high a manual_ref!", "value:", value_text(number, "%1.0f"));
    return 0;
  }
  const bool dynamic = number == 0;
  if (dynamic) {
    // A dynamic name already in the index gains a reference. It is reloaded only when its
    // load_time is not 100.
    auto it = m.index.find(name);
    if (it != m.index.end()) {
      tex_record& r = m.refs[it->second];
      r.ref_count++;
      if (r.load_time != 100) load_record(r.kind, it->second, r.flags, name);
      return it->second;
    }
    // The first record at or after first_dynamic_ref with format 0 is free. If there is none, the
    // slot past the end is taken and grow_to adds it.
    number = first_dynamic_ref;
    while (number < static_cast<int>(m.refs.size()) && m.refs[number].format != 0) ++number;
  }
  grow_to(number);
  tex_record& r = m.refs[number];
  // Format 0 marks a free record. A fixed number that is already in use keeps its record and
  // counts and is loaded again.
  if (r.format == 0) {
    r = tex_record{};
    r.name = name;
    // Fixed numbers get -1, which release_texture reports as never referenced.
    r.ref_count = dynamic ? 1 : -1;
    r.flags = flags;
    r.format = GL_RGBA;
    r.load_time = 100;
    r.kind = kind;
    m.created++;
    m.index[name] = number;
  }
  r.name = name;
  const bool ok = load_record(kind, number, flags, name);
  // A dynamic slot is returned even when loading failed, and then carries the blank grey data. A
  // fixed number returns 0 on failure.
  return ok || dynamic ? number : 0;
}

void bind_texture(int number, int unit_no, int mode) {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  unit_no = std::clamp(unit_no, 0, 7);
  const bool known = number >= 0 && number < static_cast<int>(m.refs.size());
  // Unknown numbers count as load_time 102. They alert and are replaced by the blank grey texture.
  const int load_time = known ? m.refs[number].load_time : 102;
  if (load_time != 100 && load_time != 101) {
    alert("missing non-scenery texture - how?", value_text(number, "ref=%6.0f"));
    number = t_blank_gray;
  }
  // The GL call is skipped when the cache already matches. tman_forget_bindings clears the cache,
  // so the next bind on every unit reaches GL.
  if (m.bound[unit_no] == number && m.bound_mode[unit_no] == mode) return;
  if (!gl_live()) return;
  // Another unit is made active only for the bind, and unit 0 is active again afterwards.
  if (unit_no > 0) glActiveTexture(GL_TEXTURE0 + unit_no);
  glBindTexture(GL_TEXTURE_2D, number);
  // Mode 0 sets modulate; any other mode leaves the texture environment as it was.
  if (mode == 0) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (unit_no > 0) glActiveTexture(GL_TEXTURE0);
  m.bound[unit_no] = number;
  m.bound_mode[unit_no] = mode;
}

void release_texture(int number) {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  // A negative number acts on record 0.
  grow_to(std::max(number, 0));
  tex_record& r = m.refs[std::max(number, 0)];
  const std::string n = value_text(number, "%f");
  // Each check in this function only alerts; the count is lowered in every case.
  if (number < first_dynamic_ref) {
    alert("Trying to release a manual texture - use unload_texture.", r.name, n);
  }
  if (r.ref_count == -1) alert("Ref count is negative - was never reffed.", r.name, n);
  r.ref_count--;
  if (r.ref_count < 0) alert("Ref count went negative", r.name, n);
}

void unload_texture(int number) {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  // Only numbers below first_dynamic_ref can be unloaded.
  if (number > first_dynamic_ref - 1) {
    alert("Error: dynamic textures should be released, not unloaded.");
    return;
  }
  if (number < 0 || number >= static_cast<int>(m.refs.size())) return;
  tex_record& r = m.refs[number];
  // A record whose GL name is the blank grey one leaves that texture in GL. Records that stand in
  // for missing images share that name.
  if (r.texture != 0 && r.texture != t_blank_gray && gl_live()) {
    const GLuint name = static_cast<GLuint>(r.texture);
    glDeleteTextures(1, &name);
    // Clearing the cache entries makes a later bind of the same number reach GL.
    for (int& b : m.bound) {
      if (b == number) b = 0;
    }
  }
  if (r.format != 0) m.created--;
  if (r.texture != 0) m.loaded--;
  m.index.erase(r.name);
  r = tex_record{};
  r.flags = 0;
}

tex_record texture_record(int number) {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  if (number < 0 || number >= static_cast<int>(m.refs.size())) return {};
  return m.refs[number];
}

void tman_forget_bindings() {
  manager& m = mgr();
  std::lock_guard<std::recursive_mutex> lock(m.mutex);
  std::fill(std::begin(m.bound), std::end(m.bound), 0);
  std::fill(std::begin(m.bound_mode), std::end(m.bound_mode), 0);
}

// Sets the scratch array and its size globals before each create_texture call, since scratch names
// take their pixels from there. The blank grey texture is created first, so that later misses have
// something to copy.
void load_embedded_pictures() {
  // A small grey texture stands in for anything missing.
  scratch_width = scratch_height = 4;
  // 4 x 4 pixels of 4 bytes each, every byte 128.
  std::memset(scratch, 128, 4 * 4 * 4);
  create_texture(4, t_blank_gray, 1282, 100, "scratch_array:blank gray");
  for (int number : {tex_button_sheet, tex_full_screen, tex_interface_atlas}) {
    const embedded_picture& p = embedded_image(number);
    scratch_width = p.width;
    scratch_height = p.height;
    // Pixels beyond the buffer's size are not copied.
    const size_t n = std::min(p.pixels.size(), buffer_bytes);
    std::memcpy(scratch, p.pixels.data(), n);
    create_texture(4, number, 1282, 100, "scratch_array:hardwired textures");
  }
}
