// The BMP reader: uncompressed 24-bit Windows bitmaps into RGB, RGBA or alpha
// pixels, rows bottom first, laid out by the row-length rule of TEX_utils.
//
// Header fields are read with bounds checks (a field past the end reads as 0).
// Returns 0 on success, else codec_no_data for empty data, codec_bad_size for
// a size no texture can have, codec_buffer_small for a buffer too small; the
// report holds the reason and the messages for the user (source
// "QKutils/TEX/TEX_bmp"): an unexpected depth, compression or desired format
// is noted and decoding carries on.  Pure: raises nothing, safe on any thread.
#pragma once

#include <string>

#include "QKutils/TEX/TEX_utils.h"

int read_bmp(const std::string& name, byte_view data, pixel_target& dest, int desired_format,
             int desired_row_width, bool power_of_two, ImageDesc& desc, codec_report& report);
