// The DDS header reader: DXT1/DXT3/DXT5 and uncompressed BGR(A) DirectDraw
// surfaces.  Only the header is decoded; the pixel data is used as stored
// (top row first: flip_image of TEX_utils turns it bottom first).
//
// Returns 0 with the description and a pointer into `data`, or, when the data
// is not a usable DDS file, a codec_status with the report's reason:
// codec_no_data (shorter than a header), codec_wrong_format (wrong magic or
// an unknown pixel format), codec_bad_size, codec_damaged (fewer bytes than
// its levels need).  It has no messages for the user.  Pure: raises nothing,
// safe on any thread.
#pragma once

#include <string>

#include "QKutils/TEX/TEX_utils.h"

int read_dds_header(const std::string& name, byte_view data, ImageDesc& desc,
                    const unsigned char*& pixels, codec_report& report);
