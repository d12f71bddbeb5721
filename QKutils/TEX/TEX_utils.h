// Pixel utilities shared by the image readers and the texture manager: the
// image description, what a reader reports, the byte size of an image, the
// gamma table, the row-length rule, the box-filter reduction and the
// vertical flip of stored (top-first) data.
//
// Nothing here calls OpenGL; GL enums only name pixel formats.  The functions
// keep no shared mutable state, so they may run on worker threads.  Bad
// formats are programmer errors reported as t_alert alerts (source
// "QKutils/TEX/TEX_utils"); the call then leaves the pixels as they are.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class xmap;

struct ImageDesc {
  int format = 0;  // GL pixel format or one of the four S3TC formats
  int width = 0;
  int height = 0;
  int pad = 0;        // bytes after every row (0 for compressed data)
  int mipmapped = 0;  // 1: the full chain of levels follows the top level
};

// A read-only byte range: a mapped file or an image compiled into the program.
struct byte_view {
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;
  size_t size() const { return begin && end > begin ? static_cast<size_t>(end - begin) : 0; }
};
byte_view view_of(const xmap& file);

// Where a reader puts its pixels: the caller's buffer of `capacity` bytes, or,
// when buffer is null, `owned`, which the reader sizes.
struct pixel_target {
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  std::vector<unsigned char> owned;
  unsigned char* data() { return buffer ? buffer : owned.data(); }
};

// What a reader reports.  A reader returns 0 on success or a codec_status
// (0 is success, as in the file layer) and raises nothing itself: the report
// gives a short reason for a failure and keeps, in the order they arose, the
// messages for the user, which the texture manager shows as alerts of the
// reader's unit.  Messages may come with a success too (a BMP of another
// depth is still read).
enum codec_status {
  codec_ok = 0,
  codec_no_data = 1,       // empty, or too short for the format's signature
  codec_wrong_format = 2,  // not this reader's format, or a pixel format it cannot use
  codec_bad_size = 3,      // a width or height no texture can have
  codec_buffer_small = 4,  // the caller's buffer cannot hold the image
  codec_damaged = 5,       // the data breaks off or contradicts itself
  codec_no_memory = 6,     // the decoder's own structures could not be made
};
struct codec_note {
  int line = 0;                     // where the reader found it
  std::string text1, text2, text3;  // the alert's lines (the fourth is empty)
  bool log_only = false;            // a decoder warning: text1 is a line for the log
};
struct codec_report {
  const char* unit = "";    // the reader's source path, named in its alerts
  const char* reason = "";  // why the read failed; empty on success
  std::vector<codec_note> notes;
  // Records the reason and gives the status back, for `return r.fail(...)`.
  int fail(int status, const char* why) {
    reason = why;
    return status;
  }
};

// Larger images are refused by the readers: no texture can be that big, and a
// forged header must not make a reader allocate or write without bound.
inline constexpr int max_image_side = 8192;

// Artwork is authored at gamma 1.8 and shown at 2.2.
inline constexpr double art_gamma = 1.8;
inline constexpr double display_gamma = 2.2;
inline constexpr bool gamma_correction = display_gamma != 1.8;
// entry i = nearest integer to 255 (i / 255)^(1.8 / 2.2)
const std::array<uint8_t, 256>& gamma_table();

// Bytes of one level, or of the whole chain when mipmapped; 0 for an unknown format.
size_t image_bytes(const ImageDesc& desc);
// Bytes per pixel of an uncompressed format (RGBA/BGRA 4, RGB/BGR 3, depth 4,
// alpha 1); 0 for compressed or unknown formats.
int pixel_bytes(int format);
bool is_dxt_format(int format);

// The row-length rule of the BMP and PNG readers.
struct row_layout {
  int pad = 0;   // bytes after each row
  int rows = 0;  // rows in the buffer (the image's, or the next power of two)
  size_t row_bytes = 0;
  size_t total() const { return row_bytes * static_cast<size_t>(rows); }
};
int next_power_of_two(int n);
row_layout layout_rows(int width, int height, int bytes_per_pixel, int desired_row_width,
                       bool power_of_two);
// Points target at a buffer for layout (zeroed when it has spare bytes);
// false when the caller's buffer is too small.
bool prepare_target(pixel_target& target, const row_layout& layout, int height);

// Box filter in place by power-of-two factors; desc's width and height are
// divided, and the rows keep desc.pad bytes after each.
void reduce_image(ImageDesc& desc, unsigned char* pixels, int factor_x, int factor_y);
// Lays an uncompressed image out in place with rows row_width pixels long
// (never shorter than the image's) over `rows` rows, the bytes beyond the
// image zeroed; desc.pad becomes the new spare bytes per row.  The buffer
// must hold row_width x rows pixels.  Compressed data is left as it is.
void set_row_length(ImageDesc& desc, unsigned char* pixels, int row_width, int rows);

// Turns stored (top-first) data bottom-first in place, every mip level when
// mipmapped; DXT colour endpoints go through the gamma table while keeping
// each block's mode and picture.  Returns whether any DXT1 block uses its
// transparent (three-colour) mode.
bool flip_image(const ImageDesc& desc, unsigned char* pixels);
