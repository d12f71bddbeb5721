// Previews for the documentation: each picture on a neutral background, and
// mock screens composed from the pictures the way the program cuts them
// (font cells with the width table, tiled frames and bars, tinted image
// buttons), so that the artwork can be judged at one texel per pixel.
//
// write_previews returns false when a file cannot be written.
#pragma once

#include <string>

#include "tools/artgen/canvas.h"

bool write_previews(const canvas& atlas, const canvas& sheet, const canvas& backdrop,
                    const std::string& dir);
