// The texture manager: one record per reference number (the number is also
// the GL texture name), creation from the scratch array or from an image file
// (DDS, PNG or BMP, chosen by content), binding with a per-unit cache,
// release and unload, and the embedded pictures loaded at start-up.
//
// Every public call holds the manager's recursive mutex; uploads need the
// main thread's GL context.  Problems are t_alert alerts (source
// "QKutils/OOPS_cpp/tman") and the call carries on; a texture that cannot be
// obtained falls back to the blank grey texture 930.  create_texture returns
// 0 for a failed manual texture.
#pragma once

#include <string>
#include <vector>

inline constexpr int t_blank_gray = 930;
inline constexpr int first_dynamic_ref = 1135;
inline constexpr int scratch_side = 2048;

struct tex_record {
  std::string name = "un-inited";
  int texture = 0;
  float width = 0, height = 0;
  float tex_width = 0, tex_height = 0;
  int memory = 0;
  int format = 0;
  int load_time = 102;
  int flags = 0;
  int kind = 4;
  int ref_count = -1;
};

// Flag bits of create_texture.
enum tex_flags {
  tex_colour_mask = 0x7,
  tex_mipmap = 0x8,
  tex_clamp = 0x10,
  tex_clamp_s = 0x20,
  tex_double_res = 0x40,
  tex_half_res = 0x80,
  tex_full_res = 0x100,
  tex_into_scratch = 0x200,
  tex_float16 = 0x800,
  tex_sized = 0x1000,
  tex_keep_size = 0x2000
};

// The scratch array (RGBA, rows of the texture width) and its declared size.
unsigned char* scratch_array();
extern int scratch_width, scratch_height;
// The three missing-texture flags (scenery, aircraft, general): 0 nothing,
// 1 reported (the main loop's alert is due), 2 shown.
extern int missing_texture_state[3];
// The texture resolution setting (5 or more: full).
extern int texture_resolution;

// Told before every load of an image file (never of a scratch-array
// texture), on the loading thread with the manager's mutex held.
class tex_load_observer {
 public:
  virtual void will_load(const std::string& name) = 0;
  virtual ~tex_load_observer() = default;
};
// The observer to tell (null: none); the caller keeps it alive while it is set.
void set_load_observer(tex_load_observer* observer);

int create_texture(int kind, int number, int flags, int load_time, const std::string& name);
void bind_texture(int number, int unit, int mode);
void release_texture(int number);
void unload_texture(int number);
// A copy of a record (a free record for an unknown number).
tex_record texture_record(int number);
// Forgets which textures the units hold (a new context).
void tman_forget_bindings();
// The window's scale changed: the interface pictures (393, 394) are sampled
// nearest when it is above 1, so that they stay crisp, and smoothly at 1.
void tman_scale_changed();

// Scaled and texture sizes for an image; ok false (after the alert) when a
// size falls outside 1..2048.
struct load_size_t {
  float scale = 1;
  int width = 0, height = 0, tex_width = 0, tex_height = 0;
  bool ok = false;
};
load_size_t load_size(const std::string& name, int flags, int image_w, int image_h, bool full_res,
                      int max_texture_size);
// The file names tried for an image, in order.
std::vector<std::string> texture_candidates(const std::string& name, bool no_dds);

// Loads the blank grey 930, then 393, 394 and 392 (in that order) from the
// compiled-in pictures; the scratch array holds the atlas afterwards.
void load_embedded_pictures();
