// The BMP reader: uncompressed 24-bit Windows bitmaps into RGB, RGBA or alpha
// pixels, rows bottom first, laid out by the row-length rule of TEX_utils.
//
// Header fields are read with bounds checks (a field past the end reads as 0);
// unexpected depth, compression or desired format raise t_alert alerts
// (source "QKutils/TEX/TEX_bmp") and decoding carries on.  Returns 1 on
// success, 0 for empty data, a size no texture can have, or a buffer too small.
// Pure: safe on any thread.
#pragma once

#include <string>

#include "QKutils/TEX/TEX_utils.h"

int read_bmp(const std::string& name, byte_view data, pixel_target& dest, int desired_format,
             int desired_row_width, bool power_of_two, ImageDesc& desc);
