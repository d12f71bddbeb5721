/*
 * Decodes a PNG held in memory with libpng. read_png checks the signature, creates the libpng
 * structures with one png_source serving as both io and error pointer, and calls decode. decode
 * runs read_plan to read the header and choose transformations, checks the row length and lays out
 * the target, then read_pixels fills it bottom first. libpng reports errors through on_error,
 * which notes the message and longjmps back to whichever of read_plan or read_pixels set the jump
 * buffer, so each simply returns false.
 */
#include "QKutils/TEX/TEX_png.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* unit_name = "QKutils/TEX/TEX_png";

// Everything one decode needs, reached through libpng's io and error pointers.
struct png_source {
  const std::string* name;
  byte_view data;
  size_t pos;
  codec_report* report;
};

void read_from_memory(png_structp png, png_bytep out, size_t count) {
  auto* src = static_cast<png_source*>(png_get_io_ptr(png));
  // pos only grows after this check, so it never passes the data's size and the subtraction cannot
  // wrap. A request past the end goes through png_error to on_error.
  if (count > src->data.size() - src->pos) png_error(png, "PNG Read Error, overran end of buffer!");
  std::memcpy(out, src->data.begin + src->pos, count);
  src->pos += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* src = static_cast<png_source*>(png_get_error_ptr(png));
  src->report->notes.push_back({__LINE__, "PNG error!", message ? message : "", *src->name});
  // Never returns: control resumes at the setjmp of read_plan or read_pixels.
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
  auto* src = static_cast<png_source*>(png_get_error_ptr(png));
  codec_note warning;
  warning.line = __LINE__;
  warning.text1 = std::string("PNG warning! ") + (message ? message : "") + ", " + *src->name;
  // A warning does not stop the decode; the whole line, name included, is in text1.
  warning.log_only = true;
  src->report->notes.push_back(std::move(warning));
}

// Notes the failing step and gives the status back.
int fail(codec_report& r, int line, const char* step, const std::string& name, int status,
         const char* reason) {
  // The failing step becomes the alert's second line and the file name its third.
  r.notes.push_back({line, "PING-FILE ERROR!", step, name});
  return r.fail(status, reason);
}

// What the header says and what the reader will deliver.
struct png_plan {
  png_uint_32 width = 0, height = 0;
  int format = GL_RGB;
  size_t row_bytes = 0;  // as libpng will write them
};

// Chooses the output format and sets libpng's transformations for it.
int set_output_format(png_structp png, bool has_alpha, bool grey, int desired, bool follow_file,
                      codec_report& report) {
  int format = desired;
  // follow_file only overrides an RGB or RGBA request; an alpha request stays alpha.
  if (follow_file && (format == GL_RGB || format == GL_RGBA)) format = has_alpha ? GL_RGBA : GL_RGB;
  if (format != GL_RGB && format != GL_RGBA && format != GL_ALPHA) {
    report.notes.push_back({__LINE__, "Illegal bits per pixel", "", ""});
    format = GL_RGB;
  }
  // Alpha output keeps one grey byte per pixel. The file's alpha channel is dropped, and colour is
  // turned to grey with libpng's default weights.
  if (format == GL_ALPHA) {
    if (has_alpha) png_set_strip_alpha(png);
    if (!grey) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    return format;
  }
  if (grey) png_set_gray_to_rgb(png);
  // Opaque files asked for as RGBA get alpha 255 appended to every pixel.
  if (format == GL_RGBA && !has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (format == GL_RGB && has_alpha) png_set_strip_alpha(png);
  return format;
}

// Reads the header and sets every transformation.  Only trivially
// destructible locals: libpng leaves this function by longjmp on error.
bool read_plan(png_structp png, png_infop info, int desired, bool follow_file, png_plan& plan,
               codec_report& report) {
  if (setjmp(png_jmpbuf(png))) return false;
  // A larger width or height makes png_read_info fail through on_error, so no oversized buffer is
  // ever laid out.
  png_set_user_limits(png, max_image_side, max_image_side);
  png_read_info(png, info);
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &plan.width, &plan.height, &depth, &colour, nullptr, nullptr, nullptr);
  if (gamma_correction) {
    // png_get_gAMA only writes file_gamma when the file has a gAMA chunk, so files without one are
    // treated as authored at art_gamma.
    double file_gamma = 1.0 / art_gamma;
    png_get_gAMA(png, info, &file_gamma);
    png_set_gamma(png, display_gamma, file_gamma);
  }
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Palettes, low-depth grey, tRNS and 16-bit samples are all brought to 8 bits per channel before
  // the output format is chosen.
  if (colour == PNG_COLOR_TYPE_PALETTE && depth <= 8) png_set_expand(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  // A tRNS chunk counts as alpha because it was just expanded into an alpha channel.
  const bool has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || trns;
  const bool grey = !(colour & PNG_COLOR_MASK_COLOR);
  plan.format = set_output_format(png, has_alpha, grey, desired, follow_file, report);
  // Makes png_read_image run every interlace pass, so interlaced files fill the same rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After png_read_update_info the row size reflects every transformation set above.
  plan.row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_pixels(png_structp png, png_bytepp rows) {
  // The jump lands in this frame, called from decode, so decode's vector of row pointers is still
  // destroyed the ordinary way.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

int decode(png_structp png, png_infop info, const std::string& name, pixel_target& dest,
           int desired, int row_width, bool pot, bool follow_file, ImageDesc& desc,
           codec_report& report) {
  png_plan plan;
  if (!read_plan(png, info, desired, follow_file, plan, report)) {
    return fail(report, __LINE__, "setjmp(png_ptr->jmpbuf", name, codec_damaged, "libpng failed");
  }
  const int width = static_cast<int>(plan.width), height = static_cast<int>(plan.height);
  const int bpp = pixel_bytes(plan.format);
  // The transformations must give exactly bpp bytes per pixel; width 100 as GL_RGBA must give 400.
  // A mismatch would let libpng write past each row of the layout.
  if (plan.row_bytes != static_cast<size_t>(width) * bpp) {
    return fail(report, __LINE__, "unexpected row length", name, codec_damaged,
                "unexpected row length");
  }
  const row_layout layout = layout_rows(width, height, bpp, row_width, pot);
  if (!prepare_target(dest, layout, height)) {
    report.notes.push_back({__LINE__, "Image too large for its buffer!",
                            std::to_string(width) + " x " + std::to_string(height), ""});
    return report.fail(codec_buffer_small, "buffer too small");
  }
  // The file's top row goes to the last row of the image: the result is bottom first.
  std::vector<png_bytep> rows(height);
  // Row 0 of the file goes to the last image row. With power_of_two, the extra rows past height
  // stay zeroed at the end of the buffer.
  for (int i = 0; i < height; ++i) rows[i] = dest.data() + (height - 1 - i) * layout.row_bytes;
  if (!read_pixels(png, rows.data())) {
    return fail(report, __LINE__, "setjmp(png_ptr->jmpbuf", name, codec_damaged, "libpng failed");
  }
  desc = ImageDesc{plan.format, width, height, layout.pad, 0};
  return codec_ok;
}

}  // namespace

int read_png(const std::string& name, byte_view data, pixel_target& dest, int desired_format,
             int desired_row_width, bool power_of_two, bool alpha_follows_file, ImageDesc& desc,
             codec_report& report) {
  report.unit = unit_name;
  if (data.size() < 8) return report.fail(codec_no_data, "fewer than 8 bytes");
  if (png_sig_cmp(data.begin, 0, 8) != 0) {
    return fail(report, __LINE__, "is_png=!png_sig_cmp(png_io_buf,0,8)", name, codec_wrong_format,
                "not a PNG file");
  }
  png_source src{&name, data, 0, &report};
  // &src is the error pointer on_error and on_warning read.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
  if (!png) return fail(report, __LINE__, "!png_ptr", name, codec_no_memory, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail(report, __LINE__, "!info_ptr", name, codec_no_memory, "out of memory");
  }
  // The same src becomes the io pointer read_from_memory advances.
  png_set_read_fn(png, &src, read_from_memory);
  const int status = decode(png, info, name, dest, desired_format, desired_row_width, power_of_two,
                            alpha_follows_file, desc, report);
  // Runs whatever decode returned, so the libpng structures are freed on every path that created
  // them.
  png_destroy_read_struct(&png, &info, nullptr);
  return status;
}
