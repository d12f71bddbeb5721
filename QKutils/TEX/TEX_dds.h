// The DDS header reader: DXT1/DXT3/DXT5 and uncompressed BGR(A) DirectDraw
// surfaces.  Only the header is decoded; the pixel data is used as stored
// (top row first: flip_image of TEX_utils turns it bottom first).
//
// Returns 1 with the description and a pointer into `data`, or 0 when the data
// is not a usable DDS file (wrong magic, unknown pixel format, or fewer bytes
// than its levels need).  No alerts; pure, safe on any thread.
#pragma once

#include <string>

#include "QKutils/TEX/TEX_utils.h"

int read_dds_header(const std::string& name, byte_view data, ImageDesc& desc,
                    const unsigned char*& pixels);
