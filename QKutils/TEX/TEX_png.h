// The PNG reader: any PNG (through libpng) into RGB, RGBA or alpha pixels,
// rows bottom first, laid out by the row-length rule of TEX_utils, with the
// artwork-to-display gamma correction.
//
// Returns 0 on success, else a codec_status (codec_no_data for fewer than 8
// bytes, codec_wrong_format without the PNG signature, codec_no_memory,
// codec_damaged when libpng fails, codec_buffer_small).  The report holds the
// reason and the messages for the user (source "QKutils/TEX/TEX_png"):
// "PING-FILE ERROR!" with the failing step, "PNG error!" with libpng's
// message, and libpng's warnings as lines for the log.  Pure: raises nothing;
// the source is per-call state, so decodes may run on several threads.
#pragma once

#include <string>

#include "QKutils/TEX/TEX_utils.h"

// With alpha_follows_file, a file without alpha gives GL_RGB and one with
// alpha gives GL_RGBA whatever was asked for.
int read_png(const std::string& name, byte_view data, pixel_target& dest, int desired_format,
             int desired_row_width, bool power_of_two, bool alpha_follows_file, ImageDesc& desc,
             codec_report& report);
